#pragma once
// The self-hosted backend: accounts and sessions ("auth/v1"), the two REST tables the desktop writes
// ("rest/v1/profiles", "rest/v1/analytics_events"), media storage with signed uploads, the feedback and
// account-deletion functions and the connection hand-offs of the networks. One object per process; everything
// runs on the Qt thread, password hashing, e-mail, the large reads of cloud pulls and the refresh grants' statements
// on threads of their own.
//
// Errors reach clients in the forms the desktop reads: {"error_code", "msg"} from "auth/v1", {"code", "message"}
// from "rest/v1", {"error", "message"} (a code and a French text) from "functions/v1" and
// {"statusCode", "error", "message"} from storage.
#include "server/CloudPublisher.h"
#include "server/Database.h"
#include "server/DatabaseThread.h"
#include "server/HttpServer.h"
#include "server/PasswordChecks.h"
#include "server/PublishingLoop.h"
#include "server/ServerConfig.h"
#include "server/ServerCrypto.h"
#include "server/SlicedPruning.h"
#include "server/SqliteReaders.h"

#include <QCoroTask>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <variant>

namespace vesko {

struct UploadsInFlight;

class TelegramBridge;

class BackendServer : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // Sends one e-mail; false when it could not be handed to the relay.
    using MailSender = std::function<QCoro::Task<bool>(QString to, QString subject, QString text)>;

    static constexpr int accessTokenSeconds = 3600;
    // How long a spent refresh token still gets its unused successor back (its answer was lost on the way).
    static constexpr int refreshGraceSeconds = 10;
    // How long a spent refresh token is kept to recognise it when it comes back.
    static constexpr int spentRefreshTokenDays = 2;
    static constexpr int uploadGrantSeconds = 2 * 3600;
    static constexpr int emailLinkSeconds = 24 * 3600;
    // How long an unconfirmed account whose confirmation mail has not left is kept for its sign-up without a word
    // from the server that owes the mail (which renews it meanwhile); past it, the address may sign up again.
    static constexpr int confirmationLeaseSeconds = 60;
    static constexpr qint64 smallBodyCap = 64 * 1024;
    static constexpr qint64 syncBodyCap = 4 * 1024 * 1024;
    static constexpr qint64 directUploadCap = 8 * 1024 * 1024;
    static constexpr qint64 signedUploadCap = 260LL * 1024 * 1024;
    static constexpr int stateSeconds = 600;
    // How long the exchange of a hand-off's code may take (its turn included) before a load of the return page
    // reports it failed; and how soon a load that found it under way loads itself again.
    static constexpr int handoffExchangeSeconds = 180;
    static constexpr int handoffUnderWaySeconds = 2;
    static inline const QString authCallback = QStringLiteral("vesko://auth-callback");
    static inline const QString handoffCallback = QStringLiteral("vesko://oauth-callback");
    static inline const QString signedUploadPrefix = QStringLiteral("/storage/v1/object/upload/sign/media/");
    static inline const QString mediaUploadPath = QStringLiteral("/functions/v1/media-upload");

    // Opens the database (throws DatabaseError) and declares the routes; listens from start().
    explicit BackendServer(ServerConfig config, Clock clock = {}, QObject *parent = nullptr);
    ~BackendServer() override;

    // Listens on the configured address; the reason when it cannot.
    std::optional<QString> start();
    quint16 port() const { return m_http.port(); }
    // The address clients use: the configured public one, or the listening one when none is configured.
    QUrl publicUrl() const;

    const ServerConfig &config() const { return m_config; }
    Database &database() { return *m_db; }
    const HttpServer &http() const { return m_http; }
    // The cloud publishing loop once start() succeeded with publishing enabled; null otherwise.
    PublishingLoop *publishingLoop() { return m_loop.get(); }
    // The waits requests cause outside the event loop and the database, and the password checks among them.
    WorkQueue &workQueue() { return m_queue; }
    PasswordChecks &passwordChecks() { return m_checks; }
    void setMailSender(MailSender sender) { m_mail = std::move(sender); }
    TelegramBridge &telegram() { return *m_telegram; }
    // Removes what expired, off the Qt thread (run at start and every hour); the future finishes once it is done.
    QFuture<void> pruneExpired();
    // The deletions that run in slices off the Qt thread.
    SlicedPruning &slicedPruning() { return *m_slicedPruning; }

    struct Caller {
        QString userId;
        QString signInId;
        QString email;
    };
    enum class ErrorStyle { auth, rest, function };

private:
    friend class TelegramBridge;

