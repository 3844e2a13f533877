#pragma once
// The password hashes and checks that requests ask for, computed in their turn in the server's WorkQueue (its bounds,
// its fairness, its refusals) on threads of their own: each takes 64 MB and a good part of a second.
#include "server/WorkQueue.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <variant>

namespace vesko {

class PasswordChecks {
public:
    using Client = WorkQueue::Client;
    static inline const int workers = WorkQueue::lanes(WorkQueue::Kind::password);

    // `minimal` lowers the hashes' cost, for tests only.
    PasswordChecks(WorkQueue &queue, bool minimal);
    // Waits for the checks being computed.
    ~PasswordChecks();

    // The hash of `password`, or the answer refusing the request. Throws std::runtime_error when there was not the
    // memory to compute it, or when the server stopped before its turn came or while it was computed (the caller then
    // touches nothing of the server's). With `place`, the request keeps its place in the queue from one piece of work
    // to the next: the hash takes the turn `place` holds, if any, and leaves its own there (see WorkQueue::turn).
    QCoro::Task<std::variant<QString, ServerResponse>> hash(Client client, QString password,
                                                            WorkQueue::Turn *place = nullptr);
    // Whether `password` matches `hash`, or the answer refusing the request; throws, and keeps `place`, as hash() does.
    QCoro::Task<std::variant<bool, ServerResponse>> verify(Client client, QString hash, QString password,
                                                           WorkQueue::Turn *place = nullptr);

    // The checks waiting their turn, and those being computed.
    int waiting() const { return m_queue.waiting(WorkQueue::Kind::password); }
    int running() const { return m_queue.running(WorkQueue::Kind::password); }
    // Runs on the worker thread before each hash: tests hold the workers with it.
    void setGate(std::function<void()> gate) { m_gate = std::move(gate); }

private:
    struct Result {
        QString hash;
        bool matches = false;
    };
    QCoro::Task<std::variant<Result, ServerResponse>> compute(Client client, QByteArray password, QByteArray stored,
                                                              bool makes, WorkQueue::Turn *place);

    WorkQueue &m_queue;
    bool m_minimal;
    std::function<void()> m_gate;
    QThreadPool m_pool;
    // False once this object goes: a check computed meanwhile answers no request.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vesko
