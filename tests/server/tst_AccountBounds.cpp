// What one account, or one address, can make the server keep or check: a bounded number of posts (variants all off
// included), texts of a bounded length, a bounded media list and connections, rate counters that take an IPv6 /64
// as one address, password guesses sent all at once held to the failed-password limit, and stored media within the
// quota, by every instance sharing the database. And what one account or address can hold of the HTTP front:
// connection slots and buffered body bytes, bounded per address and per account, with a reserve for small requests,
// and given back by the heaviest holder first when the server is full; uploads, written to disk as they arrive. On
// SQLite and, when the PostgreSQL server programs are installed, on a throw-away cluster.
#include "AccountBoundsFixture.h"
#include "PaddedPost.h"
#include "RawClient.h"
#include "backend/http/HttpClient.h"
#include "server/BackendServer.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <thread>

using namespace vesko;
using namespace vesko::test;
using namespace vesko::test::bounds;
using namespace Qt::StringLiterals;

class tst_AccountBounds : public AccountBoundsFixture {
    Q_OBJECT
private Q_SLOTS:
    void accountsKeepBoundedRows();
    void guessesSentAtOnceStayWithinTheLimit();
    void everyRateCounterTakesAnIPv6BlockAsOneAddress_data();
    void everyRateCounterTakesAnIPv6BlockAsOneAddress();
    void uploadQuotaIsCheckedWhereTheRowIsWritten();
    void slowBodiesKeepToTheRateFromTheirStart();
    void aFullServerEndsTheHeaviestHoldersSlowestConnection_data();
    void aFullServerEndsTheHeaviestHoldersSlowestConnection();
    void oneAccountHoldsAsFewConnectionsAsOneAddress();
    void onlyALiveSessionHoldsItsAccountsShare_data();
    void onlyALiveSessionHoldsItsAccountsShare();
    void largeBodiesLeaveRoomForSmallRequests_data();
    void largeBodiesLeaveRoomForSmallRequests();
    void aFullBudgetMakesTheHeaviestHolderGiveBack();
    void anUploadIsTakenWhateverBodiesOthersHold_data();
    void anUploadIsTakenWhateverBodiesOthersHold();
    void aCutUploadLeavesNothingBehind_data();
    void aCutUploadLeavesNothingBehind();
};

