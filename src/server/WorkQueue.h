#pragma once
// The waits a request causes outside the event loop and the database, in one bounded queue per server: password
// hashes and checks, e-mails handed to the relay, and exchanges with the networks and the AI providers. Each kind runs
// a few at once (its lanes), the others wait their turn.
//
// Who asks is a path of nested claimants, by where the request comes from: the widest network of its address (for
// IPv4 the /16, for IPv6 the /48), the narrower one (the /24, the /56), the address group (the address, or the /64 a
// single host is usually given), and, inside that address group only, the account the request proved with its bearer
// (or none). A name anyone makes for free, an address of a network already seen, an account, weighs nothing beyond
// its place in that tree: a stranger's accounts and addresses stay within the networks it comes from.
//
// Turns are shared by start-time fair queueing, level by level: each claimant counts the turns it was given, and a
// freed lane goes, at every level, to the child furthest behind its siblings (the oldest work of equals). A claimant
// with no work waiting, never seen or back from idle, starts where its siblings stand (level with the furthest of
// those waiting, and with the turn last given among them), never behind them: a new name buys no turn, and names made
// without end never leave a claimant waiting behind them. A refusal is no service. A request whose work takes a second
// turn (a password change, a sign-up's confirmation mail) keeps its place for it instead of queuing again (turn() with
// the turn it holds): it is not bounded or refused as it comes, and runs at once in the lane its first turn leaves
// (or, for another kind of work, waits in the order of its first turn, as any waiting work may give its place back).
//
// One address group and one account hold at most `perClient` places, and the queue `total` in all: past its own bound
// a client is refused at once (429). With the queue full, the newcomer is compared level by level with the waiting
// work: at the first level where another claimant holds more places than the newcomer's own, that claimant gives one
// back, its heaviest narrower claimant within it, its oldest waiting work within that. Where none holds more, the
// newcomer is refused (503). Both refusals carry Retry-After and a French sentence.
//
// What this cannot tell apart: a stranger spread over many unrelated networks weighs as many claimants, and is served
// in proportion to them; a user sharing a network with a stranger shares its part of the wider levels, and within it
// stands as one more of the stranger's narrower networks.
//
// While a piece of work waits, its connection is one the HTTP front may take back; when its client goes, the work is
// dropped or still done, as its route promises (WhenGone).
#include "server/HttpServer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vesko {

class WorkQueue : public QObject {
    Q_OBJECT
public:
    enum class Kind { password, mail, exchange };
    // What becomes of waiting work whose client went: dropped untouched, or still done (a mail promised by a change
    // already written, a grant whose result is stored for a later claim).
    enum class WhenGone { drop, keep };
    struct Limits {
        int perClient = 4;
        int total = 32;
    };
    // Who asks.
    struct Client {
        QStringList networks; // those of its address, widest first, its address group last (networksOf)
        QString account;      // the account the request proved with its bearer, when it did
        std::shared_ptr<RequestLife> life;
        static Client of(const ServerRequest &request, const QString &account = {});
    };
    // The networks `address` belongs to, widest first: for IPv4 its /16, /24 and the address itself; for IPv6 its
    // /48, /56 and /64; anything else alone.
    static QStringList networksOf(const QHostAddress &address);
    // How many pieces of work of `kind` run at once.
    static int lanes(Kind kind);
    // How long a claimant that holds no place is remembered ahead of its siblings.
    static constexpr std::chrono::seconds idleRemembered{60};

    // A running piece of work's place in the queue, freed when the last copy goes.
    class Turn {
    public:
        Turn() = default;

    private:
        friend class WorkQueue;
        struct Grant {
            QPointer<WorkQueue> queue;
            quint64 id = 0;
            ~Grant();
        };
        std::shared_ptr<Grant> m_grant;
    };

    explicit WorkQueue(Limits limits, QObject *parent = nullptr);
    // The work still waiting is told the server stopped; running work keeps its turn until it ends.
    ~WorkQueue() override;

