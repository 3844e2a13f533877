#include "server/PublishingLoop.h"

#include "publishing/platforms/PublicationText.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace vesko {

Q_LOGGING_CATEGORY(lcServerPublishing, "vesko.server.publishing")

// The job's copy of its post's date walks the index in due order; the post's own date keeps a job whose copy was
// not brought up to date from going out early (such a copy only costs the walk a row).
const QString PublishingLoop::claimQuery =
    u"SELECT j.user_id, j.post_id, j.platform, j.external_id, j.text, p.title, p.media "
    u"FROM cloud_jobs j JOIN cloud_posts p ON p.user_id = j.user_id AND p.id = j.post_id "
    u"WHERE j.state = 'pending' AND j.scheduled_at <= ? AND p.scheduled_at <= ? "
    u"ORDER BY j.scheduled_at, j.post_id, j.platform LIMIT 1"_s;

const QString PublishingLoop::accountClaimQuery =
    u"SELECT j.user_id, j.post_id, j.platform, j.external_id, j.text, p.title, p.media "
    u"FROM cloud_jobs j JOIN cloud_posts p ON p.user_id = j.user_id AND p.id = j.post_id "
    u"WHERE j.state = 'pending' AND j.user_id = ? AND j.scheduled_at <= ? AND p.scheduled_at <= ? "
    u"ORDER BY j.scheduled_at, j.post_id, j.platform LIMIT 1"_s;

const QString PublishingLoop::notConnectedText =
    u"Ce compte n'est plus connecté au serveur : reconnecte-le dans l'application."_s;

