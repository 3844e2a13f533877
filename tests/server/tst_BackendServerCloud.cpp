// The self-hosted backend's functions behind the desktop's cloud features: the networks' sign-in handoffs (Meta,
// LinkedIn, X, TikTok) delivering their record once and their failures in French, their code exchanged once however
// often the return page is loaded, X's token renewal through the server, and the cloud mirror: pushes that never
// reset what started, withdrawals, ownership of posts, media, connections and projects, and large pulls arriving
// whole. Accounts, rows and storage are in tst_BackendServer.
// Every test runs on SQLite and, when the PostgreSQL server programs are installed, on a throw-away cluster.
#include "BackendServerTest.h"
#include "backend/MediaUploader.h"
#include "publishing/platforms/LinkedInServerAuth.h"
#include "publishing/platforms/MetaServerAuth.h"
#include "publishing/platforms/OAuthHandoff.h"
#include "publishing/platforms/TikTokServerAuth.h"
#include "publishing/platforms/XServerAuth.h"
#include "publishing/platforms/XToken.h"
#include "server/CloudPull.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_BackendServerCloud : public BackendServerTest {
    Q_OBJECT
private Q_SLOTS:
    void handoffsDeliverTheirRecordOnce_data();
    void handoffsDeliverTheirRecordOnce();
    void handoffFailuresReachTheDesktop();
    void aReloadedReturnPageExchangesItsCodeOnce_data();
    void aReloadedReturnPageExchangesItsCodeOnce();
    void xRefreshGoesThroughTheServer();
    void cloudPushesNeverResetWhatStarted();
    void cloudMirrorBelongsToItsOwner();
    void largePullsArriveWhole();
    void logHoldsNoSecret() { checkLogHoldsNoSecret(); }

private:
    // Pushes a post through the cloud function; `variants` as "platform:enabled" items.
    HttpResponse pushPost(const SupabaseSession &session, const QString &id, const QStringList &variants,
                          const QJsonArray &media = {}, const QString &title = QStringLiteral("Titre"));
    // The user's cloud posts by id, as the GET lists them.
    QHash<QString, QJsonObject> cloudPosts(const SupabaseSession &session);
};

void tst_BackendServerCloud::handoffsDeliverTheirRecordOnce_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("account"); // what the decoded record names
    QTest::newRow("meta") << u"meta"_s << u"page-1 ig-1 page-2"_s;
    QTest::newRow("linkedin") << u"linkedin"_s << u"li-member 42"_s;
    QTest::newRow("x") << u"x"_s << u"x-1 lea"_s;
    QTest::newRow("tiktok") << u"tiktok"_s << u"tt-open SELF_ONLY"_s;
}