    // The turn of a piece of work of `kind` once it comes, or the answer refusing the request. With `held`, the turn
    // the request's previous piece of work still holds, the request keeps its place: not bounded or refused as it
    // comes, it runs at once in the lane that piece leaves, or, for another kind, waits in the order of its first
    // piece (`held` no longer counts). Throws std::runtime_error
    // when the queue went with the server before the turn came (the caller then touches nothing of the server's).
    QCoro::Task<std::variant<Turn, ServerResponse>> turn(Client client, Kind kind, WhenGone whenGone, Turn held = {});

    int waiting(Kind kind) const;
    int running(Kind kind) const { return m_running.at(std::size_t(kind)); }
    // The places `group` (a network or an address group) holds.
    int held(const QString &group) const;

private:
    struct Outcome {
        bool granted = false;
        bool stopped = false;
        std::optional<ServerResponse> refusal;
    };
    struct Job {
        Client client;
        QStringList path; // its claimants, widest first
        Kind kind = Kind::password;
        bool started = false;
        bool queued = false; // counted as waiting by its claimants
        std::shared_ptr<QPromise<Outcome>> promise;
    };
    // A claimant in the tree; the root's key is empty.
    struct Claimant {
        QString parent;
        int held = 0;      // places waiting or running, its own and its children's
        int waiting = 0;   // work waiting its turn, its own and its children's
        qint64 tag = 0;    // the turns it was given, on its parent's clock
        qint64 clock = 0;  // where its children stand: the furthest tag among those waiting and those it last served
        qint64 idleMs = 0; // since when it holds no place
        QSet<QString> children;
        QSet<QString> active; // the children with work waiting
    };
    using Waiting = std::vector<std::pair<quint64, const Job *>>; // oldest first

    std::pair<quint64, QFuture<Outcome>> enqueue(Client client, Kind kind, WhenGone whenGone, Turn held);
    // The running work `held` holds, handed to the request's next piece of work; 0 when it holds none here.
    quint64 takeBack(Turn &held);
    void watch(quint64 id, Job &job, WhenGone whenGone);
    // The claimants of a request from `client`, widest first.
    static QStringList pathOf(const Client &client);
    // Whether the client's address group or account already holds its bound.
    bool atBound(const Client &client) const;
    int heldBy(const QString &claimant) const;
    // Places taken (`delta` 1) or given back (-1) along the job's claimants.
    void count(const Job &job, int delta);
    // The job starts waiting (`delta` 1) or stops (-1), for each of its claimants. A claimant that had no work waiting
    // (never seen, back from idle, or with its work all running) starts level with the furthest of its waiting
    // siblings: it goes before none of them.
    void queue(Job &job, int delta);
    // Counts one turn for each claimant along `path`.
    void serve(const QStringList &path);
    // Moves the clock of `claimant` up to the furthest tag of its children with work waiting.
    void advance(Claimant &claimant) const;
    // Forgets `key` and what it holds beneath it.
    void forget(const QString &key);
    // Forgets the claimants holding no place that would start where their siblings stand anyway, or idle too long.
    void sweep(qint64 nowMs);
    // The waiting work that gives its place to a newcomer of `path`; 0 when none does.
    quint64 givingBackTo(const QStringList &path) const;
    // Within `waiting`, from `level` on: the heaviest claimant's, then its heaviest narrower claimant's, oldest work.
    quint64 heaviestWork(Waiting waiting, qsizetype level) const;
    // The waiting work of `kind` whose turn comes next; null when none waits.
    Job *next(Kind kind);
    // Takes waiting work out of the queue, its handler answered `refusal`.
    void drop(quint64 id, const ServerResponse &refusal);
    // Waiting work whose client went but which is still to be done.
    void keepWithoutClient(quint64 id);
    void startNext();
    void finished(quint64 id);
    static void settle(Job &job, Outcome outcome);
    static void release(Job &job);

    Limits m_limits;
    QElapsedTimer m_clock;
    quint64 m_nextId = 1;
    std::map<quint64, Job> m_jobs;           // oldest first
    std::map<QString, Claimant> m_claimants; // every claimant remembered, by key; stable while others come and go
    QHash<QString, int> m_accounts;          // places held by each account, wherever it asks from
    std::size_t m_claimantsAtLastSweep = 0;
    std::array<int, 3> m_running{};
};

} // namespace vesko
