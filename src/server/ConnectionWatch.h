#pragma once
// What the HTTP front knows of each open connection, to bound what one client may hold: how many connections one
// address keeps open (an IPv6 client counts per /64, the block a single host is usually given), how long a request's
// head may take from the moment its connection opened or its previous request ended, and how slowly its body may
// come: the whole of it within max(bodyGraceSeconds, length / minimumBodyRate), or, for a body sent without its
// length, at that average rate once the grace has passed. A connection past its time is shut down; the daemon then
// sees it end and closes it as any other.
#include <QHash>
#include <QHostAddress>
#include <QString>

#include <optional>

namespace vesko {

class ConnectionWatch {
public:
    struct Limits {
        unsigned perAddress = 50; // 0: no bound
        qint64 headMs = 10'000;
        qint64 bodyGraceMs = 60'000;
        qint64 minimumBodyRate = 10 * 1024; // bytes per second; 0: no rate
        QList<QHostAddress> trustedProxies; // their connections are bounded by the proxy itself
    };

    // The group one client's addresses fall in: the IPv4 address, or the /64 of an IPv6 one.
    static QString addressGroup(const QHostAddress &address);

    void setLimits(Limits limits) { m_limits = std::move(limits); }
    // Whether one more connection from `address` stays within its group's bound.
    bool admits(const QHostAddress &address) const;

    // A connection's record, created when it opens and deleted when it closes.
    struct Connection {
        int descriptor = -1;
        QString group;    // empty when not counted
        qint64 since = 0; // when the current phase began (ms, monotonic)
        enum class Phase { head, body, busy } phase = Phase::head;
        qint64 announced = -1; // the body's length; -1 when sent without one
        qint64 received = 0;
        bool ended = false; // shut down by the watch
    };
    // Records an opened connection; false when its group is already at its bound (the caller ends it).
    bool opened(Connection &connection, const QHostAddress &address, qint64 nowMs);
    void closed(Connection &connection);
    static void headReceived(Connection &connection, qint64 announced, bool hasBody, qint64 nowMs);
    static void bodyReceived(Connection &connection, qint64 bytes) { connection.received += bytes; }
    // The request is complete (its handler runs) or answered before its body.
    static void busy(Connection &connection) { connection.phase = Connection::Phase::busy; }
    // The request ended; the connection waits for the next head.
    static void requestEnded(Connection &connection, qint64 nowMs);

    // When the connection is past its time, if it has one.
    std::optional<qint64> deadline(const Connection &connection) const;

    int openIn(const QString &group) const { return m_open.value(group); }

private:
    bool counted(const QHostAddress &address) const;

    Limits m_limits;
    QHash<QString, int> m_open;
};

} // namespace vesko
