// What strangers without an account can make the server keep: usage events and feedback, an hour per address and
// in all, bounded by rows and by bytes, trimmed a slice at a time beside the requests, and the hourly pruning done
// the same way. On SQLite and, when the PostgreSQL server programs are installed, on a throw-away cluster.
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

class tst_AnonymousTables : public AccountBoundsFixture {
    Q_OBJECT
private Q_SLOTS:
    void usageEventsAreBoundedPerAddress();
    void anonymousTablesKeepBoundedRows();
    void anonymousTablesKeepBoundedBytes();
    void upgradedDatabasesCountTheirRows();
    void oversizeAnonymousRowsAreRefused_data();
    void oversizeAnonymousRowsAreRefused();
    void requestsAreAnsweredWhileATrimRuns();
    void hourlyPruningRunsInSlices();
};

void tst_AnonymousTables::usageEventsAreBoundedPerAddress()
{
    ServerConfig limited = config();
    limited.accountLimits.eventsPerHour = 3;
    m_server = started(limited);
    QCOMPARE(usageEvent(newId(), QJsonObject{{u"blob"_s, QString(17 * 1024, u'b')}}), 413);
    QCOMPARE(usageEvent(newId()), 201);
    QCOMPARE(usageEvent(newId()), 201);
    QCOMPARE(usageEvent(newId(), QJsonObject{{u"screen"_s, u"calendar"_s}}), 429);
    QCOMPARE(m_server->database().scalar(u"SELECT COUNT(*) FROM analytics_events"_s)->toInt(), 2);
}

