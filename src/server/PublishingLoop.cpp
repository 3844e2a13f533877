#include "server/PublishingLoop.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace vesko {

const QString PublishingLoop::unknownOutcomeText =
    u"La publication a été interrompue : son résultat est inconnu. Vérifie sur le réseau avant de publier à "
    u"nouveau."_s;
const QString PublishingLoop::notConnectedText =
    u"Ce compte n'est plus connecté au serveur : reconnecte-le dans l'application."_s;

PublishingLoop::PublishingLoop(Database &database, const SecretBox &box, Publisher publisher, QString instanceId,
                               Clock clock, std::chrono::milliseconds lease, QObject *parent)
    : QObject(parent)
    , m_db(database)
    , m_box(box)
    , m_publisher(std::move(publisher))
    , m_instance(std::move(instanceId))
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_lease(lease)
{
}

int PublishingLoop::failLapsedLeases()
{
    int failed = 0;
    m_db.transaction([&] {
        QSqlQuery lapsed = m_db.exec(
            u"UPDATE cloud_jobs SET state = 'failed', error = ?, lease_owner = NULL, "
            u"updated_at = ? WHERE state = 'processing' AND lease_until < ?"_s,
            {unknownOutcomeText, m_clock().toMSecsSinceEpoch(), m_clock().toMSecsSinceEpoch()});
        failed = lapsed.numRowsAffected();
    });
    return failed;
}

QList<PublishingLoop::Job> PublishingLoop::claimDueJobs()
{
    QList<Job> jobs;
    const qint64 now = m_clock().toMSecsSinceEpoch();
    m_db.transaction([&] {
        // The post's row lock is the one a withdrawal takes too: a withdrawn post is never claimed afterwards.
        const QString lock = m_db.isPostgres() ? u" FOR UPDATE OF j, p SKIP LOCKED"_s : QString();
        QSqlQuery due = m_db.exec(u"SELECT j.user_id, j.post_id, j.platform, j.external_id, j.text, p.title, p.media "
                                  u"FROM cloud_jobs j JOIN cloud_posts p ON p.user_id = j.user_id AND p.id = j.post_id "
                                  u"WHERE j.state = 'pending' AND p.scheduled_at <= ? "
                                  u"ORDER BY p.scheduled_at, j.post_id, j.platform LIMIT 20"_s
                                      + lock,
                                  {now});
        while (due.next()) {
            Job job;
            job.userId = due.value(0).toString();
            job.postId = due.value(1).toString();
            job.platform = due.value(2).toString();
            job.externalId = due.value(3).toString();
            job.text = due.value(4).toString();
            job.title = due.value(5).toString();
            job.media = QJsonDocument::fromJson(due.value(6).toString().toUtf8()).array();
            jobs.append(job);
        }
        for (Job &job : jobs) {
            m_db.exec(u"UPDATE cloud_jobs SET state = 'processing', lease_owner = ?, lease_until = ?, updated_at = ? "
                      u"WHERE user_id = ? AND post_id = ? AND platform = ? AND state = 'pending'"_s,
                      {m_instance, now + m_lease.count(), now, job.userId, job.postId, job.platform});
            const std::optional<QVariant> sealed = m_db.scalar(
                u"SELECT token_sealed FROM cloud_connections WHERE user_id = ? AND platform = ? "
                u"AND external_id = ?"_s,
                {job.userId, job.platform, job.externalId});
            if (sealed)
                job.token = QString::fromUtf8(m_box.open(sealed->toString()).value_or(QByteArray()));
        }
    });
    return jobs;
}

void PublishingLoop::renewLease(const Job &job)
{
    const qint64 now = m_clock().toMSecsSinceEpoch();
    m_db.exec(u"UPDATE cloud_jobs SET lease_until = ? WHERE user_id = ? AND post_id = ? AND platform = ? "
              u"AND state = 'processing' AND lease_owner = ?"_s,
              {now + m_lease.count(), job.userId, job.postId, job.platform, m_instance});
}

void PublishingLoop::commitOutcome(const Job &job, const Outcome &outcome)
{
    const qint64 now = m_clock().toMSecsSinceEpoch();
    m_db.transaction([&] {
        if (outcome.published) {
            // Written by the lease's holder, or over the unknown-outcome failure its lapse left.
            m_db.exec(u"UPDATE cloud_jobs SET state = 'published', platform_post_id = ?, permalink = ?, error = NULL, "
                      u"published_at = ?, lease_owner = NULL, updated_at = ? WHERE user_id = ? AND post_id = ? "
                      u"AND platform = ? AND ((state = 'processing' AND lease_owner = ?) "
                      u"OR (state = 'failed' AND error = ?))"_s,
                      {outcome.platformPostId.isEmpty() ? QVariant() : QVariant(outcome.platformPostId),
                       outcome.permalink.isEmpty() ? QVariant() : QVariant(outcome.permalink), now, now, job.userId,
                       job.postId, job.platform, m_instance, unknownOutcomeText});
            return;
        }
        m_db.exec(u"UPDATE cloud_jobs SET state = 'failed', error = ?, lease_owner = NULL, updated_at = ? "
                  u"WHERE user_id = ? AND post_id = ? AND platform = ? AND state = 'processing' AND lease_owner = ?"_s,
                  {outcome.error, now, job.userId, job.postId, job.platform, m_instance});
    });
}

QCoro::Task<int> PublishingLoop::runOnce()
{
    failLapsedLeases();
    const QList<Job> jobs = claimDueJobs();
    int committed = 0;
    for (const Job &job : jobs) {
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
            } catch (const std::exception &error) {
                outcome = Outcome{false, {}, {}, QString::fromUtf8(error.what())};
            }
        }
        commitOutcome(job, outcome);
        ++committed;
    }
    co_return committed;
}

} // namespace vesko