void tst_AccountBounds::accountsKeepBoundedRows()
{
    ServerConfig limited = config();
    limited.accountLimits.posts = 3;
    limited.accountLimits.connections = 2;
    limited.accountLimits.textCharacters = 100;
    limited.accountLimits.postCharacters = 250;
    m_server = started(limited);
    const QString lea = signUp(u"lea@example.fr"_s);
    const QString tom = signUp(u"tom@example.fr"_s);

    // Posts whose variants are all off wait for no publication, and still count.
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        ids << newId();
        QCOMPARE(push(lea, ids.last(), u"Titre"_s, u"Bonjour"_s, false).status, 200);
    }
    const Answer crowded = push(lea, newId(), u"Titre"_s, u"Bonjour"_s, false);
    QCOMPARE(crowded.status, 429);
    QCOMPARE(crowded.error(), u"too_many_posts"_s);
    QVERIFY(crowded.json.value(u"message"_s).toString().contains(u"Trop de publications sur ce serveur"_s));
    // A post already there is replaced; another account has its own count.
    QCOMPARE(push(lea, ids.first(), u"Titre"_s, QString(100, u'é'), true).status, 200);
    QCOMPARE(push(tom, newId(), u"Titre"_s, u"Bonjour"_s, false).status, 200);

    // Texts and the media list are bounded, whichever part of the post carries them.
    struct Oversized {
        QString title;
        QString text;
        QJsonArray media;
        QString error;
    };
    const QJsonArray bulkyMedia{QJsonObject{{u"url"_s, u"https://example.org/storage/v1/object/public/media/a.jpg"_s},
                                            {u"note"_s, QString(70 * 1024, u'm')}}};
    for (const Oversized &post : {Oversized{u"Titre"_s, QString(101, u'x'), {}, u"text_too_long"_s},
                                  Oversized{QString(101, u't'), u"Bonjour"_s, {}, u"text_too_long"_s},
                                  Oversized{u"Titre"_s, u"Bonjour"_s, bulkyMedia, u"media_list_too_long"_s}}) {
        const Answer refused = push(lea, ids.at(1), post.title, post.text, true, post.media);
        QCOMPARE(refused.status, 413);
        QCOMPARE(refused.error(), post.error);
    }
    QCOMPARE(m_server->database()
                 .scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE post_id = ? AND state = 'skipped'"_s, {ids.at(1)})
                 ->toInt(),
             1);

    // All the characters of an account's posts together: 14 for each short post, 107 for each long one.
    QCOMPARE(push(lea, ids.at(2), u"Titre"_s, QString(100, u'x'), true).status, 200);
    const Answer full = push(lea, ids.at(1), u"Titre"_s, QString(100, u'y'), true);
    QCOMPARE(full.status, 413);
    QCOMPARE(full.error(), u"post_text_quota_exceeded"_s);
    // A withdrawn post's characters are given back once the account is counted again (at most once a minute).
    QCOMPARE(call("DELETE", u"/functions/v1/cloud-sync/posts"_s, QJsonObject{{u"id"_s, ids.at(2)}}, lea).status, 200);
    m_clockOffset = 61;
    QCOMPARE(push(lea, ids.at(1), u"Titre"_s, QString(100, u'y'), true).status, 200);

    // Connections: a third one is refused, one already registered is replaced.
    const auto connect = [&](const QString &externalId) {
        return call("POST", u"/functions/v1/cloud-sync/connections"_s,
                    QJsonObject{{u"platform"_s, u"linkedin"_s},
                                {u"externalId"_s, externalId},
                                {u"displayName"_s, u"Léa"_s},
                                {u"token"_s, u"jeton"_s}},
                    lea);
    };
    QCOMPARE(connect(u"member-1"_s).status, 200);
    QCOMPARE(connect(u"member-2"_s).status, 200);
    const Answer third = connect(u"member-3"_s);
    QCOMPARE(third.status, 429);
    QCOMPARE(third.error(), u"too_many_connections"_s);
    QCOMPARE(connect(u"member-1"_s).status, 200);
}

void tst_AccountBounds::guessesSentAtOnceStayWithinTheLimit()
{
    QFETCH_GLOBAL(QString, driver);
    // The real hash: each check takes long enough for all the guesses to arrive while the first ones are hashed.
    ServerConfig hashed = config();
    hashed.lightPasswordHashing = false;
    hashed.rateLimitPerEmail = 4;
    m_server = started(hashed);
    signUp(u"lea@example.fr"_s);
    // Two instances share the count on PostgreSQL.
    std::unique_ptr<BackendServer> other = driver == u"postgresql" ? started(hashed) : nullptr;

    const auto request = [](const QString &password) {
        const QByteArray body = QJsonDocument(QJsonObject{{u"email"_s, u"lea@example.fr"_s}, {u"password"_s, password}})
                                    .toJson(QJsonDocument::Compact);
        return "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: "_ba
               + kBoundsKey.toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: "_ba
               + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n"_ba + body;
    };
    constexpr int guesses = 14;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < guesses; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, (other && i % 2 == 1) ? other->port() : m_server->port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write(request(i == guesses - 1 ? kBoundsPassword : u"devinette-%1"_s.arg(i)));
        socket->flush();
        sockets.push_back(std::move(socket));
    }
    QMap<QByteArray, int> statuses;
    for (const auto &socket : sockets) {
        QByteArray answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += socket->readAll();
                return answer.contains("\r\n\r\n");
            },
            60000));
        statuses[answer.mid(9, 3)] += 1;
    }
    // At most the limit's worth were checked against the hash; the rest were refused before.
    QStringList shown;
    for (auto it = statuses.cbegin(); it != statuses.cend(); ++it)
        shown << QString::fromLatin1(it.key()) + u" x"_s + QString::number(it.value());
    QVERIFY2(statuses.value("400") + statuses.value("200") <= hashed.rateLimitPerEmail,
             qPrintable(shown.join(u", "_s)));
    QCOMPARE(statuses.value("429") + statuses.value("400") + statuses.value("200"), guesses);
}

