#include "server/PasswordChecks.h"

#include "server/ConnectionWatch.h"
#include "server/ServerCrypto.h"

#include <QJsonObject>
#include <QtConcurrent>

#include <QCoroFuture>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

ServerResponse passwordChecksTooMany()
{
    return ServerResponse::json(
               QJsonObject{{u"error"_s, u"too_many_password_checks"_s},
                           {u"message"_s, u"Trop de mots de passe à vérifier en même temps pour toi : réessaie "
                                          u"dans un instant."_s}},
               429)
        .withHeader("Retry-After"_ba, "5"_ba);
}

} // namespace

PasswordChecks::Client PasswordChecks::Client::of(const ServerRequest &request, const QString &account)
{
    return Client{ConnectionWatch::addressGroup(request.peer), account, request.life};
}

PasswordChecks::PasswordChecks(bool minimal, Limits limits, QObject *parent)
    : QObject(parent)
    , m_minimal(minimal)
    , m_limits(limits)
{
    m_pool.setMaxThreadCount(workers);
}

PasswordChecks::~PasswordChecks()
{
    // The handlers still waiting are told the server stopped; nothing calls back into this queue any more.
    for (auto &[id, job] : m_jobs) {
        if (job.client.life) {
            job.client.life->onEnd({});
            job.client.life->setWaiting(false);
        }
        settle(job, Result{{}, false, false, true, {}});
    }
    m_jobs.clear();
    m_pool.waitForDone();
}

QStringList PasswordChecks::holders(const Client &client) const
{
    QStringList keys{u"address:"_s + client.group};
    if (!client.account.isEmpty())
        keys << u"account:"_s + client.account;
    return keys;
}

int PasswordChecks::weight(const Client &client) const
{
    int most = 0;
    for (const QString &key : holders(client))
        most = std::max(most, m_held.value(key));
    return most;
}

void PasswordChecks::count(const Client &client, int delta)
{
    for (const QString &key : holders(client)) {
        const int held = m_held.value(key) + delta;
        if (held > 0)
            m_held.insert(key, held);
        else
            m_held.remove(key);
    }
}

quint64 PasswordChecks::heaviestWaiting() const
{
    quint64 chosen = 0;
    int heaviest = 0;
    for (const auto &[id, job] : m_jobs) {
        if (job.started)
            continue;
        const int held = weight(job.client);
        if (held > heaviest || (held == heaviest && id > chosen)) {
            heaviest = held;
            chosen = id;
        }
    }
    return chosen;
}

QFuture<PasswordChecks::Result> PasswordChecks::enqueue(Client client, bool makes, QByteArray password,
                                                        QByteArray stored)
{
    const auto refuse = [](ServerResponse refusal) {
        Result refused;
        refused.refusal = std::move(refusal);
        return QtFuture::makeReadyFuture(refused);
    };
    if (client.life && client.life->ended())
        return refuse(ServerResponse::busy());
    if (weight(client) >= m_limits.perClient)
        return refuse(passwordChecksTooMany());
    if (int(m_jobs.size()) >= m_limits.total) {
        // The heaviest client gives back, when it holds more than this one would with this check.
        const quint64 heaviest = heaviestWaiting();
        if (heaviest == 0 || weight(m_jobs.at(heaviest).client) <= weight(client) + 1)
            return refuse(ServerResponse::busy());
        drop(heaviest, ServerResponse::busy());
    }
    const quint64 id = m_nextId++;
    Job job{std::move(client), makes, std::move(password),
            std::move(stored), false, std::make_shared<QPromise<Result>>()};
    job.promise->start();
    QFuture<Result> pending = job.promise->future();
    count(job.client, 1);
    std::deque<quint64> &queue = m_queues[job.client.group];
    if (queue.empty())
        m_turns.push_back(job.client.group);
    queue.push_back(id);
    if (job.client.life) {
        job.client.life->setWaiting(true);
        job.client.life->onEnd([this, id] { drop(id, ServerResponse::busy()); });
    }
    m_jobs.emplace(id, std::move(job));
    startNext();
    return pending;
}

void PasswordChecks::drop(quint64 id, const ServerResponse &refusal)
{
    const auto found = m_jobs.find(id);
    if (found == m_jobs.end() || found->second.started)
        return;
    Job job = std::move(found->second);
    m_jobs.erase(found);
    const auto queue = m_queues.find(job.client.group);
    if (queue != m_queues.end()) {
        std::erase(queue.value(), id);
        if (queue.value().empty()) {
            m_queues.erase(queue);
            std::erase(m_turns, job.client.group);
        }
    }
    count(job.client, -1);
    if (job.client.life) {
        job.client.life->onEnd({});
        job.client.life->setWaiting(false);
    }
    settle(job, Result{{}, false, false, false, refusal});
}

void PasswordChecks::startNext()
{
    while (m_running < workers && !m_turns.empty()) {
        const QString group = m_turns.front();
        m_turns.pop_front();
        std::deque<quint64> &queue = m_queues[group];
        const quint64 id = queue.front();
        queue.pop_front();
        if (queue.empty())
            m_queues.remove(group);
        else
            m_turns.push_back(group);
        Job &job = m_jobs.at(id);
        job.started = true;
        ++m_running;
        if (job.client.life) {
            // Computed now: its client going no longer saves the work.
            job.client.life->onEnd({});
            job.client.life->setWaiting(false);
        }
        QFuture<Result> work = QtConcurrent::run(&m_pool, [gate = m_gate, makes = job.makes, password = job.password,
                                                           stored = job.stored, minimal = m_minimal] {
            if (gate)
                gate();
            Result result;
            if (makes) {
                result.hash = PasswordHash::make(password, minimal);
                result.failed = result.hash.isEmpty();
            } else {
                result.matches = PasswordHash::matches(stored, password);
            }
            return result;
        });
        work.then(this, [this, id](Result result) { finished(id, std::move(result)); });
    }
}

void PasswordChecks::finished(quint64 id, Result result)
{
    const auto found = m_jobs.find(id);
    if (found == m_jobs.end())
        return;
    Job job = std::move(found->second);
    m_jobs.erase(found);
    --m_running;
    count(job.client, -1);
    settle(job, std::move(result));
    startNext();
}

void PasswordChecks::throwIfStopped(const Result &result)
{
    if (result.stopped)
        throw std::runtime_error("the server stopped before a password check's turn came");
}

void PasswordChecks::settle(Job &job, Result result)
{
    job.promise->addResult(std::move(result));
    job.promise->finish();
}

QCoro::Task<std::variant<QString, ServerResponse>> PasswordChecks::hash(Client client, QString password)
{
    // Nothing of this object is used once the result came: the server may be gone by then.
    QFuture<Result> pending = enqueue(std::move(client), true, password.toUtf8(), {});
    const Result result = co_await pending;
    throwIfStopped(result);
    if (result.failed)
        throw std::runtime_error("password hashing ran out of memory");
    if (result.refusal)
        co_return *result.refusal;
    co_return result.hash;
}

QCoro::Task<std::variant<bool, ServerResponse>> PasswordChecks::verify(Client client, QString hash, QString password)
{
    QFuture<Result> pending = enqueue(std::move(client), false, password.toUtf8(), hash.toLatin1());
    const Result result = co_await pending;
    throwIfStopped(result);
    if (result.refusal)
        co_return *result.refusal;
    co_return result.matches;
}

} // namespace vesko
