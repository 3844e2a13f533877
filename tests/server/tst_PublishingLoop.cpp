// The cloud publishing loop on a real database with a fake publisher: due jobs go out once with their outcome
// committed, a job without a connected account fails in French, a lapsed lease fails the job with the
// unknown-outcome text and never sends it again (a late "published" still wins), and a renewed lease keeps the job
// from being taken over by another instance. Accounts with due jobs are served in turn, and a connection whose token
// a network refused has its other due jobs failed together; accounts whose jobs all wait for later cost a claim
// nothing.
#include "ThrowawayPostgres.h"
#include "publishing/platforms/PublicationText.h"
#include "server/PublishingLoop.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <QCoroSignal>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

const QString kUser = u"user-a"_s;
const QDateTime kStart(QDate(2026, 5, 4), QTime(16, 0), Qt::UTC);

} // namespace

// Holds a publisher's answer until opened.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() { QMetaObject::invokeMethod(this, &Gate::opened, Qt::QueuedConnection); }
Q_SIGNALS:
    void opened();
};

class tst_PublishingLoop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void dueJobsGoOutOnce();
    void otherWorkRunsBetweenJobs();
    void lapsedLeaseFailsWithUnknownOutcome();
    void renewedLeaseIsNotTakenOver();
    void accountsAreServedInTurn();
    void refusedTokenFailsItsConnectionsDueJobs();
    void idleAccountsCostAClaimNothing_data();
    void idleAccountsCostAClaimNothing();

private:
    // `copied` is the jobs' copy of the post's date, when it differs from `at`.
    void addPost(const QString &id, const QDateTime &at, const QStringList &platforms,
                 const std::optional<QDateTime> &copied = std::nullopt, const QString &user = kUser);
    void connect(const QString &platform, const QString &user = kUser);
    QString state(const QString &post, const QString &platform, QString *error = nullptr);
    std::unique_ptr<PublishingLoop> makeLoop(const QString &instance, PublishingLoop::Publisher publisher);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    SecretBox m_box{QByteArray(32, 'k')};
    QDateTime m_now;
    std::optional<ThrowawayPostgres> m_postgres; // started by the first test that runs on PostgreSQL too
    int m_postgresDatabases = 0;
};

void tst_PublishingLoop::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    DatabaseConfig config;
    config.path = m_dir->filePath(u"loop.db"_s);
    m_db = std::make_unique<Database>(config);
    m_now = kStart;
}

void tst_PublishingLoop::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

void tst_PublishingLoop::addPost(const QString &id, const QDateTime &at, const QStringList &platforms,
                                 const std::optional<QDateTime> &copied, const QString &user)
{
    m_db->exec(u"INSERT INTO cloud_posts (user_id, id, title, scheduled_at, media, created_at, updated_at) "
               u"VALUES (?, ?, 'Titre', ?, '[]', 0, 0)"_s,
               {user, id, at.toMSecsSinceEpoch()});
    for (const QString &platform : platforms)
        m_db->exec(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, scheduled_at, "
                   u"updated_at) VALUES (?, ?, ?, 'account-1', ?, 'pending', ?, 0)"_s,
                   {user, id, platform, u"Texte "_s + platform, copied.value_or(at).toMSecsSinceEpoch()});
}

void tst_PublishingLoop::connect(const QString &platform, const QString &user)
{
    m_db->exec(u"INSERT INTO cloud_connections (user_id, platform, external_id, display_name, token_sealed, "
               u"updated_at) VALUES (?, ?, 'account-1', 'Léa', ?, 0)"_s,
               {user, platform, m_box.seal("token-" + platform.toUtf8())});
}

QString tst_PublishingLoop::state(const QString &post, const QString &platform, QString *error)
{
    QSqlQuery row = m_db->exec(u"SELECT state, error FROM cloud_jobs WHERE post_id = ? AND platform = ?"_s,
                               {post, platform});
    if (!row.next())
        return {};
    if (error)
        *error = row.value(1).toString();
    return row.value(0).toString();
}