void tst_AccountBounds::everyRateCounterTakesAnIPv6BlockAsOneAddress_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("perAddress"); // every request a window, from one address group
    QTest::newRow("failed passwords") << u"/auth/v1/token?grant_type=password"_s
                                      << QJsonObject{{u"email"_s, u"lea@example.fr"_s}, {u"password"_s, u"faux"_s}}
                                      << 100;
    QTest::newRow("refreshes") << u"/auth/v1/token?grant_type=refresh_token"_s
                               << QJsonObject{{u"refresh_token"_s, u"inconnu"_s}} << 2;
    QTest::newRow("usage events an hour")
        << u"/rest/v1/analytics_events"_s << QJsonObject{{u"event"_s, u"app_opened"_s}} << 100;
    QTest::newRow("feedback an hour") << u"/functions/v1/feedback"_s
                                      << QJsonObject{{u"kind"_s, u"bug"_s}, {u"message"_s, u"Bonjour"_s}} << 100;
}

void tst_AccountBounds::everyRateCounterTakesAnIPv6BlockAsOneAddress()
{
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    QFETCH(int, perAddress);
    ServerConfig limited = config();
    limited.trustedProxies = {QHostAddress::LocalHost};
    limited.rateLimitPerAddress = perAddress;
    limited.rateLimitPerEmail = 2;
    limited.accountLimits.eventsPerHour = 2;
    limited.accountLimits.feedbackPerHour = 2;
    m_server = started(limited);
    // Each request from another address of one /64 counts against the same bound; the next block has its own.
    QVERIFY(call("POST", path, body, {}, "2001:db8:1:2::1").status != 429);
    QVERIFY(call("POST", path, body, {}, "2001:db8:1:2::2").status != 429);
    QCOMPARE(call("POST", path, body, {}, "2001:db8:1:2:8000::9").status, 429);
    QVERIFY(call("POST", path, body, {}, "2001:db8:1:3::1").status != 429);
}