    // Routing helpers.
    void addRoute(const char *method, const QString &path, qint64 cap,
                  QCoro::Task<ServerResponse> (BackendServer::*handler)(ServerRequest), bool prefix = false,
                  bool streamed = false);
    bool hasApiKey(const ServerRequest &request) const;
    static ServerResponse invalidApiKey();
    std::variant<Caller, ServerResponse> authorize(const ServerRequest &request, ErrorStyle style);
    // A function route's caller: the publishable key first, then the session.
    std::variant<Caller, ServerResponse> authorizeFunctionCall(const ServerRequest &request);
    // Checks a request's key and session before its body is read.
    BodyAdmission admitBody(const ServerRequest &request);
    // The user a valid bearer names, for the log; empty without one.
    QString bearerUser(const ServerRequest &request) const;
    // Counts one request in `bucket`; false once the bucket went over `limit` in the current window (of
    // `windowSeconds`, the configured one when 0).
    bool allow(const QString &bucket, int limit, int windowSeconds = 0);
    // Counts one request from the client's address group (an IPv6 client's /64) in `scope`, against `limit` (the
    // configured one per address when negative) in a window of `windowSeconds`.
    bool allowAddress(const ServerRequest &request, const QString &scope, int limit = -1, int windowSeconds = 0);
    // When the configured rate window holding `now` (ms since the epoch) began.
    qint64 rateWindowStart(qint64 now) const;
    qint64 nowMs() const { return m_clock().toMSecsSinceEpoch(); }

    // Accounts.
    QJsonObject userJson(const QString &userId);
    // The user as the desktop reads it, from the record readUserRecord gives (empty without one).
    static QJsonObject userJson(const QString &userId, const std::optional<QVariantList> &record);
    struct IssuedSession {
        QString userId;
        QString accessToken;
        QString refreshToken;
        qint64 expiresAt = 0; // seconds since the epoch
    };
    // An access token for the sign-in, made at `now` (ms since the epoch).
    QString accessToken(const QString &userId, const QString &signInId, qint64 now) const;
    // Signs an access token and stores a new refresh token for the sign-in.
    IssuedSession issueTokens(const QString &userId, const QString &signInId);
    // The session as the desktop reads it, with the user's record; the bytes are what QJsonDocument writes for it.
    QJsonObject sessionJson(const IssuedSession &session);
    QByteArray sessionBytes(const IssuedSession &session, const QJsonObject &userRecord);
    QJsonObject issueSession(const QString &userId, const QString &signInId);
    QJsonObject newSignIn(const QString &userId);
    QCoro::Task<ServerResponse> signUp(ServerRequest request);
    QCoro::Task<ServerResponse> token(ServerRequest request);
    QCoro::Task<ServerResponse> passwordGrant(ServerRequest request);
    QCoro::Task<ServerResponse> refreshGrant(ServerRequest request);
    QCoro::Task<ServerResponse> getUser(ServerRequest request);
    QCoro::Task<ServerResponse> putUser(ServerRequest request);
    QCoro::Task<ServerResponse> logout(ServerRequest request);
    QCoro::Task<ServerResponse> recover(ServerRequest request);
    QCoro::Task<ServerResponse> verifyLink(ServerRequest request);
    // Sends a confirmation or recovery link, in the mail's turn the caller holds (see WorkQueue); whether the relay
    // took it.
    QCoro::Task<bool> sendLink(QString userId, QString email, QString kind);
    // Sign-ups whose confirmation mail has not left (PendingConfirmations.cpp). Removes the unconfirmed accounts
    // still waiting for their mail that `condition` (with its `values`) selects, with their profile and links; how
    // many went.
    int takeBackSignUps(const QString &condition, const QVariantList &values = {});
    // Pushes back the time until which the accounts whose mail this server owes are kept for their sign-up.
    void renewConfirmationLeases();
    // At a stop: the accounts whose mail was still waiting for its turn go, so that their sign-ups can be made again.
    void takeBackOwedConfirmations();

    // Tables.
    QCoro::Task<ServerResponse> patchProfiles(ServerRequest request);
    // The tables anyone may add to, bounded in rows and bytes (Pruning.cpp): runs the insert `sql` of a row of
    // `bytes` into `table` and counts it, in one transaction; a row past a bound has the table trimmed, off the Qt
    // thread.
    std::unique_ptr<SlicedPruning> makePruning();
    void insertBounded(const QString &table, const QString &sql, const QVariantList &values, qint64 bytes);
    QCoro::Task<ServerResponse> insertEvent(ServerRequest request);

    // Storage.
    QString mediaFolder() const;
    QString storedFile(const QString &path) const;
    QString publicAddress(const QString &path) const;
    // Moves a received file to its place and records it; the error answer when it cannot.
    std::optional<ServerResponse> storeObject(const QString &source, const QString &path, const QString &type,
                                              const QString &userId, qint64 size, const QString &grantHash);
    // The refusal of `incoming` more bytes for the user past their storage limit; `storage` picks the storage
    // family's error form over the functions' one.
    std::optional<ServerResponse> refuseOverQuota(const QString &userId, qint64 incoming, bool storage);
    std::optional<ServerResponse> refuseUploadRate(const QString &userId);
    // A signed upload's grant streams one body at a time, bounded by the room its account has left.
    BodyAdmission admitSignedUpload(const ServerRequest &request);
    // A direct upload's file is bounded by the route's cap and counts in its account's room while it arrives; a
    // grant request is a small JSON body.
    BodyAdmission admitDirectUpload(const ServerRequest &request, const QString &userId);
    // Counts `room` bytes in the user's storage as taken until the upload ends (for the grant of `grantHash`, if
    // any, which streams once at a time meanwhile); the body may take no more.
    BodyAdmission holdUploadRoom(const QString &userId, qint64 room, const QString &grantHash);
    QCoro::Task<ServerResponse> mediaUpload(ServerRequest request);
    QCoro::Task<ServerResponse> signedUpload(ServerRequest request);
    QCoro::Task<ServerResponse> publicObject(ServerRequest request);