void tst_BackendServerCloud::handoffsDeliverTheirRecordOnce()
{
    QFETCH(QString, network);
    QFETCH(QString, account);
    const OAuthHandoff handoff(network + u"-oauth"_s);
    const HandoffStart started = handoff.start(client(0));

    // The browser: the start page sends it to the network's consent with the state and the callback address.
    const auto [startStatus, consent] = land(started.address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    QCOMPARE(startStatus, 302);
    const QUrlQuery consentQuery{QUrl(QString::fromUtf8(consent))};
    QCOMPARE(consentQuery.queryItemValue(u"state"_s), started.state);
    const QUrl back(consentQuery.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
    QCOMPARE(back.path(), u"/functions/v1/%1-oauth/callback"_s.arg(network));
    QCOMPARE(consentQuery.hasQueryItem(u"code_challenge"_s), network == u"x" || network == u"tiktok");

    // The network sends the browser back with a code; the server exchanges it and calls the application.
    const auto [status, location] = land(back.path() + u"?code=good-code&state="_s
                                         + QString::fromLatin1(QUrl::toPercentEncoding(started.state)));
    QCOMPARE(status, 303);
    const QUrl callback(QString::fromUtf8(location));
    QCOMPARE(callback.host(), u"oauth-callback"_s);

    QStringList names;
    if (network == u"meta") {
        const MetaHandoff record = finish(MetaServerAuth::handleCallback(callback, started.state, client(0)));
        for (const MetaPage &page : record.pages)
            names << page.id << (page.instagram ? page.instagram->id : QString());
        QCOMPARE(record.pages.first().accessToken, u"page-token-1"_s);
    } else if (network == u"linkedin") {
        const LinkedInHandoff record = finish(LinkedInServerAuth::handleCallback(callback, started.state, client(0)));
        names << record.member.id << record.organizations.value(0).id;
    } else if (network == u"x") {
        InMemorySecretStore store;
        const XServerAuth::Handoff record = finish(
            XServerAuth(client(0), store).handleCallback(callback, started.state));
        names << record.user.id << record.user.username;
        // The verifier the server kept matches the challenge the consent page was given.
        const QUrlQuery exchange(QString::fromUtf8(m_networks->requests().constFirst().body));
        QCOMPARE(ServerCrypto::base64Url(QCryptographicHash::hash(
                     exchange.queryItemValue(u"code_verifier"_s).toLatin1(), QCryptographicHash::Sha256)),
                 consentQuery.queryItemValue(u"code_challenge"_s).toLatin1());
    } else {
        const TikTokServerAuth::Handoff record = finish(
            TikTokServerAuth(client(0)).handleCallback(callback, started.state));
        names << record.openId << record.creator->privacyLevelOptions.value().value(0);
    }
    names.removeAll(QString());
    QCOMPARE(names.join(u' '), account);

    // The record is handed over once.
    const HttpResponse again = send("POST", u"/functions/v1/%1-oauth/claim"_s.arg(network),
                                    QJsonDocument(QJsonObject{{u"state"_s, started.state}}).toJson(),
                                    {{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, "application/json"_ba}});
    QCOMPARE(again.status, 404);
    const QString stored =
        m_server->database().scalar(u"SELECT COUNT(*) FROM handoffs WHERE record_sealed IS NOT NULL"_s)->toString();
    QCOMPARE(stored, u"0"_s);
    m_secrets << started.state << u"app-secret-"_s + network << u"good-code"_s;
}

void tst_BackendServerCloud::handoffFailuresReachTheDesktop()
{
    struct Case {
        const char *name;
        QString code;
        int minutesLater;
        QString message;
    };
    const Case cases[] = {
        {"refused code", u"bad-code"_s, 0, u"X a refusé l'autorisation (HTTP 400)."_s},
        {"consent declined", {}, 0, u"Connexion à X refusée."_s},
        {"state expired", u"good-code"_s, 11, u"La demande de connexion a expiré : recommence depuis l'application."_s},
    };
    for (const Case &test : cases) {
        m_clockOffset = 0;
        const OAuthHandoff handoff(u"x-oauth"_s);
        const HandoffStart started = handoff.start(client(0));
        QCOMPARE(land(started.address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)).first, 302);
        m_clockOffset = test.minutesLater * 60;
        QString back = u"/functions/v1/x-oauth/callback?state="_s + started.state;
        if (!test.code.isEmpty())
            back += u"&code="_s + test.code;
        const auto [status, location] = land(back);
        QCOMPARE(status, 303);
        InMemorySecretStore store;
        StartedTask<XServerAuth::Handoff> claimed(
            XServerAuth(client(0), store).handleCallback(QUrl(QString::fromUtf8(location)), started.state));
        QVERIFY(claimed.wait());
        QVERIFY2(claimed.errorMessage().contains(test.message), test.name);
    }
    // A state is used for one start only, and an unreadable one is refused.
    const HandoffStart started = OAuthHandoff(u"meta-oauth"_s).start(client(0));
    const QString start = started.address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    QCOMPARE(land(start).first, 302);
    QCOMPARE(land(start).first, 409);
    QCOMPARE(land(u"/functions/v1/meta-oauth/start?state=court"_s).first, 400);
}

void tst_BackendServerCloud::aReloadedReturnPageExchangesItsCodeOnce_data()
{
    QTest::addColumn<bool>("firstLeaves"); // the first load's browser closes while its exchange is under way
    QTest::addColumn<int>("secondsLater"); // when the page is loaded again, the exchange still under way
    QTest::addColumn<QString>("failure");  // what the desktop is told; empty: the record is claimed
    QTest::newRow("reloaded while the first load exchanges") << false << 0 << QString();
    QTest::newRow("first browser closed") << true << 0 << QString();
    QTest::newRow("exchange outlives its time")
        << false << BackendServer::handoffExchangeSeconds + 1 << u"X n'a pas abouti : le serveur s'est arrêté"_s;
}

void tst_BackendServerCloud::aReloadedReturnPageExchangesItsCodeOnce()
{
    QFETCH(bool, firstLeaves);
    QFETCH(int, secondsLater);
    QFETCH(QString, failure);
    // X takes a code once, and its first answer is kept back until released.
    int exchanges = 0;
    m_networks->route("POST", u"/2/oauth2/token"_s).handle([&exchanges](const FakeRequest &) {
        if (++exchanges > 1)
            return FakeResponse::json(QJsonObject{{u"error"_s, u"invalid_grant"_s}}, 400);
        return FakeResponse::json(QJsonObject{{u"access_token"_s, u"x-access"_s},
                                              {u"refresh_token"_s, u"x-refresh-2"_s},
                                              {u"expires_in"_s, 7200}})
            .heldBack();
    });
    const HandoffStart started = OAuthHandoff(u"x-oauth"_s).start(client(0));
    QCOMPARE(land(started.address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)).first, 302);
    const QString back = u"/functions/v1/x-oauth/callback?code=good-code&state="_s + started.state;
    const auto open = [&] {
        QNetworkRequest request(m_server->publicUrl().resolved(QUrl(back)));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        return std::unique_ptr<QNetworkReply>(m_network->get(request));
    };
    struct Load {
        int status = 0;
        QByteArray location;
        QByteArray page;
    };
    const auto load = [&] {
        const std::unique_ptr<QNetworkReply> reply = open();
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30000))
            return Load{};
        return Load{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location"),
                    reply->readAll()};
    };

    const std::unique_ptr<QNetworkReply> first = open();
    QTRY_COMPARE_WITH_TIMEOUT(m_networks->heldCount(), 1, 30000);
    if (firstLeaves)
        first->abort();
    // Loaded again meanwhile: the exchange is under way, the page says so and loads itself again.
    const Load underWay = load();
    QCOMPARE(underWay.status, 200);
    QVERIFY2(QString::fromUtf8(underWay.page).contains(u"La connexion à X est en cours"_s), underWay.page.constData());
    QVERIFY(underWay.page.contains("http-equiv=\"refresh\""));

    m_clockOffset = secondsLater;
    const Load later = load();
    QCOMPARE(later.status, failure.isEmpty() ? 200 : 303);
    QCOMPARE(m_networks->release(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->workQueue().running(WorkQueue::Kind::exchange), 0, 30000);

    // Every load from now on sends the browser back with the one exchange's outcome.
    const Load settled = load();
    QCOMPARE(settled.status, 303);
    if (!firstLeaves) {
        QTRY_VERIFY_WITH_TIMEOUT(first->isFinished(), 30000);
        QCOMPARE(first->rawHeader("Location"), settled.location);
    }
    InMemorySecretStore store;
    StartedTask<XServerAuth::Handoff> claimed(
        XServerAuth(client(0), store).handleCallback(QUrl(QString::fromUtf8(settled.location)), started.state));
    QVERIFY(claimed.wait());
    if (failure.isEmpty()) {
        QVERIFY2(!claimed.failed(), qPrintable(claimed.errorMessage()));
        QCOMPARE(claimed.result()->user.id, u"x-1"_s);
    } else {
        QVERIFY2(claimed.errorMessage().contains(failure), qPrintable(claimed.errorMessage()));
    }
    QCOMPARE(load().location, settled.location);
    QCOMPARE(exchanges, 1);
    m_secrets << started.state << u"x-access"_s << u"x-refresh-2"_s;
}

