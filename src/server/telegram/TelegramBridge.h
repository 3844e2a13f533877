#pragma once
// The server's side of the user's Telegram bot: the "telegram-setup/…" functions the desktop calls (status,
// connect, pairing, AI key, settings, test message, conversation, proposals and their import), and the long
// polling of every connected bot.
//
// Polling: each instance scans the connected bots and takes a lease on a bot before polling it, so exactly one
// instance polls a bot at a time; the lease is renewed before every long poll and a lapsed one is taken over.
// An update's effects (the conversation lines, a pairing, proposals, a decision) are committed together with the
// bot's new offset and the update's id, and only by the lease's holder, so a restart or a take-over never handles
// an update twice. Replies go to Telegram after that commit.
//
// Bot tokens and AI keys are sealed at rest; no log line or error text holds a bot token. Main-thread object owned
// by BackendServer; it is destroyed before the database.
#include "backend/http/HttpCancellation.h"
#include "server/HttpServer.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vesko {

class BackendServer;
class BotApiClient;
struct TelegramOutgoing;
struct TelegramBotRow;

class TelegramBridge : public QObject {
    Q_OBJECT
public:
    static constexpr int pairingSeconds = 600;
    static constexpr int defaultMaxPosts = 3;
    static constexpr int maxMaxPosts = 10;
    static constexpr int pageLimit = 100;
    // The most proposals one import claims, and the longest name of a claim.
    static constexpr int maxClaimedProposals = 500;
    static constexpr int maxClaimName = 64;
    // Long polls sharing one network manager: Qt runs six requests per host at once, and a bot's poll holds one
    // for up to its whole wait, so each few bots get their own manager and the replies still find a free slot.
    static constexpr int botsPerManager = 4;
    static constexpr int scanMilliseconds = 2000;
    static constexpr int retryMilliseconds = 5000;

    explicit TelegramBridge(BackendServer &server);
    ~TelegramBridge() override;

    // Declares the "telegram-setup/…" routes and starts scanning for bots to poll.
    void start();
    // Bots this instance polls now (getMe ids).
    QStringList polledBots() const { return m_polls.keys(); }
    // Looks for bots to poll at once rather than at the next scan.
    void scanNow();

Q_SIGNALS:
    // After an update's effects were committed (for tests and logs).
    void updateHandled(const QString &botId, qint64 updateId);

private:
    struct Poll {
        HttpCancellation cancellation;
        quint64 generation = 0;
    };

    // Routes. Each receives who called it, as its identification step gives it: the signed-in user's id
    // (`caller`) or that user's connected bot (`connectedCaller`); a refusal is answered before the route runs.
    template <typename Who>
    using Identify = std::variant<Who, ServerResponse> (TelegramBridge::*)(const ServerRequest &);
    template <typename Who>
    using Handler = QCoro::Task<ServerResponse> (TelegramBridge::*)(ServerRequest, Who);
    QCoro::Task<ServerResponse> status(ServerRequest request, QString userId);
    QCoro::Task<ServerResponse> connect(ServerRequest request, QString userId);
    QCoro::Task<ServerResponse> disconnect(ServerRequest request, QString userId);
    QCoro::Task<ServerResponse> pairing(ServerRequest request, TelegramBotRow bot);
    QCoro::Task<ServerResponse> shareKey(ServerRequest request, TelegramBotRow bot);
    QCoro::Task<ServerResponse> revokeKey(ServerRequest request, TelegramBotRow bot);
    QCoro::Task<ServerResponse> settings(ServerRequest request, TelegramBotRow bot);
    QCoro::Task<ServerResponse> sendTest(ServerRequest request, TelegramBotRow bot);
    QCoro::Task<ServerResponse> messages(ServerRequest request, QString userId);
    QCoro::Task<ServerResponse> proposals(ServerRequest request, QString userId);
    QCoro::Task<ServerResponse> imported(ServerRequest request, BackendServer::Caller caller);
    void addRoute(const char *method, const QString &action, qint64 cap, RouteHandler handler);
    template <typename Who>
    void addRoute(const char *method, const QString &action, qint64 cap, Identify<Who> identify, Handler<Who> handler);
    // The caller's user id, or the refusal to answer.
    std::variant<QString, ServerResponse> caller(const ServerRequest &request);
    // The same with the caller's sign-in (one computer of the account).
    std::variant<BackendServer::Caller, ServerResponse> signedInCaller(const ServerRequest &request);
    // The caller's connected bot, or the refusal to answer ("not_connected" when no bot is connected).
    std::variant<TelegramBotRow, ServerResponse> connectedCaller(const ServerRequest &request);
    std::optional<TelegramBotRow> botOf(const QString &userId);
    // A new single-use pairing code for the user's bot, as the desktop's Pairing record.
    QJsonObject newPairing(const QString &userId, const QString &username);

    // Polling.
    void scan();
    QCoro::Task<> pollBot(QString botId, quint64 generation, HttpCancellation cancellation);
    void stopPolling(const QString &botId);
    // Handles one update and commits its effects; false when this instance no longer holds the bot's lease.
    QCoro::Task<bool> handleUpdate(QString botId, QJsonObject update);
    std::optional<TelegramBotRow> botById(const QString &botId);
    // The index of a network manager with room for one more bot's long poll; the caller gives it back.
    int takeManager();
    void giveManager(int index);

    // Conversation.
    // What to answer a message of the paired chat; `write` receives the database effects to commit with it.
    QCoro::Task<QList<TelegramOutgoing>> converse(TelegramBotRow bot, QString text, std::function<void()> &write);
    // The effects of a button press, to run in the update's transaction; they fill `out` with the answers.
    std::function<void()> decide(const TelegramBotRow &bot, const QString &data, const QString &callbackId,
                                 std::shared_ptr<QList<TelegramOutgoing>> out);
    // Creates the cloud post of a proposal planned for a project with connections; its id, or empty. `refusal` is
    // set, and nothing is planned, when the post would pass the account's limits.
    QString planCloudPost(const QString &userId, const QString &projectId, const QString &title,
                          const QString &scheduledAt, const QStringList &platforms, const QJsonArray &variants,
                          QString &refusal);
    // Appends a line to the user's conversation; inside the caller's transaction.
    void logMessage(const QString &userId, const QString &direction, const QString &html, const QString &kind);
    QCoro::Task<> deliver(QString token, qint64 chatId, QList<TelegramOutgoing> outgoing);

    qint64 nowMs() const;
    QString openSecret(const QString &sealed) const;

    BackendServer &m_server;
    QString m_instance;
    QTimer m_scan;
    QHash<QString, Poll> m_polls;
    quint64 m_generation = 0;
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_managers;
    std::vector<int> m_managerLoad;
};

} // namespace vesko
