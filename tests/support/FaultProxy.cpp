/*
 * Relays HTTP/1.1 between clients and a service at the upstream URL's port on 127.0.0.1. It parses
 * only the request line and Content-Length, enough to split each byte stream into messages. Each
 * client connection gets a Link holding both sockets and their unparsed bytes. A request matching
 * a rule has its fault applied either to the request in readClient() or to its answer through
 * onAnswer in readUpstream(). Held requests and answers wait in lists until releaseHeld(). Rules
 * match on method and path ending; the first match wins and uses up one of its times.
 */
#include "support/FaultProxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The length of the HTTP message at the start of `buffer` (headers and Content-Length body), or nothing while it
// is incomplete. `headerEnd` receives the length of the headers once they are complete.
std::optional<qsizetype> faultProxyMessageLength(const QByteArray &buffer, qsizetype *headerEnd = nullptr)
{
    // Headers ending at index 50 with "Content-Length: 10" give 50 + 4 + 10 = 64 bytes. A message
    // without that header counts as headers only.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    if (headerEnd)
        *headerEnd = end + 4;
    qint64 bodyLength = 0;
    for (const QByteArray &line : buffer.left(end).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
            bodyLength = line.mid(colon + 1).trimmed().toLongLong();
    }
    const qsizetype total = end + 4 + bodyLength;
    if (buffer.size() < total)
        return std::nullopt;
    return total;
}

// The reason phrase is "Fault" whatever the status.
QByteArray faultProxyAnswer(int status, const QByteArray &body)
{
    return "HTTP/1.1 "_ba + QByteArray::number(status) + " Fault\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

struct FaultProxy::Link {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    QByteArray fromClient;
    QByteArray fromUpstream;
    // What to do with the answer to the request being relayed.
    std::optional<Rule> onAnswer;
    // Once set, answerClient() writes nothing more to this client.
    bool closed = false;
    // The proxy keeps an answer from the client (its request held, or the service's answer withheld): the client waits
    // for it until it gives up, whatever the service does with its own idle end of the connection meanwhile (it closes
    // it after a while).
    bool keptWaiting = false;
};

FaultProxy::FaultProxy(const QUrl &upstream, QObject *parent)
    : QObject(parent)
    , m_upstream(upstream)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FaultProxy::accept);
    // Port 0 lets the system pick; port() reports the result.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qWarning("FaultProxy: cannot listen");
}

FaultProxy::~FaultProxy()
{
    for (const auto &link : m_links) {
        // abort() drops both ends at once instead of flushing pending bytes.
        if (link->client)
            link->client->abort();
        if (link->upstream)
            link->upstream->abort();
    }
}

QUrl FaultProxy::through(const QUrl &url) const
{
    // Scheme, path and query are kept; only host and port point at the proxy.
    QUrl proxied = url;
    proxied.setHost(u"127.0.0.1"_s);
    proxied.setPort(port());
    return proxied;
}

void FaultProxy::accept()
{
    // Drains every pending connection. m_links owns each Link through a unique_ptr, so raw stays
    // valid as the vector grows.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto link = std::make_unique<Link>();
        link->client = socket;
        socket->setParent(this);
        Link *raw = link.get();
        m_links.push_back(std::move(link));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { readClient(*raw); });
        // A client that leaves takes the service connection down with it.
        connect(socket, &QTcpSocket::disconnected, this, [raw] {
            raw->closed = true;
            if (raw->upstream)
                raw->upstream->disconnectFromHost();
        });
    }
}

void FaultProxy::readClient(Link &link)
{
    if (!link.client || link.closed)
        return;
    link.fromClient += link.client->readAll();
    for (;;) {
        qsizetype headerEnd = 0;
        const std::optional<qsizetype> length = faultProxyMessageLength(link.fromClient, &headerEnd);
        // headerEnd is set only once the headers are complete; until then nothing can be matched.
        if (headerEnd == 0)
            return;
        const QList<QByteArray> requestLine = link.fromClient.left(link.fromClient.indexOf("\r\n")).split(' ');
        const QByteArray method = requestLine.value(0);
        const QString path = QUrl(QString::fromLatin1(requestLine.value(1))).path();
        std::optional<Rule> rule;
        for (Rule &candidate : m_rules) {
            // A rule with negative times never reaches zero, so it applies to every matching
            // request.
            if (candidate.times != 0 && candidate.method == method && path.endsWith(candidate.pathEnding)) {
                rule = candidate;
                break;
            }
        }
        // A cut needs only the complete headers plus cutAfterBytes bytes, or the whole message if
        // that is shorter; every other case waits for the full message.
        if (rule && rule->fault == Fault::cutRequest) {
            if (link.fromClient.size() < rule->cutAfterBytes && !length)
                return; // wait for the bytes that reach the service
        } else if (!length) {
            return;
        }
        if (rule) {
            // Same matching as above, so this decrements the rule copied into rule.
            for (Rule &candidate : m_rules) {
                if (candidate.times != 0 && candidate.method == method && path.endsWith(candidate.pathEnding)) {
                    --candidate.times;
                    break;
                }
            }
            ++m_applied;
        }
        if (rule && rule->fault == Fault::cutRequest) {
            forward(link, link.fromClient.left(rule->cutAfterBytes));
            link.fromClient.clear();
            link.closed = true;
            // forward() has just created the upstream socket if there was none, so it is not null
            // here.
            link.upstream->disconnectFromHost();
            link.client->abort();
            return;
        }
        const QByteArray request = link.fromClient.left(*length);
        link.fromClient.remove(0, *length);
        // The service never sees this request; the loop goes on with any pipelined request behind
        // it.
        if (rule && rule->fault == Fault::answerBeforeService) {
            answerClient(link, faultProxyAnswer(rule->status, rule->body));
            continue;
        }
        link.onAnswer = rule;
        if (rule && rule->fault == Fault::holdRequest) {
            link.keptWaiting = true;
            m_held.append({&link, request});
            continue;
        }
        forward(link, request);
    }
}

