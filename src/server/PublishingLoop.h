#pragma once
// The cloud publishing loop of one server instance. Each pass first fails the jobs whose lease lapsed while they
// were "processing" (their outcome is unknown: they are never sent again by themselves), then claims the due
// pending jobs in one short transaction (marked "processing" with this instance's lease and committed before any
// request to a platform), publishes each through the publisher it was given while renewing its lease, and commits
// the outcome only while it still holds the lease. A late "published" still replaces an unknown-outcome failure.
// Several instances may share one PostgreSQL database: rows are claimed with FOR UPDATE SKIP LOCKED.
//
// Accounts with due jobs are served in turn, one job each, so that one account's thousands of jobs never hold back
// another's. The next account is found among the due jobs alone, outside any write transaction (accounts whose jobs
// all wait for later cost a claim nothing), and only the claim of its job takes the write lock. Once a network refuses
// a connection's token, that connection's other due jobs fail together with the same French line (each would only meet
// the same refusal), as do those of accounts that are not connected.
//
// The pass's statements run on a connection and thread of their own (DatabaseThread), so that requests answered on
// the Qt thread never wait behind its transactions or the checkpoints its commits pay; the clock is read and the
// publisher called on the loop's own thread.
#include "server/Database.h"
#include "server/DatabaseThread.h"
#include "server/ServerCrypto.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesko {

class PublishingLoop : public QObject {
    Q_OBJECT
public:
    struct Job {
        QString userId;
        QString postId;
        QString platform;
        QString externalId;
        QString displayName; // the connection's
        QString text;
        QString title;
        QJsonArray media;
        QString token;       // the connection's token, opened; empty when the account is not connected
        QString tokenSealed; // as stored when the job was claimed
    };
    struct Outcome {
        bool published = false;
        QString platformPostId;
        QString permalink;
        QString error;             // French, when not published
        bool tokenRefused = false; // the network refused the connection's token: it must be connected again
    };
    using Publisher = std::function<QCoro::Task<Outcome>(Job job)>;
    using Clock = std::function<QDateTime()>;

    static const QString notConnectedText;
    // Unconnected jobs failed in one transaction; the pass lets other writers in between two such batches.
    static constexpr int unconnectedBatch = 8;
    // The next due pending job and its post (values: now in ms, twice), in due order from the "cloud_jobs_claim"
    // index; the claim adds its row locks on PostgreSQL.
    static const QString claimQuery;
    // The same for one account (values: the account, now in ms, twice), from the "cloud_jobs_account" index.
    static const QString accountClaimQuery;

    // `database` and `box` must outlive the loop; the pass opens its own connection from `database`'s settings.
    PublishingLoop(Database &database, const SecretBox &box, Publisher publisher, QString instanceId, Clock clock = {},
                   std::chrono::milliseconds lease = std::chrono::seconds(120), QObject *parent = nullptr);
    // Waits for the work under way on the pass's thread (a run of unconnected batches stops at the next one) and
    // gives back to the queue a job whose claim had not come back yet.
    ~PublishingLoop() override;

    // One pass; the number of jobs whose outcome this instance committed.
    QCoro::Task<int> runOnce();
    // Runs a pass every `interval` from now on, never two at once; a pass that fails is logged and the next one
    // runs as planned.
    void start(std::chrono::milliseconds interval);
    // Fails the processing jobs whose lease lapsed; how many.
    QCoro::Task<int> failLapsedLeases();
    // Fails the lapsed leases, then every due pending job whose account has no stored connection, by batches of
    // `unconnectedBatch` in transactions of their own; how many of the latter.
    QCoro::Task<int> failStaleJobs();

private:
    QCoro::Task<std::optional<Job>> claimDueJob();
    // Claims, publishes and commits the next due job, and fails the other due jobs of a connection whose token was
    // refused; how many outcomes that committed (none when no job was due or the loop went meanwhile).
    QCoro::Task<int> publishNextJob();
    QCoro::Task<int> failRefusedConnection(Job job, QString error);
    void renewLease(const Job &job);
    QCoro::Task<> commitOutcome(Job job, Outcome outcome);
    QCoro::Task<> guardedPass();
    qint64 nowMs() const { return m_clock().toMSecsSinceEpoch(); }

    const SecretBox &m_box;
    Publisher m_publisher;
    QString m_instance;
    Clock m_clock;
    std::chrono::milliseconds m_lease;
    QTimer *m_timer = nullptr;
    bool m_running = false;
    // The account the last claim served: the next claim looks at the accounts after it first.
    QString m_lastAccount;
    // The claim on its way to the pass's thread: the loop's end gives its job back to the queue.
    std::optional<QFuture<std::optional<Job>>> m_claiming;
    // Set when the loop goes: the work under way on the pass's thread stops at its next batch.
    std::shared_ptr<std::atomic_bool> m_stopping = std::make_shared<std::atomic_bool>(false);
    // Declared last: it goes first, running what was handed to it while the rest is still there.
    DatabaseThread m_pass;
};

} // namespace vesko