void tst_BackendServerCloud::xRefreshGoesThroughTheServer()
{
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    const auto refresh = [&](const QString &token) {
        return sendAs(session, "POST", u"/functions/v1/x-oauth/refresh"_s,
                      QJsonDocument(QJsonObject{{u"refreshToken"_s, token}}).toJson());
    };
    const HttpResponse renewed = refresh(u"x-refresh-1"_s);
    QCOMPARE(renewed.status, 200);
    const XServerAuth::Refreshed tokens = XServerAuth::Refreshed::fromJson(renewed.body);
    QCOMPARE(tokens.accessToken, u"x-access"_s);
    QCOMPARE(tokens.refreshToken, u"x-refresh-2"_s);
    QCOMPARE(refresh(u"unknown"_s).status, 400);
    // A renewal X refuses reads, on the desktop, as the X connection to make again, never as a wrong password.
    InMemorySecretStore store;
    XToken::save(store, XToken{u"x-old"_s, u"unknown"_s, QDateTime::currentDateTimeUtc().addSecs(-60)},
                 u"social.x.x-1"_s);
    XServerAuth auth(client(0), store);
    StartedTask<XToken> renewal(auth.validAccessToken(u"social.x.x-1"_s));
    QVERIFY(renewal.wait());
    QCOMPARE(renewal.errorMessage(), CloudPublisher::reconnectText(u"X"_s));
    QCOMPARE(send("POST", u"/functions/v1/x-oauth/refresh"_s, R"({"refreshToken":"x-refresh-1"})"_ba,
                  {{"apikey"_ba, kKey.toUtf8()}, {"Content-Type"_ba, "application/json"_ba}})
                 .status,
             401);
    m_secrets << session.accessToken << u"x-refresh-1"_s << u"x-refresh-2"_s << u"x-access"_s;
}