namespace {

const QString publishingFailProcessing =
    u"UPDATE cloud_jobs SET state = 'failed', error = ?, lease_owner = NULL, updated_at = ? "_s;

int publishingFailLapsed(Database &db, qint64 now)
{
    int failed = 0;
    db.transaction([&] {
        failed = db.run(publishingFailProcessing + u"WHERE state = 'processing' AND lease_until < ?"_s,
                        {publication::unknownOutcomeText(), now, now});
    });
    return failed;
}

// Due pending jobs to fail together with one French line: those matching `condition` (on "j", the job).
struct DueFailure {
    QString condition;
    QVariantList values;
    QString error;
};

DueFailure publishingUnconnected()
{
    return DueFailure{u"NOT EXISTS (SELECT 1 FROM cloud_connections c WHERE c.user_id = j.user_id "
                      u"AND c.platform = j.platform AND c.external_id = j.external_id)"_s,
                      {},
                      PublishingLoop::notConnectedText};
}

// The connection's due jobs while it still holds the token that was refused (a new one may work).
DueFailure publishingRefused(const PublishingLoop::Job &job, const QString &error)
{
    return DueFailure{u"j.user_id = ? AND j.platform = ? AND j.external_id = ? AND EXISTS (SELECT 1 FROM "
                      u"cloud_connections c WHERE c.user_id = j.user_id AND c.platform = j.platform "
                      u"AND c.external_id = j.external_id AND c.token_sealed = ?)"_s,
                      {job.userId, job.platform, job.externalId, job.tokenSealed},
                      error};
}

int publishingFailDue(Database &db, qint64 now, int limit, const DueFailure &failure)
{
    int failed = 0;
    db.transaction([&] {
        const QString lock = db.isPostgres() ? u" FOR UPDATE OF j SKIP LOCKED"_s : QString();
        QSqlQuery due = db.exec(u"SELECT j.user_id, j.post_id, j.platform FROM cloud_jobs j "
                                u"WHERE j.state = 'pending' AND j.scheduled_at <= ? "
                                u"AND EXISTS (SELECT 1 FROM cloud_posts p WHERE p.user_id = j.user_id "
                                u"AND p.id = j.post_id AND p.scheduled_at <= ?) AND "_s
                                    + failure.condition + u" LIMIT ?"_s + lock,
                                QVariantList{now, now} + failure.values + QVariantList{limit});
        QList<QVariantList> keys;
        while (due.next())
            keys.append({due.value(0), due.value(1), due.value(2)});
        due.finish();
        // Each by its key: one statement over all of them would walk every due job again.
        for (const QVariantList &key : std::as_const(keys))
            failed += db.run(u"UPDATE cloud_jobs SET state = 'failed', error = ?, lease_owner = NULL, updated_at = ? "
                             u"WHERE user_id = ? AND post_id = ? AND platform = ? AND state = 'pending'"_s,
                             {failure.error, now, key[0], key[1], key[2]});
    });
    return failed;
}

// Fails the due jobs `failure` names, a batch at a time, until none is left or `stopping` is set. Other writers
// (requests, other instances) get the database between two batches: the pass holds its write lock at most a third
// of the time while it has such jobs to fail (an account can push thousands of them).
int publishingFailAllDue(Database &db, qint64 now, const DueFailure &failure, const std::atomic_bool &stopping)
{
    int failed = 0;
    for (;;) {
        QElapsedTimer batch;
        batch.start();
        const int done = publishingFailDue(db, now, PublishingLoop::unconnectedBatch, failure);
        failed += done;
        if (done < PublishingLoop::unconnectedBatch || stopping)
            return failed;
        QThread::usleep(std::max<qint64>(1000, 2 * batch.nsecsElapsed() / 1000));
    }
}

// The first account after `after` (by id, then from the first account again, `after` itself last) with a due job,
// found among the due jobs alone: accounts whose jobs all wait for later cost the search nothing. The account is
// compared as an expression, so that no plan walks the pending jobs in account order (every pending job of the
// accounts after `after`, due or not) where the due jobs' range, in the "cloud_jobs_due_accounts" index, is shorter.
std::optional<QString> publishingNextDueAccount(Database &db, const QString &after, qint64 now)
{
    const QString next = u"SELECT MIN(j.user_id || '') FROM cloud_jobs j WHERE j.state = 'pending' "
                         u"AND j.scheduled_at <= ? AND j.user_id || '' > ? AND EXISTS (SELECT 1 FROM cloud_posts p "
                         u"WHERE p.user_id = j.user_id AND p.id = j.post_id AND p.scheduled_at <= ?)"_s;
    for (const QString &from : {after, QString()}) {
        const std::optional<QVariant> account = db.scalar(next, {now, from, now});
        if (account && !account->isNull() && !account->toString().isEmpty())
            return account->toString();
        if (from.isEmpty())
            break;
    }
    return std::nullopt;
}

// Claims the account's next due job in one short transaction (on PostgreSQL, skipping rows another instance holds);
// nothing when it has none left to claim.
std::optional<PublishingLoop::Job> publishingClaimFor(Database &db, const SecretBox &box, const QString &instance,
                                                      const QString &account, qint64 now, qint64 leaseUntil)
{
    std::optional<PublishingLoop::Job> claimed;
    db.transaction([&] {
        // The post's row lock is the one a withdrawal takes too: a withdrawn post is never claimed afterwards.
        const QString lock = db.isPostgres() ? u" FOR UPDATE OF j, p SKIP LOCKED"_s : QString();
        QSqlQuery due = db.exec(PublishingLoop::accountClaimQuery + lock, {account, now, now});
        if (!due.next())
            return;
        PublishingLoop::Job job;
        job.userId = due.value(0).toString();
        job.postId = due.value(1).toString();
        job.platform = due.value(2).toString();
        job.externalId = due.value(3).toString();
        job.text = due.value(4).toString();
        job.title = due.value(5).toString();
        job.media = QJsonDocument::fromJson(due.value(6).toString().toUtf8()).array();
        due.finish();
        db.run(u"UPDATE cloud_jobs SET state = 'processing', lease_owner = ?, lease_until = ?, updated_at = ? "
               u"WHERE user_id = ? AND post_id = ? AND platform = ? AND state = 'pending'"_s,
               {instance, leaseUntil, now, job.userId, job.postId, job.platform});
        if (const std::optional<QVariantList> connection = db.row(
                u"SELECT token_sealed, display_name FROM cloud_connections "
                u"WHERE user_id = ? AND platform = ? AND external_id = ?"_s,
                {job.userId, job.platform, job.externalId})) {
            job.tokenSealed = connection->at(0).toString();
            job.token = QString::fromUtf8(box.open(job.tokenSealed).value_or(QByteArray()));
            job.displayName = connection->at(1).toString();
        }
        claimed = std::move(job);
    });
    return claimed;
}

// The next account's due job, claimed. The search runs outside any write transaction; only the claim of what it
// found takes the write lock, and an account whose due jobs another instance took meanwhile passes its turn on.
std::optional<PublishingLoop::Job> publishingClaim(Database &db, const SecretBox &box, const QString &instance,
                                                   qint64 now, qint64 leaseUntil, const QString &lastAccount)
{
    // Nothing due, the common case, is seen in one step of the due index.
    QSqlQuery any = db.exec(PublishingLoop::claimQuery, {now, now});
    const bool anyDue = any.next();
    any.finish();
    if (!anyDue)
        return std::nullopt;
    QSet<QString> passed;
    QString after = lastAccount;
    while (const std::optional<QString> account = publishingNextDueAccount(db, after, now)) {
        if (passed.contains(*account))
            break;
        if (std::optional<PublishingLoop::Job> claimed = publishingClaimFor(db, box, instance, *account, now,
                                                                            leaseUntil))
            return claimed;
        passed.insert(*account);
        after = *account;
    }
    return std::nullopt;
}

// Gives a job claimed by `instance` but never handed to its publisher back to the queue.
void publishingUnclaim(Database &db, const PublishingLoop::Job &job, const QString &instance)
{
    db.run(u"UPDATE cloud_jobs SET state = 'pending', lease_owner = NULL, lease_until = NULL WHERE user_id = ? "
           u"AND post_id = ? AND platform = ? AND state = 'processing' AND lease_owner = ?"_s,
           {job.userId, job.postId, job.platform, instance});
}

void publishingCommit(Database &db, const PublishingLoop::Job &job, const PublishingLoop::Outcome &outcome,
                      const QString &instance, qint64 now)
{
    db.transaction([&] {
        if (outcome.published) {
            // Written by the lease's holder, or over the unknown-outcome failure its lapse left.
            db.run(u"UPDATE cloud_jobs SET state = 'published', platform_post_id = ?, permalink = ?, error = NULL, "
                   u"published_at = ?, lease_owner = NULL, updated_at = ? WHERE user_id = ? AND post_id = ? "
                   u"AND platform = ? AND ((state = 'processing' AND lease_owner = ?) "
                   u"OR (state = 'failed' AND error = ?))"_s,
                   {outcome.platformPostId.isEmpty() ? QVariant() : QVariant(outcome.platformPostId),
                    outcome.permalink.isEmpty() ? QVariant() : QVariant(outcome.permalink), now, now, job.userId,
                    job.postId, job.platform, instance, publication::unknownOutcomeText()});
            return;
        }
        db.run(
            publishingFailProcessing
                + u"WHERE user_id = ? AND post_id = ? AND platform = ? AND state = 'processing' AND lease_owner = ?"_s,
            {outcome.error, now, job.userId, job.postId, job.platform, instance});
    });
}

} // namespace