void tst_AccountBounds::uploadQuotaIsCheckedWhereTheRowIsWritten()
{
    QFETCH_GLOBAL(QString, driver);
    if (driver != u"postgresql")
        QSKIP("several instances share one database on PostgreSQL");
    ServerConfig limited = config();
    limited.accountLimits.storedBytes = 5000;
    m_server = started(limited);
    const QString token = signUp(u"lea@example.fr"_s);
    const QString userId = userIdOf(u"lea@example.fr"_s);
    // Another instance stores the account's other upload while this one writes: its transaction is open when this
    // instance checks the quota before the write, and commits once this instance waits on the account.
    std::atomic_bool locked = false;
    std::atomic_bool answered = false;
    std::atomic_bool waitedOn = false;
    std::thread other([&] {
        Database db(limited.database);
        db.transaction([&] {
            db.exec(u"SELECT id FROM users WHERE id = ? FOR UPDATE"_s, {userId});
            db.exec(u"INSERT INTO media (path, user_id, content_type, size, created_at) VALUES (?, ?, 'image/jpeg', "
                    u"4000, 0)"_s,
                    {userId + u"/other.jpg"_s, userId});
            locked = true;
            // Polled until this instance waits on the account's row, or answered without waiting.
            while (!answered && !waitedOn) {
                waitedOn = db.scalar(u"SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                     u"AND datname = current_database()"_s)
                               ->toInt()
                           > 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    });
    auto joined = qScopeGuard([&] {
        answered = true;
        other.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(locked, 30000);
    const HttpResponse response = post(u"/functions/v1/media-upload"_s, jpegBytes(2000), token, "image/jpeg");
    joined.dismiss();
    answered = true;
    other.join();
    QVERIFY(waitedOn);
    QCOMPARE(response.status, 413);
    QCOMPARE(QJsonDocument::fromJson(response.body).object().value(u"error"_s).toString(), u"storage_quota_exceeded"_s);
    QCOMPARE(m_server->database().scalar(u"SELECT SUM(size) FROM media"_s)->toInt(), 4000);
}

void tst_AccountBounds::slowBodiesKeepToTheRateFromTheirStart()
{
    ServerConfig strict = config();
    strict.bodyGraceMs = 300;
    m_server = started(strict);
    const QString token = signUp(u"lea@example.fr"_s);
    struct Case {
        const char *name;
        QByteArray start; // sent at once
        QByteArray drop;  // then sent again and again, far below the minimum rate
    };
    const Case cases[] = {
        {"8 MiB upload with its length", rawHead(u"/functions/v1/media-upload"_s, 8 << 20, token, "image/jpeg"),
         "j"_ba},
        {"anonymous usage event with its length",
         rawHead(u"/rest/v1/analytics_events"_s, 60000, {}, "application/json") + "{"_ba, " "_ba},
        {"push without its length", rawHead(u"/functions/v1/cloud-sync/posts"_s, -1, token, "application/json"),
         "1\r\n \r\n"_ba},
    };
    for (const Case &test : cases) {
        const auto socket = openWith(m_server->port(), test.start);
        QVERIFY2(socket, test.name);
        QVERIFY2(closedWhileTrickling(*socket, test.drop, 60000), test.name);
    }
}

void tst_AccountBounds::aFullServerEndsTheHeaviestHoldersSlowestConnection_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("one account from several addresses") << true;
    QTest::newRow("anonymous bodies from several addresses") << false;
}

void tst_AccountBounds::aFullServerEndsTheHeaviestHoldersSlowestConnection()
{
    QFETCH(bool, signedIn);
    ServerConfig small = config();
    small.connectionsPerAddress = 3;
    small.connectionLimit = signedIn ? 6 : 8;
    small.bodyGraceMs = 600'000; // the rate alone ends none of them within the test
    m_server = started(small);
    const QString lea = signUp(u"lea@example.fr"_s);
    const QString stranger = signUp(u"intrus@example.fr"_s);
    // The sign-ups' connections are gone: every slot below is counted.
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setProxy(QNetworkProxy::NoProxy);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->http().connectionCount(), 0, 30000);
    // Léa uploads two files at once from her address, at her network's pace.
    std::vector<std::unique_ptr<QTcpSocket>> own;
    for (int i = 0; i < 2; ++i) {
        own.push_back(openWith(m_server->port(),
                               rawHead(u"/functions/v1/media-upload"_s, 1 << 20, lea, "image/jpeg") + jpegBytes(4004),
                               QHostAddress(u"127.0.0.9"_s)));
        QVERIFY(own.back());
    }
    // The stranger's bodies trickle in from several addresses: one account's from three addresses, or three
    // anonymous ones from each of two addresses.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    const QByteArray trickle = signedIn ? rawHead(u"/functions/v1/media-upload"_s, 1 << 20, stranger, "image/jpeg")
                                        : rawHead(u"/rest/v1/analytics_events"_s, 60000, {}, "application/json");
    for (int i = 0; i < (signedIn ? 3 : 6); ++i) {
        held.push_back(openWith(m_server->port(), trickle + "{"_ba,
                                QHostAddress(u"127.0.0.%1"_s.arg(signedIn ? 2 + i : 2 + i / 3))));
        QVERIFY(held.back());
    }
    if (signedIn)
        QTRY_COMPARE_WITH_TIMEOUT(m_server->http().connectionsHeldBy(userIdOf(u"intrus@example.fr"_s)), 3, 30000);
    // Someone else is answered: the heaviest holder gave a slot back, Léa's uploads go on.
    const auto next = openWith(m_server->port(),
                               "GET /storage/v1/object/public/media/none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"_ba,
                               QHostAddress(u"127.0.0.10"_s));
    QVERIFY(next);
    const QByteArray answer = answerHead(*next, 30000);
    QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.constData());
    QVERIFY(std::any_of(held.begin(), held.end(), [](const auto &socket) { return closedByPeer(*socket); }));
    for (const auto &socket : own)
        QVERIFY(!closedByPeer(*socket));
}

void tst_AccountBounds::oneAccountHoldsAsFewConnectionsAsOneAddress()
{
    ServerConfig bounded = config();
    bounded.connectionsPerAddress = 2;
    bounded.bodyGraceMs = 600'000;
    m_server = started(bounded);
    const QString lea = signUp(u"lea@example.fr"_s);
    const QString stranger = signUp(u"intrus@example.fr"_s);
    const auto upload = [&](const QString &token, int address) {
        return openWith(m_server->port(), rawHead(u"/functions/v1/media-upload"_s, 1 << 20, token, "image/jpeg"),
                        QHostAddress(u"127.0.0.%1"_s.arg(address)));
    };
    std::vector<std::unique_ptr<QTcpSocket>> uploads;
    for (int address = 2; address <= 3; ++address)
        uploads.push_back(upload(stranger, address));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->http().connectionsHeldBy(userIdOf(u"intrus@example.fr"_s)), 2, 30000);
    // A third address does not give the account a third connection; another account's is taken there.
    const auto third = upload(stranger, 4);
    QVERIFY(third);
    const QByteArray refused = answerHead(*third, 30000);
    QVERIFY2(refused.startsWith("HTTP/1.1 503"), refused.constData());
    const auto other = upload(lea, 4);
    QVERIFY(other);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->http().connectionsHeldBy(userIdOf(u"lea@example.fr"_s)), 1, 30000);
    QVERIFY(answerHead(*other, 0).isEmpty());
}

void tst_AccountBounds::onlyALiveSessionHoldsItsAccountsShare_data()
{
    QTest::addColumn<QString>("bearer");
    QTest::addColumn<bool>("held");
    QTest::newRow("live") << u"live"_s << true;
    QTest::newRow("expired") << u"expired"_s << false;
    QTest::newRow("signed out") << u"signed out"_s << false;
}

void tst_AccountBounds::onlyALiveSessionHoldsItsAccountsShare()
{
    QFETCH(QString, bearer);
    QFETCH(bool, held);
    ServerConfig bounded = config();
    bounded.connectionsPerAddress = 2;
    bounded.bodyGraceMs = 600'000;
    m_server = started(bounded);
    const QString first = signUp(u"lea@example.fr"_s);
    if (bearer == u"expired")
        m_clockOffset = BackendServer::accessTokenSeconds + 60;
    const QString live = call("POST", u"/auth/v1/token?grant_type=password"_s,
                              QJsonObject{{u"email"_s, u"lea@example.fr"_s}, {u"password"_s, kBoundsPassword}})
                             .json.value(u"access_token"_s)
                             .toString();
    QVERIFY(!live.isEmpty());
    if (bearer == u"signed out")
        QCOMPARE(call("POST", u"/auth/v1/logout?scope=local"_s, {}, first).status, 204);
    // Feedback, open to anyone, sent with the bearer from two addresses, its body held back but for a few bytes.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int address = 2; address <= 3; ++address) {
        slow.push_back(
            openWith(m_server->port(),
                     rawHead(u"/functions/v1/feedback"_s, 1000, bearer == u"live" ? live : first, "application/json")
                         + "{\"kind\":"_ba,
                     QHostAddress(u"127.0.0.%1"_s.arg(address))));
        QVERIFY(slow.back());
    }
    QTRY_COMPARE(m_server->http().bufferedBodyBytes(), 2 * 8);
    QCOMPARE(m_server->http().connectionsHeldBy(userIdOf(u"lea@example.fr"_s)), held ? 2 : 0);
    // The user's own push is refused only while live sessions of theirs hold the account's share.
    QCOMPARE(push(live, newId(), u"Titre"_s, u"Bonjour"_s, true).status, held ? 503 : 200);
}

