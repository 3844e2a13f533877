#pragma once
// The server's configuration file (JSON, readable by its owner only): where it listens, its public address, the
// database, the keys and secrets, the storage folder, SMTP and the networks' apps. Relative paths are taken from
// the file's folder.
#include "server/Database.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace vesko {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServerConfig {
    struct App {
        QString clientId;
        QString clientSecret;
        QUrl apiBase;   // the network's API (token exchange and account reads)
        QUrl authorize; // the consent page the browser is sent to
    };
    struct Smtp {
        QString url; // "smtps://host:465" or "smtp://host:587" (STARTTLS required)
        QString user;
        QString password;
        QString from;
    };

    QHostAddress listenAddress = QHostAddress::LocalHost;
    quint16 listenPort = 8080;
    QUrl publicUrl;
    DatabaseConfig database;
    QString publishableKey;
    QByteArray jwtSecret;
    QByteArray encryptionKey; // 32 bytes
    QString storageFolder;
    bool confirmEmail = false;
    std::optional<Smtp> smtp;
    QString tlsCertificateFile;
    QString tlsKeyFile;
    // Cloud publishing: how often each instance looks for due posts, how long a claimed publication is held
    // before another instance may declare its outcome unknown, the TikTok privacy level, and the networks' API
    // addresses (the real ones unless set; tests point them at fakes).
    struct Publishing {
        bool enabled = true;
        int intervalSeconds = 15;
        int leaseSeconds = 120;
        QString tiktokPrivacyLevel = QStringLiteral("PUBLIC_TO_EVERYONE");
        // How long TikTok may process a publication before its outcome counts as unknown.
        int tiktokProcessingSeconds = 15 * 60;
        QUrl graph;
        QUrl graphVideo;
        QUrl linkedIn;
        QUrl x;
        QUrl tiktok;
    };
    Publishing publishing;
    QList<QHostAddress> trustedProxies;
    unsigned connectionLimit = 1000;
    unsigned connectionsPerAddress = 50; // a trusted proxy's own connections are not counted
    unsigned headerTimeoutSeconds = 10;  // from a connection's start (or its previous request's end) to a full head
    // A request's body must keep to minimumBodyRate from its start, once bodyGraceMs has passed.
    qint64 bodyGraceMs = 5'000;
    qint64 minimumBodyRate = 10 * 1024;                      // bytes per second
    qint64 bufferedBodyBytes = 256LL * 1024 * 1024;          // all request bodies held in memory at once
    qint64 bufferedBodyBytesPerAddress = 32LL * 1024 * 1024; // those of one client address (an IPv6 /64)
    qint64 bufferedBodyBytesPerAccount = 32LL * 1024 * 1024; // those made for one account, from any address
    // Password hashes and checks waiting or computed at once: in all, and for one address group (an IPv6 /64) or one
    // account.
    int passwordChecks = 32;
    int passwordChecksPerAddress = 4;
    // What one account may hold: stored media bytes, uploads in an hour, pending publications (one per platform),
    // mirrored posts and the characters of all their texts, registered connections, the characters of one title or
    // text, and Telegram proposals; the usage events and feedback one address may add in an hour, and the rows
    // those two tables keep in all (the oldest go first).
    struct AccountLimits {
        qint64 storedBytes = 20LL * 1024 * 1024 * 1024;
        int uploadsPerHour = 200;
        int pendingJobs = 5000;
        int posts = 20000;
        qint64 postCharacters = 128LL * 1024 * 1024;
        int connections = 200;
        int textCharacters = 65536;
        int telegramProposals = 5000;
        int eventsPerHour = 1000;
        int feedbackPerHour = 30;
        qint64 keptUsageEvents = 1'000'000;
        qint64 keptFeedback = 100'000;
        // The bytes those two tables keep in all (their texts' UTF-8 and a fixed part per row), the oldest rows
        // going first.
        qint64 keptUsageEventBytes = 512LL * 1024 * 1024;
        qint64 keptFeedbackBytes = 256LL * 1024 * 1024;
    };
    AccountLimits accountLimits;
    int rateWindowSeconds = 300;
    int rateLimitPerAddress = 120;
    int rateLimitPerEmail = 20;
    bool lightPasswordHashing = false; // tests only
    QHash<QString, App> apps;          // "meta", "linkedin", "x", "tiktok"
    // The Telegram bot: the Bot API's address, the long-poll wait, and the AI providers' addresses ("claude",
    // "openai", "gemini"; the providers' own when absent).
    QUrl telegramApiBase = QUrl(QStringLiteral("https://api.telegram.org"));
    int telegramPollSeconds = 50;
    QHash<QString, QUrl> aiBases;

    // Throws ConfigError naming what is wrong.
    static ServerConfig fromJson(const QJsonObject &object, const QString &folder);
    static ServerConfig load(const QString &path);

    // A fresh configuration for `folder` with new secrets, as `vesko-backend init` writes it.
    static QJsonObject initial(const QString &folder);
};

} // namespace vesko