void tst_AnonymousTables::anonymousTablesKeepBoundedRows()
{
    ServerConfig limited = config();
    limited.trustedProxies = {QHostAddress::LocalHost};
    limited.accountLimits.feedbackPerHour = 2;
    limited.accountLimits.keptUsageEvents = 4;
    limited.accountLimits.keptFeedback = 3;
    m_server = started(limited);
    const auto feedback = [&](const QByteArray &from, const QString &message) {
        return call("POST", u"/functions/v1/feedback"_s, QJsonObject{{u"kind"_s, u"bug"_s}, {u"message"_s, message}},
                    {}, from)
            .status;
    };
    // Feedback an hour per address, as for usage events.
    QCOMPARE(feedback("203.0.113.7", u"un"_s), 200);
    QCOMPARE(feedback("203.0.113.7", u"deux"_s), 200);
    QCOMPARE(feedback("203.0.113.7", u"trois"_s), 429);
    // Both tables keep their newest rows past their bound, whichever addresses they came from, once the trims that
    // run beside the requests are done.
    Database &db = m_server->database();
    for (int i = 0; i < 6; ++i) {
        m_clockOffset = i + 1;
        const QByteArray from = "198.51.100." + QByteArray::number(i + 1);
        QCOMPARE(feedback(from, u"message %1"_s.arg(i)), 200);
        QCOMPARE(usageEvent(u"install-%1"_s.arg(i), {}, from), 201);
    }
    QTRY_COMPARE_WITH_TIMEOUT(count(u"feedback"_s), 3, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(count(u"analytics_events"_s), 4, 30000);
    QCOMPARE(db.scalar(u"SELECT MIN(message) FROM feedback"_s)->toString(), u"message 3"_s);
    QCOMPARE(db.scalar(u"SELECT MIN(install_id) FROM analytics_events"_s)->toString(), u"install-2"_s);
    QCOMPARE(keptCounts(u"analytics_events"_s), rowCounts(u"analytics_events"_s));
    QCOMPARE(keptCounts(u"feedback"_s), rowCounts(u"feedback"_s));

    // A second instance adds to the same counts; one started with a lower bound trims at its start.
    ServerConfig lower = limited;
    lower.accountLimits.keptUsageEvents = 2;
    std::unique_ptr<BackendServer> other = started(lower);
    QTRY_COMPARE_WITH_TIMEOUT(count(u"analytics_events"_s), 2, 30000);
    QCOMPARE(db.scalar(u"SELECT MIN(install_id) FROM analytics_events"_s)->toString(), u"install-4"_s);
    QCOMPARE(keptCounts(u"analytics_events"_s), rowCounts(u"analytics_events"_s));
}

void tst_AnonymousTables::anonymousTablesKeepBoundedBytes()
{
    ServerConfig limited = config();
    limited.trustedProxies = {QHostAddress::LocalHost};
    // About two rows of each: a row here takes a little over 1 KB (UTF-8 bytes, not characters).
    limited.accountLimits.keptUsageEventBytes = 3000;
    limited.accountLimits.keptFeedbackBytes = 3000;
    m_server = started(limited);
    const QString lea = signUp(u"lea@example.fr"_s);
    const QJsonObject properties{{u"note"_s, QString(1000, u'n')}};
    for (int i = 0; i < 5; ++i) {
        m_clockOffset = i + 1;
        const QByteArray from = "198.51.100." + QByteArray::number(i + 1);
        QCOMPARE(usageEvent(u"install-%1"_s.arg(i), properties, from), 201);
        QCOMPARE(call("POST", u"/functions/v1/feedback"_s,
                      QJsonObject{{u"kind"_s, u"feedback"_s}, {u"message"_s, u"%1 "_s.arg(i) + QString(500, u'é')}},
                      i < 2 ? lea : QString(), from)
                     .status,
                 200);
    }
    // Within the bytes, and no more went than that took: the two newest rows stay.
    for (const QString &table : {u"analytics_events"_s, u"feedback"_s}) {
        QTRY_VERIFY_WITH_TIMEOUT(rowCounts(table)[1].toLongLong() <= 3000, 30000);
        QCOMPARE(rowCounts(table), keptCounts(table));
        QVERIFY2(count(table) == 2, qPrintable(table));
    }
    QCOMPARE(m_server->database().scalar(u"SELECT MIN(install_id) FROM analytics_events"_s)->toString(),
             u"install-3"_s);
    // An account's deletion takes its feedback out of the counts too.
    m_clockOffset = 10;
    QCOMPARE(call("POST", u"/functions/v1/feedback"_s,
                  QJsonObject{{u"kind"_s, u"bug"_s}, {u"message"_s, u"Plantage"_s}}, lea, "198.51.100.9")
                 .status,
             200);
    QCOMPARE(
        call("POST", u"/functions/v1/delete-account"_s, QJsonObject{{u"confirm"_s, u"lea@example.fr"_s}}, lea).status,
        200);
    QCOMPARE(keptCounts(u"feedback"_s), rowCounts(u"feedback"_s));
}

void tst_AnonymousTables::upgradedDatabasesCountTheirRows()
{
    ServerConfig limited = config();
    limited.trustedProxies = {QHostAddress::LocalHost};
    m_server = started(limited);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(usageEvent(u"install-%1"_s.arg(i), QJsonObject{{u"n"_s, QString(i * 10, u'n')}},
                            "198.51.100." + QByteArray::number(i + 1)),
                 201);
    // Back to the schema before the tables kept their counts (and before the steps that followed it).
    {
        Database &db = m_server->database();
        const int version = db.schemaVersion() - 2;
        db.exec(u"ALTER TABLE users DROP COLUMN confirmation_due"_s);
        db.exec(u"ALTER TABLE handoffs DROP COLUMN exchange_until"_s);
        db.exec(u"ALTER TABLE telegram_proposals DROP COLUMN import_sign_in"_s);
        db.exec(u"ALTER TABLE telegram_proposals DROP COLUMN import_made"_s);
        db.exec(u"DROP TABLE bounded_tables"_s);
        db.exec(u"DROP INDEX refresh_tokens_sign_in"_s);
        db.exec(u"DROP INDEX sign_ins_revoked"_s);
        db.exec(u"ALTER TABLE analytics_events DROP COLUMN bytes"_s);
        db.exec(u"ALTER TABLE feedback DROP COLUMN bytes"_s);
        db.exec(u"DELETE FROM schema_version WHERE version >= ?"_s, {version});
    }
    m_server.reset();
    m_server = started(limited);
    // Each row counts its characters and the fixed part, and the table's counts are theirs.
    const QVariantList counts = keptCounts(u"analytics_events"_s);
    QCOMPARE(counts, rowCounts(u"analytics_events"_s));
    QCOMPARE(counts[0].toLongLong(), 3);
    QVERIFY(counts[1].toLongLong() > 3 * boundedRowOverhead + 30);
    QCOMPARE(keptCounts(u"feedback"_s), (QVariantList{qint64(0), qint64(0)}));
}

void tst_AnonymousTables::oversizeAnonymousRowsAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    // What the desktop sends passes; a few KB more does not, whatever the body's cap.
    QTest::newRow("desktop event") << u"/rest/v1/analytics_events"_s
                                   << QJsonObject{{u"event"_s, u"post_scheduled"_s},
                                                  {u"source"_s, u"app"_s},
                                                  {u"install_id"_s, newId()},
                                                  {u"app_version"_s, u"1.4.2"_s},
                                                  {u"os_version"_s, u"Debian GNU/Linux 12 (bookworm)"_s},
                                                  {u"properties"_s,
                                                   QJsonObject{{u"source"_s, u"assistant"_s}, {u"count"_s, u"3"_s}}}}
                                   << 201;
    QTest::newRow("event of 5 KB") << u"/rest/v1/analytics_events"_s
                                   << QJsonObject{{u"event"_s, u"app_opened"_s},
                                                  {u"properties"_s, QJsonObject{{u"blob"_s, QString(5000, u'b')}}}}
                                   << 413;
    QString french;
    while (french.size() < 10000)
        french += u"L'éditeur plante dès que j'ouvre le calendrier. "_s;
    QTest::newRow("feedback of 10,000 French characters")
        << u"/functions/v1/feedback"_s
        << QJsonObject{{u"kind"_s, u"bug"_s}, {u"message"_s, french.left(10000)}, {u"email"_s, u"lea@example.fr"_s}}
        << 200;
    QTest::newRow("feedback of 30 KB") << u"/functions/v1/feedback"_s
                                       << QJsonObject{{u"kind"_s, u"bug"_s}, {u"message"_s, QString(10000, u'\u20ac')}}
                                       << 413;
}