void tst_AccountBounds::largeBodiesLeaveRoomForSmallRequests_data()
{
    QTest::addColumn<bool>("oneAccount");
    QTest::newRow("one account from several addresses") << true;
    QTest::newRow("one account per address") << false;
}

void tst_AccountBounds::largeBodiesLeaveRoomForSmallRequests()
{
    QFETCH(bool, oneAccount);
    constexpr qint64 body = 128 * 1024;
    ServerConfig budget = config();
    budget.bufferedBodyBytes = 4 * body;
    budget.bufferedBodyBytesPerAddress = body;
    budget.bufferedBodyBytesPerAccount = body;
    m_server = started(budget);
    const QString lea = signUp(u"lea@example.fr"_s);
    QStringList strangers;
    for (int i = 0; i < (oneAccount ? 1 : 4); ++i)
        strangers << signUp(u"intrus%1@example.fr"_s.arg(i));
    // Bodies that would fill the whole budget, each from an address of its own, all sent but their last byte.
    std::vector<std::unique_ptr<QTcpSocket>> large;
    for (int i = 0; i < 4; ++i) {
        large.push_back(openWith(
            m_server->port(),
            rawHead(u"/functions/v1/cloud-sync/posts"_s, body, strangers.at(i % strangers.size()), "application/json")
                + paddedPostBody(body - 1),
            QHostAddress(u"127.0.0.%1"_s.arg(2 + i))));
        QVERIFY(large.back());
    }
    // One account holds its share, whatever addresses it comes from; all of them leave the reserve alone.
    const int kept = oneAccount ? 1 : 3;
    QTRY_COMPARE_WITH_TIMEOUT(m_server->http().bufferedBodyBytes(), kept * (body - 1), 30000);
    // Léa signs in and pushes a post meanwhile.
    QCOMPARE(call("POST", u"/auth/v1/token?grant_type=password"_s,
                  QJsonObject{{u"email"_s, u"lea@example.fr"_s}, {u"password"_s, kBoundsPassword}})
                 .status,
             200);
    QCOMPARE(push(lea, newId(), u"Titre"_s, u"Bonjour"_s, true).status, 200);
    // The bodies held are stored once whole; the others were refused.
    QMap<QByteArray, int> statuses;
    for (const auto &socket : large) {
        socket->write(" ");
        statuses[answerHead(*socket, 30000).left(12)] += 1;
    }
    QCOMPARE(statuses.value("HTTP/1.1 200"), kept);
    QCOMPARE(statuses.value("HTTP/1.1 503"), 4 - kept);
}

