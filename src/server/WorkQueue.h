#pragma once
// The waits a request causes outside the event loop and the database, in one bounded queue per server: password
// hashes and checks, e-mails handed to the relay, and exchanges with the networks and the AI providers. Each kind runs
// a few at once (its lanes), the others wait their turn.
//
// Who asks is counted at several levels, widest first: the networks its address belongs to (for IPv4 the /16, the
// /24 and the address; for IPv6 the /48, the /56 and the /64, the block a single host is usually given), and, above
// them, the account a request proved with its bearer. An anonymous request's widest claimant is its /16 or /48, a
// proven one's its account: a stranger rotating through the addresses of one network is one claimant however many
// of them it holds, and a flood of anonymous work weighs nothing against a signed-in user's own request. A claimant's
// claim is what it holds (places waiting or running) and what it was served a moment ago (each turn it was given,
// halving every `servedHalfLife`); a refusal is no service.
//
// One address group and one account hold at most `perClient` places, and the queue `total` in all: past its own bound
// a client is refused at once (429). With the queue full, a newcomer takes the place of waiting work of another
// claimant at the widest level where the two differ, if that claimant claims more than the newcomer's and either was
// served at least as much or would still claim more once the place is taken; the heaviest such claimant gives back,
// its heaviest narrower group within it, its oldest waiting work within that (work just admitted is the last to go).
// Otherwise the newcomer is refused (503). Both refusals carry Retry-After and a French sentence. A freed lane goes to
// the waiting work whose widest claimant was served least, then the narrower ones, the oldest of equals.
//
// What this cannot tell apart: a stranger spread over many unrelated networks weighs as many claimants, and is served
// in proportion to them; a user sharing a network with a stranger shares its claim at the wider levels.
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
    static constexpr std::chrono::milliseconds servedHalfLife{5000};
    // How many pieces of work of `kind` run at once.
    static int lanes(Kind kind);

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

    // The turn of a piece of work of `kind` once it comes, or the answer refusing the request. Throws
    // std::runtime_error when the queue went with the server before the turn came (the caller then touches nothing of
    // the server's).
    QCoro::Task<std::variant<Turn, ServerResponse>> turn(Client client, Kind kind, WhenGone whenGone);

    int waiting(Kind kind) const;
    int running(Kind kind) const { return m_running.at(std::size_t(kind)); }
    // The places `group` holds, and what it was served a moment ago as it counts now.
    int held(const QString &group) const { return m_held.value(QStringLiteral("net:") + group); }
    double served(const QString &group) const;

private:
    struct Outcome {
        bool granted = false;
        bool stopped = false;
        std::optional<ServerResponse> refusal;
    };
    struct Job {
        Client client;
        QStringList claimants; // widest first
        Kind kind = Kind::password;
        bool started = false;
        std::shared_ptr<QPromise<Outcome>> promise;
    };
    struct Served {
        double amount = 0;
        qint64 atMs = 0;
    };

    using Waiting = std::vector<std::pair<quint64, const Job *>>; // oldest first

    QFuture<Outcome> enqueue(Client client, Kind kind, WhenGone whenGone);
    // Those the client's places count for, widest first.
    static QStringList claimants(const Client &client);
    // Whether the client's address group or account already holds its bound.
    bool atBound(const Client &client) const;
    double servedNow(const QString &claimant, qint64 nowMs) const;
    double claim(const QString &claimant, qint64 nowMs) const;
    void count(const QStringList &claimants, int delta);
    // Counts one turn for each claimant.
    void serve(const QStringList &claimants);
    // The waiting work that gives its place to a newcomer of `claimants`; 0 when none does.
    quint64 givingBackTo(const QStringList &claimants) const;
    // Within `waiting`, from `level` on: the heaviest claimant's, then its heaviest narrower group's, oldest work.
    quint64 heaviestWork(Waiting waiting, qsizetype level, qint64 nowMs) const;
    // Whether `a`'s claimants were served less than `b`'s, the widest first.
    bool servedLess(const Job &a, const Job &b, qint64 nowMs) const;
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
    std::map<quint64, Job> m_jobs;   // oldest first
    QHash<QString, int> m_held;      // places held by each claimant (network or account)
    QHash<QString, Served> m_served; // what each claimant was served, fading
    qsizetype m_servedAtLastSweep = 0;
    std::array<int, 3> m_running{};
};

} // namespace vesko
