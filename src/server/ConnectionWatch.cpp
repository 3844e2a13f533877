#include "server/ConnectionWatch.h"

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace vesko {

QString ConnectionWatch::addressGroup(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR raw = address.toIPv6Address();
    std::fill(std::begin(raw.c) + 8, std::end(raw.c), quint8(0));
    return QHostAddress(raw).toString() + u"/64"_s;
}

bool ConnectionWatch::counted(const QHostAddress &address) const
{
    return m_limits.perAddress > 0
           && std::none_of(m_limits.trustedProxies.cbegin(), m_limits.trustedProxies.cend(),
                           [&](const QHostAddress &proxy) { return proxy.isEqual(address); });
}

bool ConnectionWatch::admits(const QHostAddress &address) const
{
    return !counted(address) || unsigned(m_open.value(addressGroup(address))) < m_limits.perAddress;
}

bool ConnectionWatch::opened(Connection &connection, const QHostAddress &address, qint64 nowMs)
{
    connection.since = nowMs;
    connection.order = ++m_openedCount;
    if (!counted(address))
        return true;
    connection.group = addressGroup(address);
    return unsigned(++m_open[connection.group]) <= m_limits.perAddress;
}

void ConnectionWatch::uncount(QHash<QString, int> &counts, QString &key)
{
    if (key.isEmpty())
        return;
    const auto it = counts.find(key);
    if (it != counts.end() && --it.value() <= 0)
        counts.erase(it);
    key.clear();
}

void ConnectionWatch::closed(Connection &connection)
{
    uncount(m_open, connection.group);
    uncount(m_byAccount, connection.account);
}

bool ConnectionWatch::madeFor(Connection &connection, const QString &account)
{
    if (connection.account == account)
        return true;
    uncount(m_byAccount, connection.account);
    if (account.isEmpty() || m_limits.perAddress == 0)
        return true;
    connection.account = account;
    return unsigned(++m_byAccount[account]) <= m_limits.perAddress;
}

void ConnectionWatch::headReceived(Connection &connection, bool hasBody, qint64 nowMs)
{
    connection.phase = hasBody ? Connection::Phase::body : Connection::Phase::handling;
    connection.since = nowMs;
    connection.received = 0;
}

void ConnectionWatch::handling(Connection &connection, bool waiting, qint64 nowMs)
{
    const Connection::Phase phase = waiting ? Connection::Phase::waiting : Connection::Phase::handling;
    if (connection.phase != phase)
        connection.since = nowMs;
    connection.phase = phase;
}

void ConnectionWatch::answering(Connection &connection, qint64 nowMs)
{
    connection.phase = Connection::Phase::answering;
    connection.since = nowMs;
}

void ConnectionWatch::requestEnded(Connection &connection, qint64 nowMs)
{
    uncount(m_byAccount, connection.account);
    connection.phase = Connection::Phase::head;
    connection.since = nowMs;
    connection.received = 0;
}

std::optional<qint64> ConnectionWatch::deadline(const Connection &connection) const
{
    if (connection.ended)
        return std::nullopt;
    switch (connection.phase) {
    case Connection::Phase::head:
        return connection.since + m_limits.headMs;
    case Connection::Phase::body:
        // Whatever length it announced, a body keeps to the rate from its start: one byte now and then does not
        // hold a slot for the hours a large body's length would allow at that rate.
        if (m_limits.minimumBodyRate <= 0)
            return std::nullopt;
        return connection.since + std::max(m_limits.bodyGraceMs, connection.received * 1000 / m_limits.minimumBodyRate);
    case Connection::Phase::handling:
    case Connection::Phase::waiting:
    case Connection::Phase::answering:
        break;
    }
    return std::nullopt;
}

ConnectionWatch::Connection *ConnectionWatch::toEnd(const QList<Connection *> &connections, qint64 nowMs) const
{
    // Heaviest holder first, then the fewest bytes per second in the current phase (a head or an answer counts as
    // none), then the oldest phase; of phases begun within the same millisecond, the connection opened first, whatever
    // order the server lists them in.
    const auto rank = [&](const Connection *connection) {
        const int held = std::max(m_open.value(connection->group), m_byAccount.value(connection->account));
        const qint64 rate = connection->phase == Connection::Phase::body
                                ? connection->received * 1000 / std::max<qint64>(1, nowMs - connection->since)
                                : 0;
        return std::make_tuple(-held, rate, connection->since, connection->order);
    };
    Connection *chosen = nullptr;
    for (Connection *connection : connections) {
        // A running handler is the server's own work: ending its connection would free nothing until it answers. One
        // that waits its turn gives up its place in the queue with its connection.
        if (connection->ended || connection->phase == Connection::Phase::handling)
            continue;
        if (!chosen || rank(connection) < rank(chosen))
            chosen = connection;
    }
    return chosen;
}

} // namespace vesko