HttpResponse tst_BackendServerCloud::pushPost(const SupabaseSession &session, const QString &id,
                                              const QStringList &variants, const QJsonArray &media,
                                              const QString &title)
{
    QJsonArray entries;
    for (const QString &variant : variants)
        entries.append(QJsonObject{{u"platform"_s, variant.section(u':', 0, 0)},
                                   {u"text"_s, u"Texte "_s + variant},
                                   {u"enabled"_s, variant.section(u':', 1) == u"true"_s},
                                   {u"externalId"_s, u"account-1"_s}});
    const QJsonObject body{{u"id"_s, id},
                           {u"title"_s, title},
                           {u"scheduledAt"_s, u"2026-05-04T16:00:00Z"_s},
                           {u"variants"_s, entries},
                           {u"media"_s, media}};
    return sendAs(session, "POST", u"/functions/v1/cloud-sync/posts"_s, QJsonDocument(body).toJson());
}

QHash<QString, QJsonObject> tst_BackendServerCloud::cloudPosts(const SupabaseSession &session)
{
    QHash<QString, QJsonObject> posts;
    const HttpResponse answer = sendAs(session, "GET", u"/functions/v1/cloud-sync/posts"_s);
    for (const QJsonValue &post : QJsonDocument::fromJson(answer.body).object().value(u"posts"_s).toArray())
        posts.insert(post.toObject().value(u"id"_s).toString(), post.toObject());
    return posts;
}

namespace {

// "platform=state" for each variant of a listed post, in platform order.
QString variantStates(const QJsonObject &post)
{
    QStringList states;
    for (const QJsonValue &variant : post.value(u"variants"_s).toArray())
        states << variant.toObject().value(u"platform"_s).toString() + u'='
                      + variant.toObject().value(u"state"_s).toString();
    states.sort();
    return states.join(u' ');
}

const QString kPostA = u"0f8fad5b-d9cb-469f-a165-70867728950e"_s;
const QString kPostB = u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_s;

} // namespace