std::unique_ptr<PublishingLoop> tst_PublishingLoop::makeLoop(const QString &instance,
                                                             PublishingLoop::Publisher publisher)
{
    return std::make_unique<PublishingLoop>(
        *m_db, m_box, std::move(publisher), instance, [this] { return m_now; }, std::chrono::milliseconds(30'000));
}

void tst_PublishingLoop::dueJobsGoOutOnce()
{
    QStringList sent;
    const auto publisher = [&sent](PublishingLoop::Job job) -> QCoro::Task<PublishingLoop::Outcome> {
        sent << job.postId + u'/' + job.platform + u'/' + job.token;
        co_return PublishingLoop::Outcome{true, u"remote-"_s + job.platform, u"https://example.org/p"_s, {}};
    };
    addPost(u"due"_s, kStart.addSecs(-60), {u"x"_s, u"linkedin"_s});
    addPost(u"later"_s, kStart.addSecs(3600), {u"x"_s});
    // A job whose copy of its post's date was left behind still waits for the post's own date.
    addPost(u"stale"_s, kStart.addSecs(1800), {u"x"_s}, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    connect(u"x"_s);
    const auto loop = makeLoop(u"instance-1"_s, publisher);

    QCOMPARE(finish(loop->runOnce()), 2);
    QCOMPARE(sent, QStringList{u"due/x/token-x"_s});
    QCOMPARE(state(u"due"_s, u"x"_s), u"published"_s);
    QString error;
    QCOMPARE(state(u"due"_s, u"linkedin"_s, &error), u"failed"_s);
    QCOMPARE(error, PublishingLoop::notConnectedText);
    QCOMPARE(state(u"later"_s, u"x"_s), u"pending"_s);

    QCOMPARE(finish(loop->runOnce()), 0);
    m_now = kStart.addSecs(3600);
    QCOMPARE(finish(loop->runOnce()), 2);
    QCOMPARE(sent, (QStringList{u"due/x/token-x"_s, u"stale/x/token-x"_s, u"later/x/token-x"_s}));
}

void tst_PublishingLoop::otherWorkRunsBetweenJobs()
{
    QStringList events;
    const auto publisher = [&events](PublishingLoop::Job job) -> QCoro::Task<PublishingLoop::Outcome> {
        events << job.postId;
        co_return PublishingLoop::Outcome{true, u"remote"_s, {}, {}};
    };
    for (const QString &id : {u"a"_s, u"b"_s, u"c"_s})
        addPost(id, kStart.addSecs(-60), {u"x"_s});
    for (int i = 0; i < 200; ++i)
        addPost(u"unconnected-%1"_s.arg(i), kStart.addSecs(-30), {u"linkedin"_s});
    connect(u"x"_s);
    const auto loop = makeLoop(u"instance-1"_s, publisher);
    // Neither the many unconnected jobs nor a publisher that answers at once keep the rest of the server waiting
    // for the whole pass.
    QTimer other;
    other.setInterval(0);
    QObject::connect(&other, &QTimer::timeout, this, [&events] {
        if (events.isEmpty() || events.last() != u"tick")
            events << u"tick"_s;
    });
    other.start();
    StartedTask<int> pass(loop->runOnce());
    QVERIFY(pass.wait());
    other.stop();
    QCOMPARE(pass.value(), 203);
    QCOMPARE(events.mid(0, 6), (QStringList{u"tick"_s, u"a"_s, u"tick"_s, u"b"_s, u"tick"_s, u"c"_s}));
    QCOMPARE(m_db->scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE state = 'failed' AND error = ?"_s,
                          {PublishingLoop::notConnectedText})
                 ->toInt(),
             200);
}

void tst_PublishingLoop::lapsedLeaseFailsWithUnknownOutcome()
{
    addPost(u"due"_s, kStart.addSecs(-60), {u"x"_s});
    connect(u"x"_s);
    // Instance 1 starts the upload and then stops answering (its process is gone as far as the others know).
    Gate release;
    int calls = 0;
    const auto held = [&](PublishingLoop::Job) -> QCoro::Task<PublishingLoop::Outcome> {
        ++calls;
        co_await qCoro(&release, &Gate::opened);
        co_return PublishingLoop::Outcome{true, u"late-post"_s, {}, {}};
    };
    const auto first = makeLoop(u"instance-1"_s, held);
    StartedTask<int> running(first->runOnce());
    QTRY_COMPARE(state(u"due"_s, u"x"_s), u"processing"_s);

    m_now = kStart.addSecs(120); // the lease (30 s) lapsed without renewal on this clock
    int otherCalls = 0;
    const auto second = makeLoop(u"instance-2"_s, [&](PublishingLoop::Job) -> QCoro::Task<PublishingLoop::Outcome> {
        ++otherCalls;
        co_return PublishingLoop::Outcome{true, {}, {}, {}};
    });
    QCOMPARE(finish(second->runOnce()), 0);
    QString error;
    QCOMPARE(state(u"due"_s, u"x"_s, &error), u"failed"_s);
    QCOMPARE(error, publication::unknownOutcomeText());
    QCOMPARE(finish(second->runOnce()), 0);
    QCOMPARE(otherCalls, 0);

    // The first instance's answer arrives after all: a published outcome replaces the unknown one.
    release.open();
    QVERIFY(running.wait());
    QCOMPARE(state(u"due"_s, u"x"_s), u"published"_s);
    QCOMPARE(calls, 1);
}

void tst_PublishingLoop::renewedLeaseIsNotTakenOver()
{
    addPost(u"due"_s, kStart.addSecs(-60), {u"tiktok"_s});
    connect(u"tiktok"_s);
    Gate release;
    const auto held = [&](PublishingLoop::Job) -> QCoro::Task<PublishingLoop::Outcome> {
        co_await qCoro(&release, &Gate::opened);
        co_return PublishingLoop::Outcome{false, {}, {}, u"refusé"_s};
    };
    // A short lease, so its renewal timer (a third of it) fires within the test.
    const auto first = std::make_unique<PublishingLoop>(
        *m_db, m_box, held, u"instance-1"_s, [this] { return m_now; }, std::chrono::milliseconds(30));
    StartedTask<int> running(first->runOnce());
    QTRY_COMPARE(state(u"due"_s, u"tiktok"_s), u"processing"_s);
    const auto leaseUntil = [&] {
        return m_db->scalar(u"SELECT lease_until FROM cloud_jobs WHERE post_id = 'due'"_s)->toLongLong();
    };
    // Time passes on the shared clock; the worker renews its lease as it goes, so nobody takes the job over.
    for (int step = 1; step <= 5; ++step) {
        m_now = kStart.addMSecs(step * 20);
        QTRY_VERIFY(leaseUntil() >= m_now.toMSecsSinceEpoch() + 10);
        QCOMPARE(finish(makeLoop(u"instance-2"_s, {})->failLapsedLeases()), 0);
    }
    release.open();
    QVERIFY(running.wait());
    QString error;
    QCOMPARE(state(u"due"_s, u"tiktok"_s, &error), u"failed"_s);
    QCOMPARE(error, u"refusé"_s);
}

void tst_PublishingLoop::accountsAreServedInTurn()
{
    // A stranger's many jobs came due first; a network that answers at once lets them go out back to back.
    for (int i = 0; i < 40; ++i)
        addPost(u"flood-%1"_s.arg(i, 2, 10, QChar(u'0')), kStart.addSecs(-600), {u"x"_s}, std::nullopt, u"user-s"_s);
    for (const QString &user : {u"user-s"_s, u"user-a"_s, u"user-z"_s})
        connect(u"x"_s, user);
    addPost(u"neighbour-1"_s, kStart.addSecs(-30), {u"x"_s}, std::nullopt, u"user-z"_s);
    addPost(u"neighbour-2"_s, kStart.addSecs(-20), {u"x"_s}, std::nullopt, u"user-z"_s);
    // The victim's post comes due while the stranger's jobs are going out.
    addPost(u"victim"_s, kStart.addSecs(60), {u"x"_s}, std::nullopt, u"user-a"_s);
    QStringList sent;
    const auto publisher = [&](PublishingLoop::Job job) -> QCoro::Task<PublishingLoop::Outcome> {
        sent << job.postId;
        if (sent.size() == 10)
            m_now = kStart.addSecs(120);
        co_return PublishingLoop::Outcome{true, u"remote"_s, {}, {}};
    };
    const auto loop = makeLoop(u"instance-1"_s, publisher);
    QCOMPARE(finish(loop->runOnce()), 43);
    QCOMPARE(sent.size(), 43);
    // Each account with a due job gets one job in turn: the neighbour's two among the first four, the victim's
    // right after it came due.
    QVERIFY2(sent.indexOf(u"neighbour-1"_s) < 2 && sent.indexOf(u"neighbour-2"_s) < 4, qPrintable(sent.join(u' ')));
    QVERIFY2(sent.indexOf(u"victim"_s) >= 10 && sent.indexOf(u"victim"_s) <= 11, qPrintable(sent.join(u' ')));
    // An account's own jobs still go in due order.
    QStringList flood = sent.filter(u"flood-"_s);
    QStringList ordered = flood;
    ordered.sort();
    QCOMPARE(flood, ordered);
}

void tst_PublishingLoop::refusedTokenFailsItsConnectionsDueJobs()
{
    for (int i = 0; i < 20; ++i)
        addPost(u"refused-%1"_s.arg(i), kStart.addSecs(-60 - i), {u"x"_s});
    addPost(u"later"_s, kStart.addSecs(3600), {u"x"_s});
    addPost(u"elsewhere"_s, kStart.addSecs(-60), {u"linkedin"_s});
    addPost(u"other-account"_s, kStart.addSecs(-60), {u"x"_s}, std::nullopt, u"user-b"_s);
    connect(u"x"_s);
    connect(u"linkedin"_s);
    connect(u"x"_s, u"user-b"_s);
    const QString reconnect = u"La connexion à X a expiré : reconnecte le compte dans l'application."_s;
    QStringList sent;
    const auto publisher = [&](PublishingLoop::Job job) -> QCoro::Task<PublishingLoop::Outcome> {
        sent << job.userId + u'/' + job.platform;
        if (job.userId == kUser && job.platform == u"x") {
            PublishingLoop::Outcome refused{false, {}, {}, reconnect};
            refused.tokenRefused = true;
            co_return refused;
        }
        co_return PublishingLoop::Outcome{true, u"remote"_s, {}, {}};
    };
    const auto loop = makeLoop(u"instance-1"_s, publisher);
    QCOMPARE(finish(loop->runOnce()), 22);
    // The network was asked once for the refused connection; its other due jobs failed with the same line.
    QCOMPARE(sent.count(kUser + u"/x"_s), 1);
    QCOMPARE(
        m_db->scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE state = 'failed' AND error = ?"_s, {reconnect})->toInt(),
        20);
    QCOMPARE(state(u"elsewhere"_s, u"linkedin"_s), u"published"_s);
    QCOMPARE(state(u"other-account"_s, u"x"_s), u"published"_s);
    QCOMPARE(state(u"later"_s, u"x"_s), u"pending"_s);

    // Connected again with a new token: the connection's next job is sent.
    m_db->exec(u"UPDATE cloud_connections SET token_sealed = ? WHERE user_id = ? AND platform = 'x'"_s,
               {m_box.seal("token-new"), kUser});
    m_now = kStart.addSecs(3600);
    sent.clear();
    QCOMPARE(finish(loop->runOnce()), 1);
    QCOMPARE(sent, QStringList{kUser + u"/x"_s});
}

void tst_PublishingLoop::idleAccountsCostAClaimNothing_data()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("sqlite") << u"sqlite"_s;
    QTest::newRow("postgresql") << u"postgresql"_s;
}

void tst_PublishingLoop::idleAccountsCostAClaimNothing()
{
    QFETCH(QString, driver);
    if (driver == u"postgresql") {
        if (!m_postgres)
            m_postgres.emplace();
        if (!m_postgres->running())
            QSKIP("no PostgreSQL server programs to start a throw-away cluster with");
        const QString name = u"loop_%1"_s.arg(++m_postgresDatabases);
        QVERIFY(m_postgres->createDatabase(name));
        DatabaseConfig config;
        config.driver = driver;
        config.host = m_postgres->host();
        config.user = u"postgres"_s;
        config.name = name;
        m_db = std::make_unique<Database>(config);
    }
    connect(u"x"_s, u"user-m"_s);
    QStringList sent;
    const auto publisher = [&](PublishingLoop::Job job) -> QCoro::Task<PublishingLoop::Outcome> {
        sent << job.postId;
        co_return PublishingLoop::Outcome{true, u"remote"_s, {}, {}};
    };
    // The statements one pass runs to publish the one due job there is.
    const auto passCost = [&](const QString &post) {
        addPost(post, kStart.addSecs(-60), {u"x"_s}, std::nullopt, u"user-m"_s);
        const auto loop = makeLoop(u"instance-1"_s, publisher);
        const quint64 before = Database::statementsRun();
        const int committed = finish(loop->runOnce());
        const quint64 cost = Database::statementsRun() - before;
        return committed == 1 && sent.last() == post ? cost : 0;
    };
    const quint64 alone = passCost(u"first"_s);
    QVERIFY(alone > 0);
    // Accounts on either side of the one with a due job, each with a post planned a year ahead.
    m_db->transaction([&] {
        for (int i = 0; i < 2000; ++i)
            addPost(u"later-%1"_s.arg(i), kStart.addDays(365), {u"x"_s}, std::nullopt,
                    u"user-%1-%2"_s.arg(i % 2 == 0 ? u"a"_s : u"z"_s).arg(i, 4, 10, QChar(u'0')));
    });
    QCOMPARE(passCost(u"second"_s), alone);
    QCOMPARE(m_db->scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE state = 'pending'"_s)->toInt(), 2000);
}

VESKO_TEST_MAIN(tst_PublishingLoop)
#include "tst_PublishingLoop.moc"