PublishingLoop::PublishingLoop(Database &database, const SecretBox &box, Publisher publisher, QString instanceId,
                               Clock clock, std::chrono::milliseconds lease, QObject *parent)
    : QObject(parent)
    , m_box(box)
    , m_publisher(std::move(publisher))
    , m_instance(std::move(instanceId))
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_lease(lease)
    , m_pass(database)
{
    // The pass is background work: when the processors are busy, the requests' threads go first.
    m_pass.run([](Database &) {
#ifdef Q_OS_LINUX
        setpriority(PRIO_PROCESS, id_t(gettid()), 10);
#endif
    });
}

PublishingLoop::~PublishingLoop()
{
    *m_stopping = true;
    // The claim ran before this (the thread takes work in order); its job never reached the publisher.
    if (m_claiming)
        m_pass.run([claim = *m_claiming, instance = m_instance](Database &db) {
            if (const std::optional<Job> job = claim.result())
                publishingUnclaim(db, *job, instance);
        });
}

// The work handed to the pass's thread is made in a statement of its own, never inside a co_await expression:
// GCC 12 destroys such temporaries of a coroutine twice.
QCoro::Task<int> PublishingLoop::failLapsedLeases()
{
    const qint64 now = nowMs();
    const QFuture<int> failed = m_pass.run([now](Database &db) { return publishingFailLapsed(db, now); });
    co_return co_await failed;
}

QCoro::Task<int> PublishingLoop::failStaleJobs()
{
    const qint64 now = nowMs();
    const QFuture<int> failed = m_pass.run([now, stopping = m_stopping](Database &db) {
        publishingFailLapsed(db, now);
        return publishingFailAllDue(db, now, publishingUnconnected(), *stopping);
    });
    co_return co_await failed;
}

