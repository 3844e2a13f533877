#include "server/WorkQueue.h"

#include "server/ConnectionWatch.h"

#include <QJsonObject>

#include <QCoroFuture>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

ServerResponse workQueueTooMany(WorkQueue::Kind kind)
{
    QString code;
    QString message;
    switch (kind) {
    case WorkQueue::Kind::password:
        code = u"too_many_password_checks"_s;
        message = u"Trop de mots de passe à vérifier en même temps pour toi : réessaie dans un instant."_s;
        break;
    case WorkQueue::Kind::mail:
        code = u"too_many_mails"_s;
        message = u"Trop d'e-mails demandés en même temps pour toi : réessaie dans un instant."_s;
        break;
    case WorkQueue::Kind::exchange:
        code = u"too_many_exchanges"_s;
        message = u"Trop de demandes en cours pour toi : réessaie dans un instant."_s;
        break;
    }
    return ServerResponse::json(QJsonObject{{u"error"_s, code}, {u"message"_s, message}}, 429)
        .withHeader("Retry-After"_ba, "5"_ba);
}

// Below this, what a holder was served no longer counts and its entry goes at the next sweep.
constexpr double forgottenService = 1.0 / 1024;

} // namespace

WorkQueue::Client WorkQueue::Client::of(const ServerRequest &request, const QString &account)
{
    return Client{ConnectionWatch::addressGroup(request.peer), account, request.life};
}

int WorkQueue::lanes(Kind kind)
{
    switch (kind) {
    case Kind::password:
        return 2; // each hash takes 64 MB and a good part of a second of a core
    case Kind::mail:
        return 4; // a relay that hangs holds each for up to a minute
    case Kind::exchange:
        return 8; // waits on a network, holding no thread
    }
    return 1;
}

WorkQueue::Turn::Grant::~Grant()
{
    if (queue)
        queue->finished(id);
}

