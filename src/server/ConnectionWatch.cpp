#include "server/ConnectionWatch.h"

#include <algorithm>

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
    if (!counted(address))
        return true;
    connection.group = addressGroup(address);
    return unsigned(++m_open[connection.group]) <= m_limits.perAddress;
}

void ConnectionWatch::closed(Connection &connection)
{
    if (connection.group.isEmpty())
        return;
    const auto it = m_open.find(connection.group);
    if (it != m_open.end() && --it.value() <= 0)
        m_open.erase(it);
    connection.group.clear();
}

void ConnectionWatch::headReceived(Connection &connection, qint64 announced, bool hasBody, qint64 nowMs)
{
    connection.phase = hasBody ? Connection::Phase::body : Connection::Phase::busy;
    connection.since = nowMs;
    connection.announced = announced;
    connection.received = 0;
}

void ConnectionWatch::requestEnded(Connection &connection, qint64 nowMs)
{
    connection.phase = Connection::Phase::head;
    connection.since = nowMs;
    connection.announced = -1;
    connection.received = 0;
}

std::optional<qint64> ConnectionWatch::deadline(const Connection &connection) const
{
    if (connection.ended)
        return std::nullopt;
    switch (connection.phase) {
    case Connection::Phase::head:
        return connection.since + m_limits.headMs;
    case Connection::Phase::body: {
        if (m_limits.minimumBodyRate <= 0)
            return std::nullopt;
        // A body of unknown length keeps to the rate by what it has sent so far.
        const qint64 target = connection.announced >= 0 ? connection.announced : connection.received;
        return connection.since + std::max(m_limits.bodyGraceMs, target * 1000 / m_limits.minimumBodyRate);
    }
    case Connection::Phase::busy:
        break;
    }
    return std::nullopt;
}

} // namespace vesko
