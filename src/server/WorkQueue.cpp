#include "server/WorkQueue.h"

#include "server/ConnectionWatch.h"

#include <QJsonObject>

#include <QCoroFuture>

#include <limits>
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

int WorkQueue::held(const QString &group) const
{
    return heldBy(u"net:"_s + group);
}

QStringList WorkQueue::pathOf(const Client &client)
{
    QStringList path;
    for (const QString &network : client.networks)
        path << u"net:"_s + network;
    // An account counts only inside the address group it asks from: a stranger's accounts are so many names within
    // its own address, never claimants beside a network.
    const QString group = client.networks.isEmpty() ? QString() : client.networks.constLast();
    path << (client.account.isEmpty() ? u"anonymous@"_s : u"account:"_s + client.account + u'@') + group;
    return path;
}

bool WorkQueue::atBound(const Client &client) const
{
    const bool groupFull = !client.networks.isEmpty()
                           && heldBy(u"net:"_s + client.networks.constLast()) >= m_limits.perClient;
    return groupFull || (!client.account.isEmpty() && m_accounts.value(client.account) >= m_limits.perClient);
}

int WorkQueue::heldBy(const QString &claimant) const
{
    const auto found = m_claimants.find(claimant);
    return found == m_claimants.end() ? 0 : found->second.held;
}

void WorkQueue::advance(Claimant &claimant) const
{
    for (const QString &child : std::as_const(claimant.active))
        claimant.clock = std::max(claimant.clock, m_claimants.at(child).tag);
}

void WorkQueue::count(const Job &job, int delta)
{
    const QString &account = job.client.account;
    if (!account.isEmpty()) {
        const int places = m_accounts.value(account) + delta;
        if (places > 0)
            m_accounts.insert(account, places);
        else
            m_accounts.remove(account);
    }
    if (delta > 0) {
        QString parentKey; // the root
        for (const QString &key : job.path) {
            const auto [found, isNew] = m_claimants.try_emplace(key);
            if (isNew) {
                found->second.parent = parentKey;
                m_claimants[parentKey].children.insert(key);
            }
            ++found->second.held;
            parentKey = key;
        }
        return;
    }
    const qint64 now = m_clock.elapsed();
    for (qsizetype level = job.path.size() - 1; level >= 0; --level) {
        const QString &key = job.path.at(level);
        const auto found = m_claimants.find(key);
        if (found == m_claimants.end() || --found->second.held > 0)
            continue;
        found->second.idleMs = now;
        // No further ahead than its siblings: it would come back where they stand anyway.
        Claimant &parent = m_claimants.at(found->second.parent);
        advance(parent);
        if (found->second.tag <= parent.clock)
            forget(key);
    }
    if (m_claimants.size() > 2 * std::max<std::size_t>(64, m_claimantsAtLastSweep))
        sweep(now);
}

void WorkQueue::queue(Job &job, int delta)
{
    if (job.queued == (delta > 0))
        return;
    job.queued = delta > 0;
    QString parentKey; // the root
    for (const QString &key : job.path) {
        Claimant &claimant = m_claimants.at(key);
        Claimant &parent = m_claimants.at(parentKey);
        if (delta > 0 && claimant.waiting++ == 0) {
            // Where its siblings stand, or still ahead of them if it was: a new name buys no turn, and fresh names
            // coming all the time never leave a claimant behind them.
            advance(parent);
            claimant.tag = std::max(claimant.tag, parent.clock);
            parent.active.insert(key);
        } else if (delta < 0 && --claimant.waiting == 0) {
            parent.active.remove(key);
        }
        parentKey = key;
    }
}

void WorkQueue::serve(const QStringList &path)
{
    QString parentKey; // the root
    for (const QString &key : path) {
        Claimant &claimant = m_claimants.at(key);
        Claimant &parent = m_claimants.at(parentKey);
        // The parent's clock stands at least where the turn it just gave started.
        parent.clock = std::max(parent.clock, claimant.tag++);
        parentKey = key;
    }
}