void tst_AccountBounds::aFullBudgetMakesTheHeaviestHolderGiveBack()
{
    constexpr qint64 body = 140 * 1024;
    ServerConfig budget = config();
    budget.bufferedBodyBytes = 512 * 1024;
    budget.bufferedBodyBytesPerAddress = 512 * 1024;
    budget.bufferedBodyBytesPerAccount = 512 * 1024;
    m_server = started(budget);
    const QString lea = signUp(u"lea@example.fr"_s);
    const QString stranger = signUp(u"intrus@example.fr"_s);
    // One account's three slow pushes take all the budget large bodies may fill, or nearly.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(openWith(m_server->port(),
                                rawHead(u"/functions/v1/cloud-sync/posts"_s, body + 1024, stranger, "application/json")
                                    + paddedPostBody(body),
                                QHostAddress(u"127.0.0.2"_s)));
        QVERIFY(held.back());
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server->http().bufferedBodyBytes(), 3 * body, 30000);
    // Léa's push goes through: the heaviest holder's largest arriving body gave its bytes back.
    const HttpResponse response = post(u"/functions/v1/cloud-sync/posts"_s, paddedPostBody(100 * 1024), lea,
                                       "application/json");
    QVERIFY2(response.status == 200, response.body.constData());
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(held.begin(), held.end(), [](const auto &socket) { return closedByPeer(*socket); }), 30000);
}

void tst_AccountBounds::anUploadIsTakenWhateverBodiesOthersHold_data()
{
    QTest::addColumn<QString>("route"); // where the holders send their bodies
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("holders");
    QTest::addColumn<qint64>("held");  // of each holder's body, all sent but its last byte
    QTest::addColumn<qint64>("image"); // Léa's, heavier than any holder
    // Each holder is an account of its own on an address of its own; together they fill what large bodies may take
    // of the memory budget, or nearly.
    QTest::newRow("many light holders pushing posts") << u"/functions/v1/cloud-sync/posts"_s << "application/json"_ba
                                                      << 12 << qint64(72 * 1024) << qint64(100 * 1024);
    QTest::newRow("a few heavier holders uploading images")
        << u"/functions/v1/media-upload"_s << "image/jpeg"_ba << 4 << qint64(200 * 1024) << qint64(250 * 1024);
}

