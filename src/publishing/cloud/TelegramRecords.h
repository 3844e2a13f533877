#pragma once
// The records the backend's Telegram function sends, read from its JSON with the key names as written and no date
// conversion. Each reader throws DecodingError for a missing required key or a value of the wrong type; optional
// keys may be missing or null.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesko {

struct TelegramStatus {
    bool connected = false;
    std::optional<QString> botUsername;
    bool paired = false;
    std::optional<QString> chatName;
    std::optional<QString> pairedAt;
    std::optional<QString> aiProvider;
    std::optional<QString> aiModel;
    bool hasAiKey = false;
    bool enabled = false;
    qint64 maxPosts = 0;
    static TelegramStatus fromJson(const QJsonObject &object);
    friend bool operator==(const TelegramStatus &, const TelegramStatus &) = default;
};

struct TelegramPairing {
    QString botUsername;
    QString pairingCode;
    QString deepLink;
    QString expiresAt;
    static TelegramPairing fromJson(const QJsonObject &object);
    friend bool operator==(const TelegramPairing &, const TelegramPairing &) = default;
};

struct TelegramMessage {
    qint64 id = 0;
    QString direction;
    QString text;
    QString kind;
    QString createdAt;
    static TelegramMessage fromJson(const QJsonObject &object);
    friend bool operator==(const TelegramMessage &, const TelegramMessage &) = default;
};

struct TelegramProposal {
    struct Variant {
        QString platform;
        QString text;
    };
    QString id;
    std::optional<QString> projectId;
    std::optional<QString> projectName;
    std::optional<QString> title;
    std::optional<QString> scheduledAt;
    std::optional<QStringList> platforms;
    std::optional<QList<Variant>> variants;
    QString status;
    std::optional<QString> cloudPostId;
    static TelegramProposal fromJson(const QJsonObject &object);
};

namespace TelegramReplies {
// {"messages": [...]}, {"proposals": [...]}
QList<TelegramMessage> messagePage(const QJsonObject &reply);
QList<TelegramProposal> proposalPage(const QJsonObject &reply);
// The Boolean of {"ok": …} or {"disconnected": …}; the integer of {"updated": …}.
bool flag(const QJsonObject &reply, const QString &key);
qint64 integer(const QJsonObject &reply, const QString &key);
} // namespace TelegramReplies

} // namespace vesko
