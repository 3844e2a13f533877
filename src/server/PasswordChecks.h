#pragma once
// The password hashes and checks that requests ask for, in one bounded queue per server: at most two are computed at
// once, on threads of their own (each takes 64 MB and a good part of a second), the others wait their turn. A client
// (its address group, an IPv6 /64, and the account the request is made for, when it names one) holds at most
// `perClient` checks, waiting or computed, and the queue `total`: past its own bound a client is refused at once
// (429), and with the queue full the heaviest client (holding the most) gives back its newest waiting check when it
// holds more than the newcomer would, otherwise the newcomer is refused (503); both refusals carry Retry-After and a
// French sentence. Address groups take turns, so that one group's checks never make another's wait behind all of
// them. A waiting check whose client went (see RequestLife) is dropped without being computed; while it waits, its
// connection is one the HTTP front may take back.
#include "server/HttpServer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <variant>

namespace vesko {

class PasswordChecks : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int perClient = 4;
        int total = 32;
    };
    // Who asks for a check.
    struct Client {
        QString group;   // the address group
        QString account; // the account the request is made for, when known
        std::shared_ptr<RequestLife> life;
        static Client of(const ServerRequest &request, const QString &account = {});
    };
    static constexpr int workers = 2;

    // `minimal` lowers the hashes' cost, for tests only.
    PasswordChecks(bool minimal, Limits limits, QObject *parent = nullptr);
    // Waits for the checks being computed; those waiting are dropped.
    ~PasswordChecks() override;

    // The hash of `password`, or the answer refusing the request. Throws std::runtime_error when there was not the
    // memory to compute it, or when the queue went with the server before its turn came (the caller then touches
    // nothing of the server's).
    QCoro::Task<std::variant<QString, ServerResponse>> hash(Client client, QString password);
    // Whether `password` matches `hash`, or the answer refusing the request; throws as hash() does.
    QCoro::Task<std::variant<bool, ServerResponse>> verify(Client client, QString hash, QString password);

    // The checks waiting their turn, and those being computed.
    int waiting() const { return int(m_jobs.size()) - m_running; }
    int running() const { return m_running; }
    // Runs on the worker thread before each hash: tests hold the workers with it.
    void setGate(std::function<void()> gate) { m_gate = std::move(gate); }

private:
    struct Result {
        QString hash;
        bool matches = false;
        bool failed = false;
        bool stopped = false;                  // the queue went with the server
        std::optional<ServerResponse> refusal; // the check was dropped or given back
    };
    struct Job {
        Client client;
        bool makes = false; // a hash to make, or one to check the password against
        QByteArray password;
        QByteArray stored;
        bool started = false;
        std::shared_ptr<QPromise<Result>> promise;
    };

    // The pending result of a check taken into the queue; a refusal's at once.
    QFuture<Result> enqueue(Client client, bool makes, QByteArray password, QByteArray stored);
    QStringList holders(const Client &client) const;
    // The most checks one of the client's holders holds.
    int weight(const Client &client) const;
    void count(const Client &client, int delta);
    // The newest waiting check of the heaviest client; 0 when none waits.
    quint64 heaviestWaiting() const;
    // Takes a waiting check out of the queue, its handler answered `refusal`.
    void drop(quint64 id, const ServerResponse &refusal);
    void startNext();
    void finished(quint64 id, Result result);
    static void settle(Job &job, Result result);
    static void throwIfStopped(const Result &result);

    bool m_minimal;
    Limits m_limits;
    std::function<void()> m_gate;
    quint64 m_nextId = 1;
    std::unordered_map<quint64, Job> m_jobs;
    QHash<QString, std::deque<quint64>> m_queues; // the waiting checks of each address group, oldest first
    std::deque<QString> m_turns;                  // the address groups with waiting checks, next first
    QHash<QString, int> m_held;                   // checks held by each holder (address group or account)
    int m_running = 0;
    QThreadPool m_pool;
};

} // namespace vesko