QCoro::Task<std::optional<PublishingLoop::Job>> PublishingLoop::claimDueJob()
{
    QPointer<PublishingLoop> self(this);
    const qint64 now = nowMs();
    const QFuture<std::optional<Job>> claim = m_pass.run(
        [box = &m_box, instance = m_instance, now, until = now + m_lease.count(), last = m_lastAccount](Database &db) {
            return publishingClaim(db, *box, instance, now, until, last);
        });
    m_claiming = claim;
    std::optional<Job> claimed = co_await claim;
    if (self) {
        m_claiming.reset();
        if (claimed)
            m_lastAccount = claimed->userId;
    }
    co_return claimed;
}

void PublishingLoop::renewLease(const Job &job)
{
    m_pass.run([job, instance = m_instance, until = nowMs() + m_lease.count()](Database &db) {
        try {
            db.run(u"UPDATE cloud_jobs SET lease_until = ? WHERE user_id = ? AND post_id = ? AND platform = ? "
                   u"AND state = 'processing' AND lease_owner = ?"_s,
                   {until, job.userId, job.postId, job.platform, instance});
        } catch (const std::exception &error) {
            // The next renewal tries again; the lease is a third of its length ahead still.
            qCWarning(lcServerPublishing) << "a lease could not be renewed:" << error.what();
        }
    });
}

QCoro::Task<> PublishingLoop::commitOutcome(Job job, Outcome outcome)
{
    const QFuture<void> committed = m_pass.run([job, outcome, instance = m_instance, now = nowMs()](Database &db) {
        publishingCommit(db, job, outcome, instance, now);
    });
    co_await committed;
}

QCoro::Task<int> PublishingLoop::runOnce()
{
    QPointer<PublishingLoop> self(this);
    // Jobs of accounts that are not connected fail together: they would each cost a claim and a commit.
    int committed = co_await failStaleJobs();
    if (!self)
        co_return committed;
    // One job is claimed at a time, so that a stop or a crash leaves at most the one in flight with an unknown
    // outcome, never jobs that were claimed but not sent.
    for (;;) {
        const int done = co_await publishNextJob();
        if (!self || done == 0)
            co_return committed + done;
        committed += done;
        // Requests, Telegram polls and lease renewals get their turn between two jobs, even when the publisher
        // answered without waiting.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self)
            co_return committed;
    }
}

QCoro::Task<int> PublishingLoop::publishNextJob()
{
    QPointer<PublishingLoop> self(this);
    std::optional<Job> claimed = co_await claimDueJob();
    if (!self || !claimed)
        co_return 0;
    const Job job = std::move(*claimed);
    Outcome outcome;
    if (job.token.isEmpty()) {
        outcome.error = notConnectedText;
    } else {
        // The lease is renewed while the platform's requests run (chunked video uploads last minutes).
        QTimer renewal;
        renewal.setInterval(std::max<qint64>(1, m_lease.count() / 3));
        connect(&renewal, &QTimer::timeout, this, [this, job] { renewLease(job); });
        renewal.start();
        try {
            outcome = co_await m_publisher(job);
        } catch (...) {
            outcome = Outcome{false, {}, {}, publication::errorText(std::current_exception())};
        }
    }
    if (!self)
        co_return 0; // stopping: the lease lapses and the outcome reads unknown
    co_await commitOutcome(job, outcome);
    if (!self || !outcome.tokenRefused)
        co_return 1;
    const int alike = co_await failRefusedConnection(job, outcome.error);
    co_return 1 + alike;
}

QCoro::Task<int> PublishingLoop::failRefusedConnection(Job job, QString error)
{
    const QFuture<int> failed = m_pass.run(
        [failure = publishingRefused(job, error), now = nowMs(), stopping = m_stopping](Database &db) {
            return publishingFailAllDue(db, now, failure, *stopping);
        });
    co_return co_await failed;
}

void PublishingLoop::start(std::chrono::milliseconds interval)
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, [this] {
            if (m_running)
                return;
            m_running = true;
            // The callback runs only while the loop exists.
            QCoro::connect(guardedPass(), this, [this] { m_running = false; });
        });
    }
    m_timer->start(interval);
}

QCoro::Task<> PublishingLoop::guardedPass()
{
    try {
        co_await runOnce();
    } catch (const std::exception &error) {
        qCWarning(lcServerPublishing) << "a publishing pass failed:" << error.what();
    }
}

} // namespace vesko
