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
    return Client{networksOf(request.peer), account, request.life};
}

QStringList WorkQueue::networksOf(const QHostAddress &address)
{
    const QString group = ConnectionWatch::addressGroup(address);
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return {QHostAddress(v4 & 0xFFFF0000U).toString() + u"/16"_s,
                QHostAddress(v4 & 0xFFFFFF00U).toString() + u"/24"_s, group};
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return {group};
    const auto prefix = [&address](int bits) {
        Q_IPV6ADDR raw = address.toIPv6Address();
        std::fill(std::begin(raw.c) + bits / 8, std::end(raw.c), quint8(0));
        return QHostAddress(raw).toString() + u'/' + QString::number(bits);
    };
    return {prefix(48), prefix(56), group};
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

QStringList WorkQueue::claimants(const Client &client)
{
    QStringList keys;
    if (!client.account.isEmpty())
        keys << u"account:"_s + client.account;
    for (const QString &network : client.networks)
        keys << u"net:"_s + network;
    return keys;
}

bool WorkQueue::atBound(const Client &client) const
{
    const bool groupFull = !client.networks.isEmpty()
                           && m_held.value(u"net:"_s + client.networks.constLast()) >= m_limits.perClient;
    return groupFull
           || (!client.account.isEmpty() && m_held.value(u"account:"_s + client.account) >= m_limits.perClient);
}

double WorkQueue::servedNow(const QString &claimant, qint64 nowMs) const
{
    const auto found = m_served.constFind(claimant);
    if (found == m_served.cend())
        return 0;
    const double halfLives = double(nowMs - found->atMs) / double(servedHalfLife.count());
    return found->amount * std::exp2(-halfLives);
}

double WorkQueue::claim(const QString &claimant, qint64 nowMs) const
{
    return m_held.value(claimant) + servedNow(claimant, nowMs);
}

double WorkQueue::served(const QString &group) const
{
    return servedNow(u"net:"_s + group, m_clock.elapsed());
}

void WorkQueue::count(const QStringList &claimants, int delta)
{
    for (const QString &key : claimants) {
        const int held = m_held.value(key) + delta;
        if (held > 0)
            m_held.insert(key, held);
        else
            m_held.remove(key);
    }
}

void WorkQueue::serve(const QStringList &claimants)
{
    const qint64 now = m_clock.elapsed();
    for (const QString &key : claimants)
        m_served.insert(key, Served{servedNow(key, now) + 1, now});
    // Forgotten entries go once the table has doubled since the last sweep: a stranger cycling through address
    // groups leaves no more than what still counts.
    if (m_served.size() > 2 * std::max<qsizetype>(64, m_servedAtLastSweep)) {
        m_served.removeIf([&](const auto &entry) { return servedNow(entry.key(), now) < forgottenService; });
        m_servedAtLastSweep = m_served.size();
    }
}

quint64 WorkQueue::givingBackTo(const QStringList &newcomer) const
{
    const qint64 now = m_clock.elapsed();
    Waiting within;
    for (const auto &[id, job] : m_jobs) {
        if (!job.started)
            within.emplace_back(id, &job);
    }
    // Level by level, among the waiting work that shares the newcomer's wider claimants: another claimant that claims
    // more gives back. One served more than the newcomer's does only when it would still claim more once the place is
    // taken: two users behind one address keep their places beside a busier stranger, and a stranger holding the
    // queue still gives back to a user served more than it a moment ago.
    for (qsizetype level = 0; level < newcomer.size() && !within.empty(); ++level) {
        const QString &own = newcomer.at(level);
        const double ownServed = servedNow(own, now);
        const double ownClaim = claim(own, now);
        QString heaviest;
        double most = 0;
        for (const auto &[id, job] : within) {
            const QString &theirs = job->claimants.value(level);
            if (theirs == own)
                continue;
            const double theirClaim = claim(theirs, now);
            const bool outweighs = theirClaim > ownClaim
                                   && (servedNow(theirs, now) >= ownServed || theirClaim > ownClaim + 1);
            if (outweighs && theirClaim > most) {
                heaviest = theirs;
                most = theirClaim;
            }
        }
        const QString &keep = heaviest.isEmpty() ? own : heaviest;
        std::erase_if(within, [&](const auto &each) { return each.second->claimants.value(level) != keep; });
        if (!heaviest.isEmpty())
            return heaviestWork(std::move(within), level + 1, now);
    }
    return 0; // only the newcomer's own address group, or account, could give back
}

quint64 WorkQueue::heaviestWork(Waiting waiting, qsizetype level, qint64 nowMs) const
{
    for (; !waiting.empty(); ++level) {
        // Oldest first: of equal claimants, the one waiting longest.
        QString heaviest;
        double most = -1;
        for (const auto &[id, job] : waiting) {
            if (level >= job->claimants.size())
                return waiting.front().first;
            const double each = claim(job->claimants.value(level), nowMs);
            if (each > most) {
                heaviest = job->claimants.value(level);
                most = each;
            }
        }
        std::erase_if(waiting, [&](const auto &each) { return each.second->claimants.value(level) != heaviest; });
    }
    return 0;
}

bool WorkQueue::servedLess(const Job &a, const Job &b, qint64 nowMs) const
{
    const qsizetype levels = std::min(a.claimants.size(), b.claimants.size());
    for (qsizetype level = 0; level < levels; ++level) {
        const QString &ours = a.claimants.at(level);
        const QString &theirs = b.claimants.at(level);
        if (ours == theirs)
            continue;
        const double ourServed = servedNow(ours, nowMs);
        const double theirServed = servedNow(theirs, nowMs);
        if (ourServed != theirServed)
            return ourServed < theirServed;
    }
    return false;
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
    // A refusal is no service: a user refused a moment ago claims no more for it beside a stranger's fresh groups.
    const auto refuse = [](ServerResponse refusal) {
        return QtFuture::makeReadyFuture(Outcome{false, false, std::move(refusal)});
    };
    if (client.life && client.life->ended())
        return refuse(ServerResponse::busy());
    if (atBound(client))
        return refuse(workQueueTooMany(kind));
    QStringList keys = claimants(client);
    if (int(m_jobs.size()) >= m_limits.total) {
        const quint64 giving = givingBackTo(keys);
        if (giving == 0)
            return refuse(ServerResponse::busy());
        drop(giving, ServerResponse::busy());
    }
    const quint64 id = m_nextId++;
    Job job{std::move(client), std::move(keys), kind, false, std::make_shared<QPromise<Outcome>>()};
    job.promise->start();
    QFuture<Outcome> pending = job.promise->future();
    count(job.claimants, 1);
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
    count(job.claimants, -1);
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
            // The waiting work of the claimants served least; the oldest of equals.
            const qint64 now = m_clock.elapsed();
            Job *next = nullptr;
            for (auto &[id, job] : m_jobs) {
                if (!job.started && job.kind == kind && (!next || servedLess(job, *next, now)))
                    next = &job;
            }
            if (!next)
                break;
            next->started = true;
            ++running;
            serve(next->claimants);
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
    count(found->second.claimants, -1);
    m_jobs.erase(found);
    startNext();
}

void WorkQueue::settle(Job &job, Outcome outcome)
{
    job.promise->addResult(std::move(outcome));
    job.promise->finish();
}

} // namespace vesko