void WorkQueue::forget(const QString &key)
{
    const auto found = m_claimants.find(key);
    if (found == m_claimants.end() || key.isEmpty())
        return;
    const QSet<QString> children = found->second.children;
    for (const QString &child : children)
        forget(child);
    const auto parent = m_claimants.find(found->second.parent);
    if (parent != m_claimants.end()) {
        parent->second.children.remove(key);
        parent->second.active.remove(key);
    }
    m_claimants.erase(found);
}

void WorkQueue::sweep(qint64 nowMs)
{
    // Once the tree has doubled since the last sweep: a stranger cycling through names leaves no more than what
    // still counts.
    const qint64 remembered = std::chrono::milliseconds(idleRemembered).count();
    QStringList gone;
    for (auto &[key, claimant] : m_claimants) {
        if (key.isEmpty() || claimant.held > 0)
            continue;
        const auto parent = m_claimants.find(claimant.parent);
        if (parent == m_claimants.end()) {
            gone << key;
            continue;
        }
        advance(parent->second);
        if (claimant.tag <= parent->second.clock || nowMs - claimant.idleMs >= remembered)
            gone << key;
    }
    for (const QString &key : std::as_const(gone))
        forget(key);
    m_claimantsAtLastSweep = m_claimants.size();
}

quint64 WorkQueue::givingBackTo(const QStringList &path) const
{
    Waiting within;
    for (const auto &[id, job] : m_jobs) {
        if (!job.started)
            within.emplace_back(id, &job);
    }
    // Level by level, among the waiting work that shares the newcomer's wider claimants: the first other claimant
    // holding more places than the newcomer's own gives one back, the oldest waiting of equals. What each was served
    // plays no part: a user just served keeps its place beside a stranger's fresh names, and those names, holding as
    // little as the user, take nothing from it.
    for (qsizetype level = 0; level < path.size() && !within.empty(); ++level) {
        const QString &own = path.at(level);
        int most = heldBy(own);
        QString heaviest;
        for (const auto &[id, job] : within) {
            const QString theirs = job->path.value(level);
            if (theirs == own)
                continue;
            const int places = heldBy(theirs);
            if (places > most) {
                heaviest = theirs;
                most = places;
            }
        }
        const QString keep = heaviest.isEmpty() ? own : heaviest;
        std::erase_if(within, [&](const auto &each) { return each.second->path.value(level) != keep; });
        if (!heaviest.isEmpty())
            return heaviestWork(std::move(within), level + 1);
    }
    return 0; // only the newcomer's own claimants could give back
}

quint64 WorkQueue::heaviestWork(Waiting waiting, qsizetype level) const
{
    for (; !waiting.empty(); ++level) {
        // Oldest first: of equal claimants, the one waiting longest.
        QString heaviest;
        int most = -1;
        for (const auto &[id, job] : waiting) {
            if (level >= job->path.size())
                return waiting.front().first;
            const int places = heldBy(job->path.value(level));
            if (places > most) {
                heaviest = job->path.value(level);
                most = places;
            }
        }
        std::erase_if(waiting, [&](const auto &each) { return each.second->path.value(level) != heaviest; });
    }
    return 0;
}

WorkQueue::Job *WorkQueue::next(Kind kind)
{
    std::vector<Job *> candidates;
    for (auto &[id, job] : m_jobs) {
        if (!job.started && job.kind == kind)
            candidates.push_back(&job);
    }
    // Level by level, the child furthest behind its siblings; the oldest work of equals.
    for (qsizetype level = 0; candidates.size() > 1 && level < candidates.front()->path.size(); ++level) {
        QString behind;
        qint64 least = std::numeric_limits<qint64>::max();
        for (const Job *job : candidates) {
            const QString key = job->path.value(level);
            const auto found = m_claimants.find(key);
            const qint64 tag = found == m_claimants.end() ? 0 : found->second.tag;
            if (tag < least) {
                behind = key;
                least = tag;
            }
        }
        std::erase_if(candidates, [&](const Job *job) { return job->path.value(level) != behind; });
    }
    return candidates.empty() ? nullptr : candidates.front();
}

