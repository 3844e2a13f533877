#pragma once
// Raw connections to the server under test, for what a well-behaved HTTP client never does: heads and bodies sent in
// part, from chosen loopback addresses, answers read by hand.
#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace vesko::test {

// A socket that sent `head` and nothing more, from `from` (any of the loopback block's addresses) when set.
inline std::unique_ptr<QTcpSocket> openWith(quint16 port, const QByteArray &head, const QHostAddress &from = {},
                                            const QHostAddress &to = QHostAddress::LocalHost)
{
    auto socket = std::make_unique<QTcpSocket>();
    if (!from.isNull() && !socket->bind(from))
        return nullptr;
    socket->connectToHost(to, port);
    if (!socket->waitForConnected(5000))
        return nullptr;
    socket->write(head);
    socket->flush();
    return socket;
}

// The answer's head to a request of which only `head` was sent; empty when none came in time.
inline QByteArray answerHead(QTcpSocket &socket, int timeoutMs = 5000)
{
    QByteArray answer;
    // Nothing in time leaves the answer empty, which the caller checks.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return answer.contains("\r\n\r\n");
        },
        timeoutMs));
    return answer.left(answer.indexOf("\r\n\r\n"));
}

inline bool closedByPeer(QTcpSocket &socket)
{
    socket.readAll();
    return socket.state() == QAbstractSocket::UnconnectedState;
}

// Whether the server closes a connection that keeps sending `drop` (far below any rate it asks for) within `timeoutMs`.
inline bool closedWhileTrickling(QTcpSocket &socket, const QByteArray &drop, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            socket.write(drop);
            return closedByPeer(socket);
        },
        timeoutMs);
}

} // namespace vesko::test