void tst_BackendServerCloud::cloudPushesNeverResetWhatStarted()
{
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    QCOMPARE(pushPost(session, kPostA, {u"x:true"_s, u"linkedin:true"_s, u"instagram:false"_s}).status, 200);
    QCOMPARE(variantStates(cloudPosts(session).value(kPostA)), u"instagram=skipped linkedin=pending x=pending"_s);
    QCOMPARE(cloudPosts(session).value(kPostA).value(u"status"_s).toString(), u"scheduled"_s);

    // Publishing began elsewhere: LinkedIn went out, X is on its way.
    m_server->database().exec(u"UPDATE cloud_jobs SET state = 'published', platform_post_id = 'li-1', "
                              u"published_at = 1777910400000 WHERE platform = 'linkedin'"_s);
    m_server->database().exec(u"UPDATE cloud_jobs SET state = 'processing' WHERE platform = 'x'"_s);

    // The desktop pushes again after a restart, without X and with Instagram now enabled.
    QCOMPARE(pushPost(session, kPostA, {u"linkedin:true"_s, u"instagram:true"_s}).status, 200);
    QJsonObject post = cloudPosts(session).value(kPostA);
    QCOMPARE(variantStates(post), u"instagram=pending linkedin=published x=processing"_s);
    QCOMPARE(post.value(u"status"_s).toString(), u"publishing"_s);
    for (const QJsonValue &variant : post.value(u"variants"_s).toArray()) {
        if (variant.toObject().value(u"platform"_s) == u"linkedin"_s) {
            QCOMPARE(variant.toObject().value(u"postId"_s).toString(), u"li-1"_s);
            QCOMPARE(variant.toObject().value(u"publishedAt"_s).toString(), u"2026-05-04T16:00:00Z"_s);
        }
    }
    // A push without Instagram skips its pending job. A withdrawal of the started post keeps it: whole when the
    // desktop means to publish it itself, with what went out alone when the user took it back.
    QCOMPARE(pushPost(session, kPostA, {u"linkedin:true"_s}).status, 200);
    QCOMPARE(variantStates(cloudPosts(session).value(kPostA)), u"instagram=skipped linkedin=published x=processing"_s);
    QCOMPARE(pushPost(session, kPostA, {u"linkedin:true"_s, u"instagram:true"_s}).status, 200);
    QCOMPARE(sendAs(session, "DELETE", u"/functions/v1/cloud-sync/posts"_s,
                    R"({"id":")"_ba + kPostA.toUtf8() + R"(","ifUnstarted":true})"_ba)
                 .status,
             409);
    QCOMPARE(variantStates(cloudPosts(session).value(kPostA)), u"instagram=pending linkedin=published x=processing"_s);
    QCOMPARE(
        sendAs(session, "DELETE", u"/functions/v1/cloud-sync/posts"_s, R"({"id":")"_ba + kPostA.toUtf8() + R"("})"_ba)
            .status,
        409);
    QCOMPARE(variantStates(cloudPosts(session).value(kPostA)), u"instagram=skipped linkedin=published x=processing"_s);

    // A post none of whose jobs started is withdrawn entirely; an unknown one is fine.
    QCOMPARE(pushPost(session, kPostB, {u"facebook:true"_s}).status, 200);
    QCOMPARE(
        sendAs(session, "DELETE", u"/functions/v1/cloud-sync/posts"_s, R"({"id":")"_ba + kPostB.toUtf8() + R"("})"_ba)
            .status,
        200);
    QVERIFY(!cloudPosts(session).contains(kPostB));
    QCOMPARE(sendAs(session, "DELETE", u"/functions/v1/cloud-sync/posts"_s, R"({"id":"inconnu"})"_ba).status, 200);

    // Bodies: a 3 MB post is taken, a malformed one refused with a French message.
    QCOMPARE(pushPost(session, kPostB, {u"x:true"_s}, {}, QString(3 * 1024 * 1024, u'a')).status, 200);
    const HttpResponse malformed = pushPost(session, u"pas-un-uuid"_s, {u"x:true"_s});
    QCOMPARE(malformed.status, 400);
    QVERIFY(!QJsonDocument::fromJson(malformed.body).object().value(u"message"_s).toString().isEmpty());
    QCOMPARE(pushPost(session, kPostB, {u"myspace:true"_s}).status, 400);
    m_secrets << session.accessToken;
}

