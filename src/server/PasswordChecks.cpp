/*
 * Runs password hashing and checking on a bounded pool of its own, each only after the work queue
 * grants a password turn. compute holds the shared path: it waits for the turn or passes on the
 * queue's refusal, runs the hash work off the calling thread, then hands the turn back through
 * `place`. hash and verify wrap it. m_alive, shared with each computation, tells one that finishes
 * after destruction that the object is gone.
 */
#include "server/PasswordChecks.h"

#include "server/ServerCrypto.h"

#include <QtConcurrent>

#include <QCoroFuture>

#include <stdexcept>
#include <utility>

namespace vesko {

PasswordChecks::PasswordChecks(WorkQueue &queue, bool minimal)
    : m_queue(queue)
    , m_minimal(minimal)
{
    m_pool.setMaxThreadCount(workers);
}

PasswordChecks::~PasswordChecks()
{
    *m_alive = false;
    m_pool.waitForDone();
}

QCoro::Task<std::variant<PasswordChecks::Result, ServerResponse>> PasswordChecks::compute(Client client,
                                                                                          QByteArray password,
                                                                                          QByteArray stored, bool makes,
                                                                                          WorkQueue::Turn *place)
{
    // A turn the caller already holds is given to the queue rather than kept here, and `place`
    // stays empty until the work is done.
    WorkQueue::Turn held;
    if (place)
        held = std::exchange(*place, {});
    std::variant<WorkQueue::Turn, ServerResponse> turn = co_await m_queue.turn(
        std::move(client), WorkQueue::Kind::password, WorkQueue::WhenGone::drop, std::move(held));
    if (auto *refusal = std::get_if<ServerResponse>(&turn))
        co_return std::move(*refusal);
    // The turn came while the server runs; nothing of this object is used once the hash is computed, when the server
    // may be gone: the request then ends without touching it.
    const std::shared_ptr<bool> alive = m_alive;
    // The lambda captures copies and no `this`, so the worker needs nothing of the object.
    // `m_gate`, when set, runs on the worker before the hash.
    QFuture<Result> work = QtConcurrent::run(&m_pool, [gate = m_gate, makes, password, stored, minimal = m_minimal] {
        if (gate)
            gate();
        Result result;
        if (makes)
            result.hash = PasswordHash::make(password, minimal);
        else
            result.matches = PasswordHash::matches(stored, password);
        return result;
    });
    Result result = co_await work;
    if (!*alive)
        throw std::runtime_error("the server stopped while the password was checked");
    // The caller gets the turn back for its next step. Without `place`, the turn is released when
    // the coroutine ends.
    if (place)
        *place = std::move(std::get<WorkQueue::Turn>(turn));
    co_return result;
}

QCoro::Task<std::variant<QString, ServerResponse>> PasswordChecks::hash(Client client, QString password,
                                                                        WorkQueue::Turn *place)
{
    std::variant<Result, ServerResponse> done = co_await compute(std::move(client), password.toUtf8(), {}, true, place);
    if (auto *refusal = std::get_if<ServerResponse>(&done))
        co_return std::move(*refusal);
    const QString made = std::get<Result>(done).hash;
    // An empty hash from PasswordHash::make is taken as its failure to get memory.
    if (made.isEmpty())
        throw std::runtime_error("password hashing ran out of memory");
    co_return made;
}

QCoro::Task<std::variant<bool, ServerResponse>> PasswordChecks::verify(Client client, QString hash, QString password,
                                                                       WorkQueue::Turn *place)
{
    std::variant<Result, ServerResponse> done = co_await compute(std::move(client), password.toUtf8(), hash.toLatin1(),
                                                                 false, place);
    if (auto *refusal = std::get_if<ServerResponse>(&done))
        co_return std::move(*refusal);
    co_return std::get<Result>(done).matches;
}

} // namespace vesko