void FaultProxy::releaseHeld()
{
    // Requests go out before held answers; a request whose client has left is skipped, while held
    // answers rely on answerClient()'s closed check.
    for (const auto &[link, request] : std::exchange(m_held, {})) {
        if (!link->closed)
            forward(*link, request);
    }
    for (const auto &[link, answer] : std::exchange(m_heldAnswers, {}))
        answerClient(*link, answer);
}

void FaultProxy::forward(Link &link, const QByteArray &bytes)
{
    // A request held for long goes on a new connection: the service closed the idle one meanwhile.
    if (link.upstream && link.upstream->state() == QAbstractSocket::UnconnectedState) {
        link.upstream->deleteLater();
        link.upstream = nullptr;
    }
    if (!link.upstream) {
        auto *upstream = new QTcpSocket(this);
        link.upstream = upstream;
        Link *raw = &link;
        connect(upstream, &QTcpSocket::readyRead, this, [this, raw] { readUpstream(*raw); });
        connect(upstream, &QTcpSocket::disconnected, this, [raw] {
            // While keptWaiting is set, the service closing its end leaves the client still
            // waiting.
            if (raw->client && !raw->closed && !raw->keptWaiting)
                raw->client->disconnectFromHost();
        });
        upstream->connectToHost(u"127.0.0.1"_s, quint16(m_upstream.port()));
    }
    // Bytes written while the connection is still being made are buffered by QTcpSocket and sent
    // once it connects.
    link.upstream->write(bytes);
}

void FaultProxy::readUpstream(Link &link)
{
    if (!link.upstream)
        return;
    link.fromUpstream += link.upstream->readAll();
    for (;;) {
        const std::optional<qsizetype> length = faultProxyMessageLength(link.fromUpstream);
        if (!length)
            return;
        const QByteArray answer = link.fromUpstream.left(*length);
        link.fromUpstream.remove(0, *length);
        link.keptWaiting = false;
        // Taken out so the rule applies to one answer only; later answers on this link pass
        // through unchanged.
        const std::optional<Rule> rule = std::exchange(link.onAnswer, std::nullopt);
        if (!rule) {
            answerClient(link, answer);
            continue;
        }
        switch (rule->fault) {
        case Fault::answerAfterService:
            answerClient(link, faultProxyAnswer(rule->status, rule->body));
            break;
        case Fault::closeAfterService:
            link.closed = true;
            if (link.client)
                link.client->abort();
            return;
        case Fault::cutAnswer: {
            const QByteArray replaced = faultProxyAnswer(rule->status, rule->body);
            // Headers plus the first cutAfterBytes of the replacement body. With 80 bytes of
            // headers, a 20-byte body and a cut of 5, 85 bytes are sent.
            answerClient(link, replaced.left(replaced.size() - rule->body.size() + rule->cutAfterBytes));
            link.closed = true;
            if (link.client)
                link.client->disconnectFromHost(); // after the bytes written so far
            return;
        }
        // The service's answer is discarded and the client keeps waiting.
        case Fault::withholdAnswer:
            link.keptWaiting = true;
            break;
        case Fault::holdAnswer:
            m_heldAnswers.append({&link, answer});
            break;
        // The delayed write goes straight to the socket, bypassing answerClient()'s closed check.
        case Fault::delayAnswer: {
            QPointer<QTcpSocket> client = link.client;
            QTimer::singleShot(rule->delay, this, [client, answer] {
                if (client)
                    client->write(answer);
            });
            break;
        }
        // Request-side faults were applied in readClient(), so the answer is passed through
        // unchanged.
        case Fault::answerBeforeService:
        case Fault::cutRequest:
        case Fault::holdRequest:
            answerClient(link, answer);
            break;
        }
    }
}

void FaultProxy::answerClient(Link &link, const QByteArray &answer)
{
    if (link.client && !link.closed)
        link.client->write(answer);
}

} // namespace vesko
