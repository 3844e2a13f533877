#pragma once
// The waits a request causes outside the event loop and the database, in one bounded queue per server: password
// hashes and checks, e-mails handed to the relay, and exchanges with the networks and the AI providers. Each kind runs
// a few at once (its lanes), the others wait their turn.
//
// A client (its address group, an IPv6 /64, and the account the request is made for, when it names one) holds at most
// `perClient` places, waiting or running, and the queue `total` in all: past its own bound a client is refused at once
// (429). With the queue full, a newcomer takes the place of a waiting piece of work whose client claims more (what it
// holds, and what it was served a moment ago) and was served at least as much as the newcomer; otherwise the newcomer
// is refused (503). Both refusals carry Retry-After and a French sentence. A freed lane goes to the waiting work whose
// client was served least. What a client was served (each turn it was given, each refusal) counts for a moment: it
// halves every `servedHalfLife`, so a stranger spread over many address groups, each asking again as soon as answered,
// is always served more than a user who asks now and then.
//
// While a piece of work waits, its connection is one the HTTP front may take back; when its client goes, the work is
// dropped or still done, as its route promises (WhenGone).
#include "server/HttpServer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>

#include <QCoroTask>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <variant>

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
        QString group;   // the address group
        QString account; // the account the request is made for, when known
        std::shared_ptr<RequestLife> life;
        static Client of(const ServerRequest &request, const QString &account = {});
    };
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
    int held(const QString &group) const { return m_held.value(QStringLiteral("address:") + group); }
    double served(const QString &group) const;

private:
    struct Outcome {
        bool granted = false;
        bool stopped = false;
        std::optional<ServerResponse> refusal;
    };
    struct Job {
        Client client;
        Kind kind = Kind::password;
        bool started = false;
        std::shared_ptr<QPromise<Outcome>> promise;
    };
    struct Served {
        double amount = 0;
        qint64 atMs = 0;
    };

    QFuture<Outcome> enqueue(Client client, Kind kind, WhenGone whenGone);
    QStringList holders(const Client &client) const;
    // The most places one of the client's holders holds, and the most it was served.
    int held(const Client &client) const;
    double served(const Client &client) const;
    double servedNow(const QString &holder, qint64 nowMs) const;
    void count(const Client &client, int delta);
    // Counts one answer or turn for each of the client's holders.
    void serve(const Client &client);
    // The waiting work that gives its place to `newcomer`; 0 when none does.
    quint64 givingBackTo(const Client &newcomer) const;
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
    QHash<QString, int> m_held;      // places held by each holder (address group or account)
    QHash<QString, Served> m_served; // what each holder was served, fading
    qsizetype m_servedAtLastSweep = 0;
    std::array<int, 3> m_running{};
};

} // namespace vesko