void tst_AnonymousTables::oversizeAnonymousRowsAreRefused()
{
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    m_server = started(config());
    const Answer answer = call("POST", path, body);
    QCOMPARE(answer.status, status);
    if (status == 413)
        QCOMPARE(answer.json.value(u"message"_s).toString(), u"Contenu trop volumineux."_s);
    QCOMPARE(count(path.endsWith(u"feedback"_s) ? u"feedback"_s : u"analytics_events"_s), status == 413 ? 0 : 1);
}

// A trim runs beside the requests: held before its first slice, events past the bound are still answered (the
// insert neither counts nor trims the table), and so is a request that writes.
void tst_AnonymousTables::requestsAreAnsweredWhileATrimRuns()
{
    ServerConfig limited = config();
    limited.trustedProxies = {QHostAddress::LocalHost};
    limited.accountLimits.keptUsageEvents = 3;
    m_server = started(limited);
    auto held = std::make_shared<QSemaphore>();
    auto waiting = std::make_shared<std::atomic<int>>(0);
    m_server->slicedPruning().setBeforeSlice([held, waiting](const QString &table) {
        if (table != u"analytics_events"_s)
            return;
        ++*waiting;
        held->acquire();
    });
    auto release = qScopeGuard([held] { held->release(1 << 20); });
    for (int i = 0; i < 6; ++i) {
        m_clockOffset = i + 1;
        QCOMPARE(usageEvent(u"install-%1"_s.arg(i), {}, "198.51.100." + QByteArray::number(i + 1)), 201);
    }
    QTRY_VERIFY_WITH_TIMEOUT(*waiting >= 1, 30000);
    QCOMPARE(count(u"analytics_events"_s), 6);
    QVERIFY(!signUp(u"lea@example.fr"_s).isEmpty());
    QCOMPARE(usageEvent(u"install-6"_s, {}, "198.51.100.7"), 201);
    held->release(1 << 20);
    QTRY_COMPARE_WITH_TIMEOUT(count(u"analytics_events"_s), 3, 30000);
    QCOMPARE(m_server->database().scalar(u"SELECT MIN(install_id) FROM analytics_events"_s)->toString(),
             u"install-4"_s);
}