    // Functions.
    QCoro::Task<ServerResponse> feedback(ServerRequest request);
    QCoro::Task<ServerResponse> deleteAccount(ServerRequest request);

    // Cloud publishing mirror.
    void addCloudRoutes();
    QCoro::Task<ServerResponse> putConnection(ServerRequest request);
    QCoro::Task<ServerResponse> deleteConnection(ServerRequest request);
    QCoro::Task<ServerResponse> syncProjects(ServerRequest request);
    // The refusal of `added` more pending publications past the account's limit (the post's own are replaced).
    std::optional<ServerResponse> refusePendingPublications(const QString &userId, const QString &postId, int added);

    // What one account may keep in the database (AccountBounds.cpp).
    struct AccountRefusal {
        int status = 429;
        QString code;
        QString message; // French
        ServerResponse response() const;
    };
    std::optional<AccountRefusal> refusePending(const QString &userId, const QString &postId, int added);
    // A post whose texts (title and variants) or media list are too long, a new post past the account's count, or
    // one that would pass the characters the account's posts may keep; `before` is set to the post's characters now,
    // for countStoredPost once it is written.
    std::optional<AccountRefusal> refuseStoredPost(const QString &userId, const QString &postId,
                                                   const QStringList &texts, const QJsonArray &media, qint64 &before);
    void countStoredPost(const QString &userId, const QString &postId, qint64 before);
    // A new connection past the account's count.
    std::optional<ServerResponse> refuseConnection(const QString &userId, const QString &platform,
                                                   const QString &externalId);
    // Room for `adding` more Telegram proposals, made by removing settled ones; the bot's refusal when there is none.
    std::optional<QString> makeRoomForProposals(const QString &userId, int adding);
    QCoro::Task<ServerResponse> pushPost(ServerRequest request);
    QCoro::Task<ServerResponse> withdrawPost(ServerRequest request);
    QCoro::Task<ServerResponse> listPosts(ServerRequest request);
    QCoro::Task<ServerResponse> settleOutcome(ServerRequest request);
    void startPublishing();

    // Hand-offs.
    void addHandoffRoutes();
    QCoro::Task<ServerResponse> handoffStart(QString network, ServerRequest request);
    QCoro::Task<ServerResponse> handoffReturn(QString network, ServerRequest request);
    QCoro::Task<ServerResponse> handoffClaim(QString network, ServerRequest request);
    // The answer to a load of the return page that did not take the exchange: the outcome written, the exchange
    // under way, or the hand-off expired.
    ServerResponse handoffSettled(const QString &network, const QString &state);
    QCoro::Task<ServerResponse> xRefresh(ServerRequest request);
    // The account record of an authorised code, in the form the desktop decodes; throws std::runtime_error with a
    // French text.
    QCoro::Task<QJsonObject> handoffRecord(QString network, QString code, QString verifier);
    QString handoffRedirect(const QString &network) const;

    ServerConfig m_config;
    Clock m_clock;
    std::unique_ptr<Database> m_db;
    HttpServer m_http;
    SecretBox m_box;
    TokenSigner m_signer;
    WorkQueue m_queue;
    PasswordChecks m_checks;
    MailSender m_mail;
    QNetworkAccessManager m_network;
    QTimer m_pruning;
    // The accounts whose confirmation mail this server still owes: true once the relay has it.
    QHash<QString, bool> m_owedConfirmations;
    QTimer m_confirmationLeases;
    // The grants whose body is arriving and the storage their accounts hold for them; shared with the holds the
    // HTTP front keeps, which may outlive the server's other members.
    std::shared_ptr<UploadsInFlight> m_uploadsInFlight;
    // Large reads that run off the Qt thread, on SQLite (null on PostgreSQL), and the threads they run on, which
    // stop before the connections close.
    std::unique_ptr<SqliteReaders> m_readers;
    QThreadPool m_readerThreads;
    // The refresh grants' statements, on a connection of their own (see RefreshRotation).
    DatabaseThread m_grantThread;
    // The hourly pruning and the trims of the bounded tables, on a connection of their own.
    std::unique_ptr<SlicedPruning> m_slicedPruning;
    // Declared last: they go first, while what they use still exists.
    std::unique_ptr<CloudPublisher> m_publisher;
    std::unique_ptr<PublishingLoop> m_loop;
    std::unique_ptr<TelegramBridge> m_telegram;
};

// The error bodies of the three families.
ServerResponse authError(int status, const QString &code, const QString &message);
ServerResponse functionError(int status, const QString &code, const QString &message);
ServerResponse restError(int status, const QString &code, const QString &message);

} // namespace vesko
