#pragma once
// The one client of the maker's backend: authentication ("auth/v1/"), REST tables ("rest/v1/") and edge functions
// ("functions/v1/"), and the owner of the backend session. A main-thread object; its coroutines interleave at
// network waits. Every caller that finds the session near expiry waits for one shared refresh.
//
// Failures are thrown: SupabaseError (non-2xx answers, nobody signed in, unusable answers), NetworkError (no HTTP
// answer), DecodingError (a 2xx body that is not JSON where JSON is needed). Nothing is retried, except that an
// authorized call answered 401 renews the session once and goes again.
//
// Destroying the client ends its requests in flight: their callers get NetworkError::cancelled, and no coroutine
// of the client resumes on it afterwards.
#include "backend/SharedTask.h"
#include "backend/SupabaseConfig.h"
#include "backend/SupabaseError.h"
#include "backend/SupabaseSession.h"
#include "backend/WallClock.h"
#include "backend/http/HttpClient.h"
#include "backend/http/HttpUrl.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class SupabaseSessionStore;

class SupabaseClient : public QObject {
    Q_OBJECT
public:
    // Where e-mail confirmation and password-recovery links lead back to.
    static inline const QString redirectAddress = QStringLiteral("vesko://auth-callback");

    struct SignUpResult {
        std::optional<SupabaseSession> session; // set when the backend signed the user in at once
        QString email;                          // otherwise: the address a confirmation was sent to
        bool confirmationRequired() const { return !session.has_value(); }
    };

    // One edge-function call; the defaults are the usual authorized JSON "POST".
    struct FunctionCall {
        QString function; // "media-upload"
        QString action;   // a further path segment, or empty
        QByteArray method = "POST";
        QueryItems query;
        std::optional<QByteArray> body;
        QString contentType = QStringLiteral("application/json");
        std::chrono::seconds timeout{120};
        bool authorized = true; // false only for the hand-off claims, made before anybody signs in
    };

    // How long a sign-out waits for the backend to hear of it; the session is forgotten here at once whatever it says.
    static constexpr std::chrono::seconds signOutBound{3};

    // A bound on work whose answers stop mattering after a while (a sign-out's withdrawals): once `within` has
    // passed, the client's requests still on their way end, and those sent later fail at once, all with
    // NetworkError::cancelled, until the last bound in force goes. A request cut so has an unknown outcome, as one
    // whose answer was lost. Requests made before or after the bound are not touched unless it is reached meanwhile.
    class RequestBound {
    public:
        RequestBound(SupabaseClient &client, std::chrono::milliseconds within);
        ~RequestBound();
        RequestBound(const RequestBound &) = delete;
        RequestBound &operator=(const RequestBound &) = delete;
        bool isReached() const;

    private:
        QPointer<SupabaseClient> m_client;
        QTimer m_timer;
    };

    // Takes the session found in `store`, unchecked. `store` and `network` must outlive the client. `baseUrl`
    // replaces the hosted project's address (tests use a fake backend on 127.0.0.1).
    SupabaseClient(SupabaseConfig config, SupabaseSessionStore &store, QNetworkAccessManager &network,
                   QUrl baseUrl = {}, WallClock clock = systemWallClock(), QObject *parent = nullptr);
    ~SupabaseClient() override;

    const SupabaseConfig &config() const { return m_config; }
    // The client's request sender; storage uploads go through it too.
    HttpClient &http() { return m_http; }
    const WallClock &clock() const { return m_clock; }
    // The session held now, unrefreshed.
    const std::optional<SupabaseSession> &session() const { return m_session; }

    // The base URL with `path` appended ("functions/v1/feedback") and the query, without "?" when it is empty.
    QUrl url(const QString &path, const QueryItems &query = {}) const;

    // Request core.
    QCoro::Task<QJsonObject> authRequest(QByteArray method, QUrl url, std::optional<QJsonObject> body,
                                         std::optional<QString> accessToken, HttpCancellation cancellation = {});
    QCoro::Task<QByteArray> restRequest(QString table, QByteArray method, QueryItems query,
                                        std::optional<QByteArray> body);
    QCoro::Task<QByteArray> functionRequest(FunctionCall call);
    // Returns when `status` is 200-299, else throws SupabaseError::api with the server's code and message (or the
    // body's first 300 bytes), marked with the family of routes that answered. `status` is 0 for an answer that
    // was not HTTP.
    static void validate(int status, const QByteArray &body, SupabaseError::Route route = SupabaseError::Route::other);

    // Session.
    QCoro::Task<SupabaseSession> validSession();
    // Refreshes the held session now, whatever its expiry, through the same shared refresh as validSession():
    // overlapping callers wait for one request, so the refresh token is spent once. Throws notSignedIn when nobody
    // is signed in; otherwise fails as validSession() does.
    QCoro::Task<SupabaseSession> refreshSession();
    void clearSession();

    // Authentication.
    QCoro::Task<SignUpResult> signUp(QString email, QString password, QString displayName);
    QCoro::Task<SupabaseSession> signIn(QString email, QString password);
    QCoro::Task<> recoverPassword(QString email);
    // Never throws: the backend is told when possible within signOutBound, the session is always forgotten at once.
    QCoro::Task<> signOut();
    QCoro::Task<SupabaseSession> updateUser(std::optional<QString> displayName, std::optional<QString> password);
    // Nothing when the link carries no tokens. Refuses a link of another user while somebody is signed in.
    QCoro::Task<std::optional<SupabaseSession>> completeAuth(QUrl url);
    // Asks the backend to delete the account, then signs out.
    QCoro::Task<> deleteAccount(QString confirmation);

    // Backend form readers. parseSession throws SupabaseError::invalidResponse.
    SupabaseSession parseSession(const QJsonObject &answer) const;
    static SupabaseUser parseUser(const QJsonObject &user);

private:
    // A request carrying the publishable key.
    HttpRequest makeRequest(QByteArray method, const QUrl &url, std::chrono::seconds timeout) const;
    // Sends `request` with the valid session's token; a 401 renews the session once and sends it again.
    QCoro::Task<HttpResponse> sendAuthorized(HttpRequest request);
    QCoro::Task<SupabaseSession> requestRefresh(QString refreshToken);
    // The shared refresh of validSession(): applies its outcome only within `generation`, and forgets the
    // session when the backend refuses the refresh token.
    QCoro::Task<SupabaseSession> runRefresh(QString refreshToken, quint64 generation);
    // Starts the shared refresh of the held session, or joins the one in flight, and waits for it.
    QCoro::Task<SupabaseSession> sharedRefresh();
    // Holds and stores a session obtained by an operation that began at `signOutsAtStart`; refuses with
    // notSignedIn when the user signed out meanwhile, so no late answer signs anybody back in.
    void holdNewSession(const SupabaseSession &session, quint64 signOutsAtStart);
    void hold(const std::optional<SupabaseSession> &session);

    const SupabaseConfig m_config;
    SupabaseSessionStore &m_store;
    HttpClient m_http;
    const QUrl m_baseUrl;
    const WallClock m_clock;
    std::optional<SupabaseSession> m_session;
    std::optional<SharedTask<SupabaseSession>> m_refresh;
    // Bumped whenever the held session is replaced or forgotten; a refresh applies only within its generation.
    quint64 m_generation = 0;
    // Bumped by every sign-out or clear.
    quint64 m_signOuts = 0;
    // The request bounds in force.
    int m_bounds = 0;
};

} // namespace vesko
