#pragma once
// A small TCP relay on 127.0.0.1 in front of a FakeServer that breaks chosen requests the way real networks do:
// an answer replaced before the service sees the request or after it processed it, a connection closed once the
// service answered (the answer lost), the service's answer cut part way through its body, an answer withheld for
// ever (the client times out), a request cut after some bytes (the service never gets all of it), an answer
// delayed, or a request or an answer held until the test lets it go.
//
// Requests and answers are HTTP/1.1 messages delimited by Content-Length (as FakeServer writes them). Each rule
// matches a method and a path ending and applies to that many matching requests; everything else is relayed
// unchanged, one upstream connection per client connection.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <vector>

namespace vesko {

class FaultProxy : public QObject {
    Q_OBJECT
public:
    enum class Fault {
        answerBeforeService, // the proxy answers `status` itself; the service never sees the request
        answerAfterService,  // the service processes the request; its answer is replaced by `status`
        closeAfterService,   // the service processes the request; the client's connection closes without an answer
        cutAnswer,           // the service processes the request; its answer is replaced by `status` and `body`,
                             // announced whole, of which `cutAfterBytes` body bytes reach the client before the
                             // connection closes
        withholdAnswer,      // the service processes the request; the answer never comes
        cutRequest,          // `cutAfterBytes` of the request reach the service, then both connections close
        delayAnswer,         // the service's answer comes after `delay`
        holdRequest,         // the request reaches the service only at releaseHeld(); its answer is relayed
        holdAnswer,          // the service processes the request; its answer reaches the client only at releaseHeld()
    };
    struct Rule {
        QByteArray method;
        QString pathEnding;
        Fault fault = Fault::answerAfterService;
        int status = 500;
        QByteArray body = QByteArrayLiteral(R"({"error":{"message":"Internal error"}})");
        qint64 cutAfterBytes = 0;
        std::chrono::milliseconds delay{0};
        int times = 1;
    };

    // Relays to `upstream`'s host and port.
    explicit FaultProxy(const QUrl &upstream, QObject *parent = nullptr);
    ~FaultProxy() override;

    quint16 port() const { return m_server.serverPort(); }
    // `url` with this proxy's host and port.
    QUrl through(const QUrl &url) const;
    void addRule(Rule rule) { m_rules.append(std::move(rule)); }
    // Forgets the rules not used up yet: from now on every request goes through.
    void clearRules() { m_rules.clear(); }
    // Matching requests the rules have broken so far.
    int faultsApplied() const { return m_applied; }
    // Sends the held requests on to the service, and the held answers on to their clients.
    void releaseHeld();
    // Answers the service gave that wait for releaseHeld(): a request it carried out, its answer not yet seen.
    int heldAnswers() const { return int(m_heldAnswers.size()); }

    struct Link;

private:
    void accept();
    void readClient(Link &link);
    void readUpstream(Link &link);
    void forward(Link &link, const QByteArray &bytes);
    void answerClient(Link &link, const QByteArray &answer);

    QTcpServer m_server;
    QUrl m_upstream;
    QList<Rule> m_rules;
    QList<std::pair<Link *, QByteArray>> m_held;
    QList<std::pair<Link *, QByteArray>> m_heldAnswers;
    std::vector<std::unique_ptr<Link>> m_links;
    int m_applied = 0;
};

} // namespace vesko
