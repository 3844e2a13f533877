#pragma once
// What the HTTP front knows of each open connection, to bound what one client may hold: how many connections one
// address keeps open (an IPv6 client counts per /64, the block a single host is usually given) and one account
// (named by the request's credentials, from whatever addresses), how long a request's head may take from the moment
// its connection opened or its previous request ended, and how slowly its body may come: at least at the minimum
// rate counted from the body's start, once a short grace has passed, whether its length was announced or not. A
// connection past its time is shut down; the daemon then sees it end and closes it as any other. With every slot
// taken, the heaviest holder (the address group or account holding the most connections) gives one back, whatever
// its phase: its connection that moved the fewest bytes per second, the oldest first. A request whose handler runs
// is never ended, but one whose handler only waits its turn in a queue (a password check, a mail, an exchange: see
// WorkQueue) is, as an idle one.
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

namespace vesko {

class ConnectionWatch {
public:
    struct Limits {
        unsigned perAddress = 50; // also per account; 0: no bound
        qint64 headMs = 10'000;
        qint64 bodyGraceMs = 5'000;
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
        QString group;     // empty when not counted
        QString account;   // the account its current request is made for, when counted
        qint64 since = 0;  // when the current phase began (ms, monotonic)
        quint64 order = 0; // how many connections opened before it: the older of two phases begun within one ms
        // handling: the request's handler runs; waiting: its handler waits its turn in a queue that gives up the
        // work of a connection ended; answering: its answer is being sent.
        enum class Phase { head, body, handling, waiting, answering } phase = Phase::head;
        qint64 received = 0;
        bool ended = false; // shut down by the watch
    };
    // Records an opened connection; false when its group is already at its bound (the caller ends it).
    bool opened(Connection &connection, const QHostAddress &address, qint64 nowMs);
    void closed(Connection &connection);
    // Counts the connection under the account its request is made for until the request ends; false when the
    // account already holds as many connections as one address may (the caller refuses the request).
    bool madeFor(Connection &connection, const QString &account);
    static void headReceived(Connection &connection, bool hasBody, qint64 nowMs);
    static void bodyReceived(Connection &connection, qint64 bytes) { connection.received += bytes; }
    // The request's handler runs, or waits its turn (`waiting`).
    static void handling(Connection &connection, bool waiting, qint64 nowMs);
    static void answering(Connection &connection, qint64 nowMs);
    // The request ended; the connection waits for the next head.
    void requestEnded(Connection &connection, qint64 nowMs);

    // When the connection is past its time, if it has one.
    std::optional<qint64> deadline(const Connection &connection) const;
    // The connection to end when every slot is taken (see above); null when none may be.
    Connection *toEnd(const QList<Connection *> &connections, qint64 nowMs) const;

    int openIn(const QString &group) const { return m_open.value(group); }
    int heldBy(const QString &account) const { return m_byAccount.value(account); }

private:
    bool counted(const QHostAddress &address) const;
    quint64 m_openedCount = 0;
    static void uncount(QHash<QString, int> &counts, QString &key);

    Limits m_limits;
    QHash<QString, int> m_open;
    QHash<QString, int> m_byAccount;
};

} // namespace vesko