WorkQueue::WorkQueue(Limits limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
{
    m_clock.start();
}

WorkQueue::~WorkQueue()
{
    // The handlers still waiting are told the server stopped; nothing calls back into this queue any more.
    for (auto &[id, job] : m_jobs) {
        release(job);
        if (!job.started)
            settle(job, Outcome{false, true, {}});
    }
    m_jobs.clear();
}

int WorkQueue::waiting(Kind kind) const
{
    return int(std::count_if(m_jobs.cbegin(), m_jobs.cend(),
                             [kind](const auto &each) { return each.second.kind == kind && !each.second.started; }));
}

QStringList WorkQueue::holders(const Client &client) const
{
    QStringList keys{u"address:"_s + client.group};
    if (!client.account.isEmpty())
        keys << u"account:"_s + client.account;
    return keys;
}

int WorkQueue::held(const Client &client) const
{
    int most = 0;
    for (const QString &key : holders(client))
        most = std::max(most, m_held.value(key));
    return most;
}

double WorkQueue::servedNow(const QString &holder, qint64 nowMs) const
{
    const auto found = m_served.constFind(holder);
    if (found == m_served.cend())
        return 0;
    const double halfLives = double(nowMs - found->atMs) / double(servedHalfLife.count());
    return found->amount * std::exp2(-halfLives);
}

double WorkQueue::served(const Client &client) const
{
    const qint64 now = m_clock.elapsed();
    double most = 0;
    for (const QString &key : holders(client))
        most = std::max(most, servedNow(key, now));
    return most;
}

double WorkQueue::served(const QString &group) const
{
    return servedNow(u"address:"_s + group, m_clock.elapsed());
}

void WorkQueue::count(const Client &client, int delta)
{
    for (const QString &key : holders(client)) {
        const int held = m_held.value(key) + delta;
        if (held > 0)
            m_held.insert(key, held);
        else
            m_held.remove(key);
    }
}

void WorkQueue::serve(const Client &client)
{
    const qint64 now = m_clock.elapsed();
    for (const QString &key : holders(client))
        m_served.insert(key, Served{servedNow(key, now) + 1, now});
    // Forgotten entries go once the table has doubled since the last sweep: a stranger cycling through address
    // groups leaves no more than what still counts.
    if (m_served.size() > 2 * std::max<qsizetype>(64, m_servedAtLastSweep)) {
        m_served.removeIf([&](const auto &entry) { return servedNow(entry.key(), now) < forgottenService; });
        m_servedAtLastSweep = m_served.size();
    }
}

quint64 WorkQueue::givingBackTo(const Client &newcomer) const
{
    const double newcomerServed = served(newcomer);
    const double newcomerClaim = held(newcomer) + newcomerServed;
    quint64 chosen = 0;
    double strongest = 0;
    for (const auto &[id, job] : m_jobs) {
        if (job.started)
            continue;
        // Never to a client served more: two users behind one address keep their places beside a busier stranger.
        const double jobServed = served(job.client);
        const double claim = held(job.client) + jobServed;
        if (jobServed < newcomerServed || claim <= newcomerClaim)
            continue;
        if (claim > strongest || (claim == strongest && id > chosen)) {
            strongest = claim;
            chosen = id;
        }
    }
    return chosen;
}

QCoro::Task<std::variant<WorkQueue::Turn, ServerResponse>> WorkQueue::turn(Client client, Kind kind, WhenGone whenGone)
{
    QPointer<WorkQueue> self(this);
    QFuture<Outcome> pending = enqueue(std::move(client), kind, whenGone);
    const quint64 id = m_nextId - 1;
    const Outcome outcome = co_await pending;
    if (outcome.stopped || (outcome.granted && !self))
        throw std::runtime_error("the server stopped before a queued wait's turn came");
    if (outcome.refusal)
        co_return *outcome.refusal;
    Turn turn;
    turn.m_grant = std::make_shared<Turn::Grant>();
    turn.m_grant->queue = self;
    turn.m_grant->id = id;
    co_return turn;
}

QFuture<WorkQueue::Outcome> WorkQueue::enqueue(Client client, Kind kind, WhenGone whenGone)
{
    const auto refuse = [&](ServerResponse refusal, bool answered) {
        if (answered)
            serve(client);
        return QtFuture::makeReadyFuture(Outcome{false, false, std::move(refusal)});
    };
    if (client.life && client.life->ended())
        return refuse(ServerResponse::busy(), false);
    if (held(client) >= m_limits.perClient)
        return refuse(workQueueTooMany(kind), true);
    if (int(m_jobs.size()) >= m_limits.total) {
        const quint64 giving = givingBackTo(client);
        if (giving == 0)
            return refuse(ServerResponse::busy(), true);
        drop(giving, ServerResponse::busy());
    }
    const quint64 id = m_nextId++;
    Job job{std::move(client), kind, false, std::make_shared<QPromise<Outcome>>()};
    job.promise->start();
    QFuture<Outcome> pending = job.promise->future();
    count(job.client, 1);
    if (job.client.life) {
        job.client.life->setWaiting(true);
        if (whenGone == WhenGone::drop)
            job.client.life->onEnd([this, id] { drop(id, ServerResponse::busy()); });
        else
            job.client.life->onEnd([this, id] { keepWithoutClient(id); });
    }
    m_jobs.emplace(id, std::move(job));
    startNext();
    return pending;
}

void WorkQueue::release(Job &job)
{
    if (!job.client.life)
        return;
    job.client.life->onEnd({});
    job.client.life->setWaiting(false);
    job.client.life.reset();
}

void WorkQueue::drop(quint64 id, const ServerResponse &refusal)
{
    const auto found = m_jobs.find(id);
    if (found == m_jobs.end() || found->second.started)
        return;
    Job job = std::move(found->second);
    m_jobs.erase(found);
    count(job.client, -1);
    serve(job.client);
    release(job);
    settle(job, Outcome{false, false, refusal});
}

void WorkQueue::keepWithoutClient(quint64 id)
{
    const auto found = m_jobs.find(id);
    if (found != m_jobs.end())
        found->second.client.life.reset();
}

void WorkQueue::startNext()
{
    for (const Kind kind : {Kind::password, Kind::mail, Kind::exchange}) {
        int &running = m_running.at(std::size_t(kind));
        while (running < lanes(kind)) {
            // The waiting work of the client served least; the oldest of equals.
            Job *next = nullptr;
            double least = 0;
            for (auto &[id, job] : m_jobs) {
                if (job.started || job.kind != kind)
                    continue;
                const double jobServed = served(job.client);
                if (!next || jobServed < least) {
                    next = &job;
                    least = jobServed;
                }
            }
            if (!next)
                break;
            next->started = true;
            ++running;
            serve(next->client);
            // Running now: its client going no longer saves the work.
            release(*next);
            settle(*next, Outcome{true, false, {}});
        }
    }
}

void WorkQueue::finished(quint64 id)
{
    const auto found = m_jobs.find(id);
    if (found == m_jobs.end())
        return;
    --m_running.at(std::size_t(found->second.kind));
    count(found->second.client, -1);
    m_jobs.erase(found);
    startNext();
}

void WorkQueue::settle(Job &job, Outcome outcome)
{
    job.promise->addResult(std::move(outcome));
    job.promise->finish();
}

} // namespace vesko