namespace {

// GETs `request` twice on one keep-alive connection from a thread of its own, reading as fast as the answers come
// (as a busy server's clients do); the bodies, empty when an answer did not come whole within ten seconds.
QList<QByteArray> fetchTwiceFromAnotherThread(quint16 port, const QByteArray &request)
{
    QList<QByteArray> bodies;
    std::atomic<bool> done = false;
    std::thread client([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int roomy = 8 * 1024 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &roomy, sizeof roomy);
        const timeval patience{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QByteArray received;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            for (int n = 0; n < 2; ++n) {
                if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
                    break;
                qsizetype headEnd = -1;
                qsizetype length = -1;
                char chunk[65536];
                while (headEnd < 0 || received.size() < headEnd + 4 + length) {
                    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
                    if (got <= 0)
                        break;
                    received.append(chunk, got);
                    if (headEnd < 0 && (headEnd = received.indexOf("\r\n\r\n")) >= 0) {
                        const QRegularExpressionMatch match = QRegularExpression(
                                                                  u"content-length: *(\\d+)"_s,
                                                                  QRegularExpression::CaseInsensitiveOption)
                                                                  .match(QString::fromLatin1(received.left(headEnd)));
                        length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
                    }
                }
                if (headEnd < 0 || received.size() < headEnd + 4 + length)
                    break;
                bodies.append(received.mid(headEnd + 4, length));
                received.remove(0, headEnd + 4 + length);
            }
        }
        ::close(fd);
        done = true;
    });
    while (!done) // the server answers on this thread; the client gives up after its own time-out
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    client.join();
    while (bodies.size() < 2)
        bodies.append(QByteArray());
    return bodies;
}

} // namespace

// A pull of many posts (more than one system call sends) arrives whole, twice in a row on the same connection, as the
// database holds it.
void tst_BackendServerCloud::largePullsArriveWhole()
{
    const SupabaseSession session = signUp(client(0), u"lea@example.fr"_s);
    Database &db = m_server->database();
    const QByteArray request = "GET /functions/v1/cloud-sync/posts HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: "
                               + kKey.toUtf8() + "\r\nAuthorization: Bearer " + session.accessToken.toUtf8()
                               + "\r\n\r\n";
    int seeded = 0;
    for (const int posts : {600, 1100}) {
        db.transaction([&] {
            for (; seeded < posts; ++seeded) {
                const QString id = u"post-%1"_s.arg(seeded, 5, 10, QChar(u'0'));
                db.run(u"INSERT INTO cloud_posts (user_id, id, title, scheduled_at, media, created_at, updated_at) "
                       u"VALUES (?, ?, 'Titre', ?, '[]', 0, 0)"_s,
                       {session.user.id, id, 1'800'000'000'000LL - seeded});
                db.run(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, error, "
                       u"updated_at) VALUES (?, ?, 'facebook', 'page', 'Texte', 'failed', ?, 0)"_s,
                       {session.user.id, id, u"Refusée : « jeton expiré », réessaie plus tard. "_s.repeated(4)});
                db.run(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, updated_at) "
                       u"VALUES (?, ?, 'x', 'account', 'Texte', 'pending', 0)"_s,
                       {session.user.id, id});
            }
        });
        const QByteArray expected = cloudPullJson(db, session.user.id);
        QCOMPARE(QJsonDocument::fromJson(expected)[u"posts"_s].toArray().size(), posts);
        const QList<QByteArray> bodies = fetchTwiceFromAnotherThread(m_server->port(), request);
        for (const QByteArray &body : bodies) {
            QCOMPARE(body.size(), expected.size());
            QVERIFY(body == expected);
        }
    }
}