// The hourly pruning removes a slice at a time, each in its own transaction: held after its first slice of
// rate-limit windows, exactly one slice of them is gone and requests are answered; then it ends its work.
void tst_AnonymousTables::hourlyPruningRunsInSlices()
{
    m_server = started(config());
    const QFuture<void> settled = m_server->pruneExpired(); // after the one of the start
    QTRY_VERIFY_WITH_TIMEOUT(settled.isFinished(), 30000);
    Database &db = m_server->database();
    const int expired = 2 * SlicedPruning::stepSliceRows + 200;
    const int revoked = 40;
    const QString userId = newId();
    db.transaction([&] {
        for (int i = 0; i < expired; ++i)
            db.run(u"INSERT INTO rate_limits (bucket, window_start, hits) VALUES (?, 0, 1)"_s, {u"old-%1"_s.arg(i)});
        db.run(u"INSERT INTO rate_limits (bucket, window_start, hits) VALUES ('live', ?, 1)"_s,
               {QDateTime::currentMSecsSinceEpoch()});
        for (int i = 0; i <= revoked; ++i) {
            const QString signIn = u"sign-in-%1"_s.arg(i);
            db.run(u"INSERT INTO sign_ins (id, user_id, created_at, revoked) VALUES (?, ?, 0, ?)"_s,
                   {signIn, userId, i < revoked ? 1 : 0});
            for (int token = 0; token < 2; ++token)
                db.run(
                    u"INSERT INTO refresh_tokens (token_hash, user_id, sign_in_id, created_at) VALUES (?, ?, ?, 0)"_s,
                    {signIn + u"-%1"_s.arg(token), userId, signIn});
        }
    });
    auto held = std::make_shared<QSemaphore>();
    auto slices = std::make_shared<QHash<QString, int>>();
    auto waiting = std::make_shared<std::atomic<bool>>(false);
    m_server->slicedPruning().setBeforeSlice([held, slices, waiting](const QString &table) {
        if (++(*slices)[table] == 2 && table == u"rate_limits"_s) {
            *waiting = true;
            held->acquire();
        }
    });
    auto release = qScopeGuard([held] { held->release(1 << 20); });
    const QFuture<void> pruned = m_server->pruneExpired();
    QTRY_VERIFY_WITH_TIMEOUT(waiting->load(), 30000);
    const QString oldWindows = u"SELECT COUNT(*) FROM rate_limits WHERE bucket LIKE 'old-%'"_s;
    QCOMPARE(db.scalar(oldWindows)->toInt(), expired - SlicedPruning::stepSliceRows);
    QCOMPARE(usageEvent(newId()), 201);
    held->release(1 << 20);
    QTRY_VERIFY_WITH_TIMEOUT(pruned.isFinished(), 30000);
    QCOMPARE(slices->value(u"rate_limits"_s), 3);
    QVERIFY(slices->value(u"sign_ins"_s) >= 2);
    QCOMPARE(db.scalar(oldWindows)->toInt(), 0);
    QCOMPARE(db.scalar(u"SELECT COUNT(*) FROM rate_limits WHERE bucket = 'live'"_s)->toInt(), 1);
    QCOMPARE(db.scalar(u"SELECT COUNT(*) FROM sign_ins WHERE user_id = ?"_s, {userId})->toInt(), 1);
    QCOMPARE(db.scalar(u"SELECT COUNT(*) FROM refresh_tokens WHERE user_id = ?"_s, {userId})->toInt(), 2);
    QCOMPARE(db.scalar(u"SELECT MIN(sign_in_id) FROM refresh_tokens WHERE user_id = ?"_s, {userId})->toString(),
             u"sign-in-%1"_s.arg(revoked));
}

VESKO_TEST_MAIN(tst_AnonymousTables)
#include "tst_AnonymousTables.moc"