QCoro::Task<std::variant<WorkQueue::Turn, ServerResponse>> WorkQueue::turn(Client client, Kind kind, WhenGone whenGone,
                                                                           Turn held)
{
    QPointer<WorkQueue> self(this);
    std::pair<quint64, QFuture<Outcome>> pending = enqueue(std::move(client), kind, whenGone, std::move(held));
    const quint64 id = pending.first;
    const Outcome outcome = co_await pending.second;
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

quint64 WorkQueue::takeBack(Turn &held)
{
    if (!held.m_grant || held.m_grant->queue != this)
        return 0;
    // The grant no longer ends the work when it goes: the request's next piece of work holds its place now.
    const auto found = m_jobs.find(std::exchange(held.m_grant->id, 0));
    return found != m_jobs.end() && found->second.started ? found->first : 0;
}

std::pair<quint64, QFuture<WorkQueue::Outcome>> WorkQueue::enqueue(Client client, Kind kind, WhenGone whenGone,
                                                                   Turn held)
{
    // A refusal is no service: a user refused a moment ago claims no more for it beside a stranger's fresh names.
    const auto refuse = [](ServerResponse refusal) {
        return std::pair{quint64(0), QtFuture::makeReadyFuture(Outcome{false, false, std::move(refusal)})};
    };
    if (client.life && client.life->ended())
        return refuse(ServerResponse::busy());
    const auto promised = [&](quint64 id, Job &job) {
        job.promise = std::make_shared<QPromise<Outcome>>();
        job.promise->start();
        QFuture<Outcome> pending = job.promise->future();
        watch(id, job, whenGone);
        startNext();
        return std::pair{id, pending};
    };
    if (const quint64 kept = takeBack(held)) {
        Job &job = m_jobs.at(kept);
        if (job.kind == kind) { // the lane its previous piece leaves is its own
            serve(job.path);
            return std::pair{kept, QtFuture::makeReadyFuture(Outcome{true, false, {}})};
        }
        // Another kind's lane: it waits for one in the order of its first piece, its place kept.
        --m_running.at(std::size_t(job.kind));
        job.started = false;
        job.kind = kind;
        job.client.life = std::move(client.life);
        queue(job, 1);
        return promised(kept, job);
    }
    if (atBound(client))
        return refuse(workQueueTooMany(kind));
    QStringList path = pathOf(client);
    if (int(m_jobs.size()) >= m_limits.total) {
        const quint64 giving = givingBackTo(path);
        if (giving == 0)
            return refuse(ServerResponse::busy());
        drop(giving, ServerResponse::busy());
    }
    const quint64 id = m_nextId++;
    Job &job = m_jobs.emplace(id, Job{std::move(client), std::move(path), kind}).first->second;
    count(job, 1);
    queue(job, 1);
    return promised(id, job);
}

void WorkQueue::watch(quint64 id, Job &job, WhenGone whenGone)
{
    if (!job.client.life)
        return;
    job.client.life->setWaiting(true);
    if (whenGone == WhenGone::drop)
        job.client.life->onEnd([this, id] { drop(id, ServerResponse::busy()); });
    else
        job.client.life->onEnd([this, id] { keepWithoutClient(id); });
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
    queue(job, -1);
    count(job, -1);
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
            Job *job = next(kind);
            if (!job)
                break;
            job->started = true;
            ++running;
            queue(*job, -1);
            serve(job->path);
            // Running now: its client going no longer saves the work.
            release(*job);
            settle(*job, Outcome{true, false, {}});
        }
    }
}

void WorkQueue::finished(quint64 id)
{
    const auto found = m_jobs.find(id);
    if (found == m_jobs.end())
        return;
    --m_running.at(std::size_t(found->second.kind));
    Job job = std::move(found->second);
    m_jobs.erase(found);
    count(job, -1);
    startNext();
}

void WorkQueue::settle(Job &job, Outcome outcome)
{
    job.promise->addResult(std::move(outcome));
    job.promise->finish();
}

} // namespace vesko