void tst_AccountBounds::anUploadIsTakenWhateverBodiesOthersHold()
{
    QFETCH(QString, route);
    QFETCH(QByteArray, type);
    QFETCH(int, holders);
    QFETCH(qint64, held);
    QFETCH(qint64, image);
    ServerConfig budget = config();
    budget.bufferedBodyBytes = 1024 * 1024;
    budget.bodyGraceMs = 600'000; // the rate alone ends none of them within the test
    m_server = started(budget);
    const QString lea = signUp(u"lea@example.fr"_s);
    std::vector<std::unique_ptr<QTcpSocket>> holding;
    for (int i = 0; i < holders; ++i) {
        const QString stranger = signUp(u"intrus%1@example.fr"_s.arg(i));
        const QByteArray body = type == "image/jpeg" ? jpegBytes(held) : paddedPostBody(held + 1).left(held);
        holding.push_back(openWith(m_server->port(), rawHead(route, held + 1, stranger, type) + body,
                                   QHostAddress(u"127.0.0.%1"_s.arg(2 + i))));
        QVERIFY(holding.back());
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server->http().bufferedBodyBytes() + incomingBytes(), holders * held, 30000);
    // Léa's image, within every limit, is taken whole while they hold theirs, and nobody had to give back.
    QByteArray bytes = jpegBytes(image);
    for (qsizetype i = 4; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);
    const HttpResponse stored = post(u"/functions/v1/media-upload"_s, bytes, lea, "image/jpeg");
    QVERIFY2(stored.status == 200, stored.body.constData());
    const QUrl address(QJsonDocument::fromJson(stored.body).object().value(u"publicUrl"_s).toString());
    HttpRequest read;
    read.url = m_server->publicUrl().resolved(QUrl(address.path()));
    HttpClient http(*m_network);
    const HttpResponse readBack = finish(http.send(std::move(read)));
    QCOMPARE(readBack.status, 200);
    QVERIFY(readBack.body == bytes);
    for (const auto &socket : holding)
        QVERIFY(!closedByPeer(*socket));
}

void tst_AccountBounds::aCutUploadLeavesNothingBehind_data()
{
    QTest::addColumn<qint64>("length"); // announced; -1: sent in chunks without a length
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("more"); // sent again and again until the server ends it; none: the client leaves
    const QByteArray chunk = "10000\r\n"_ba + QByteArray(0x10000, 'j') + "\r\n"_ba;
    QTest::newRow("the client leaves halfway") << qint64(40000) << jpegBytes(20000) << QByteArray();
    QTest::newRow("a body too slow") << qint64(40000) << jpegBytes(20000) << "j"_ba;
    QTest::newRow("a body without its length past the route's bound")
        << qint64(-1) << "4e20\r\n"_ba + jpegBytes(20000) + "\r\n"_ba << chunk;
}

void tst_AccountBounds::aCutUploadLeavesNothingBehind()
{
    QFETCH(qint64, length);
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, more);
    ServerConfig limited = config();
    limited.accountLimits.storedBytes = 64 * 1024;
    limited.bodyGraceMs = 1000;
    m_server = started(limited);
    const QString lea = signUp(u"lea@example.fr"_s);
    const auto socket = openWith(m_server->port(),
                                 rawHead(u"/functions/v1/media-upload"_s, length, lea, "image/jpeg") + start);
    QVERIFY(socket);
    // The body is written to disk as it arrives, then cut.
    QTRY_COMPARE_WITH_TIMEOUT(incomingBytes(), qint64(20000), 30000);
    if (more.isEmpty())
        socket->abort();
    else
        QVERIFY(closedWhileTrickling(*socket, more, 60000));
    QTRY_VERIFY_WITH_TIMEOUT(QDir(m_dir->filePath(u"storage/.incoming"_s)).isEmpty(), 30000);
    QDirIterator media(m_dir->filePath(u"storage/media"_s), QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!media.hasNext());
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM media"_s)->toInt(), 0);
    // The room it held came back with it.
    const HttpResponse stored = post(u"/functions/v1/media-upload"_s, jpegBytes(60 * 1024), lea, "image/jpeg");
    QVERIFY2(stored.status == 200, stored.body.constData());
}

VESKO_TEST_MAIN(tst_AccountBounds)
#include "tst_AccountBounds.moc"