void tst_BackendServerCloud::cloudMirrorBelongsToItsOwner()
{
    const SupabaseSession a = signUp(client(0), u"lea@example.fr"_s);
    const SupabaseSession b = signUp(client(1), u"tom@example.fr"_s);
    const QUrl image = finish(MediaUploader(client(0)).upload(PublishableMedia{jpegBytes(), u"image/jpeg"_s}));
    const QJsonArray media{
        QJsonObject{{u"url"_s, image.toString()}, {u"mimeType"_s, u"image/jpeg"_s}, {u"kind"_s, u"image"_s}}};
    QCOMPARE(pushPost(a, kPostA, {u"instagram:true"_s}, media).status, 200);

    // B cannot list, withdraw or borrow A's post or media.
    QVERIFY(cloudPosts(b).isEmpty());
    QCOMPARE(
        sendAs(b, "DELETE", u"/functions/v1/cloud-sync/posts"_s, R"({"id":")"_ba + kPostA.toUtf8() + R"("})"_ba).status,
        200);
    QVERIFY(cloudPosts(a).contains(kPostA));
    QCOMPARE(pushPost(b, kPostB, {u"instagram:true"_s}, media).status, 400);
    const QJsonArray elsewhere{QJsonObject{{u"url"_s, u"https://ailleurs.example/image.jpg"_s}}};
    QCOMPARE(pushPost(a, kPostB, {u"instagram:true"_s}, elsewhere).status, 400);
    // The same post id under B is B's own post.
    QCOMPARE(pushPost(b, kPostA, {u"x:true"_s}).status, 200);
    QCOMPARE(variantStates(cloudPosts(a).value(kPostA)), u"instagram=pending"_s);

    // Connections: the token is stored sealed, and only its owner removes it.
    const QByteArray connection =
        R"({"platform":"x","externalId":"x-1","displayName":"@lea","token":"{\"accessToken\":\"x-secret-token\"}"})"_ba;
    QCOMPARE(sendAs(a, "POST", u"/functions/v1/cloud-sync/connections"_s, connection).status, 200);
    QCOMPARE(sendAs(b, "DELETE", u"/functions/v1/cloud-sync/connections"_s, R"({"platform":"x","externalId":"x-1"})"_ba)
                 .status,
             200);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_connections"_s)->toInt(), 1);
    QVERIFY(!m_server->database()
                 .scalar(u"SELECT token_sealed FROM cloud_connections"_s)
                 ->toString()
                 .contains(u"x-secret-token"_s));

    // Projects are replaced as one set.
    const auto sync = [&](const QByteArray &body) {
        return sendAs(a, "POST", u"/functions/v1/project-sync"_s, body).status;
    };
    QCOMPARE(sync(R"({"projects":[{"id":"p1","name":"Un"},{"id":"p2","name":"Deux"}]})"_ba), 200);
    QCOMPARE(sync(R"({"projects":[{"id":"p2","name":"Deux bis"}]})"_ba), 200);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_projects"_s)->toInt(), 1);
    QCOMPARE(sync(R"({"projects":"aucun"})"_ba), 400);

    // Deleting A's account takes A's mirror with it and leaves B's.
    finish(client(0).deleteAccount(u"lea@example.fr"_s));
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_connections"_s)->toInt(), 0);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_projects"_s)->toInt(), 0);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM cloud_posts"_s)->toInt(), 1);
    m_secrets << a.accessToken << b.accessToken << u"x-secret-token"_s;
}

VESKO_TEST_MAIN(tst_BackendServerCloud)
#include "tst_BackendServerCloud.moc"
