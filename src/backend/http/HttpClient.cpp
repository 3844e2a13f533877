#include "backend/http/HttpClient.h"

#include "backend/BackendLog.h"
#include "backend/NetworkError.h"
#include "backend/http/HttpAnswerBody.h"
#include "backend/http/HttpRedaction.h"
#include "backend/http/HttpUrl.h"
#include "backend/http/ResumeLater.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace vesko {

// One request in flight, shared by the awaiting coroutine, the reply's signal handlers and the client's list.
// It ends once; whatever ends it first decides the outcome, and the coroutine is resumed from the event loop.
struct HttpClient::Flight {
    enum class End { running, finished, cancelled, tooLarge };

    End end = End::running;
    // Set when the client goes before the coroutine resumed, even after an answer came: the caller is told its
    // request was cancelled, so it never goes on with an owner that is gone.
    bool clientGone = false;
    QPointer<QNetworkReply> reply;
    std::coroutine_handle<> waiting;
    // Copied out when the reply finishes, so the outcome does not depend on the reply still being there.
    HttpResponse response;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    qint64 bodySent = 0; // the most of the request's body that had left

    void stop(End why)
    {
        if (end != End::running)
            return;
        end = why;
        if (why == End::finished && reply) {
            response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const auto pairs = reply->rawHeaderPairs();
            response.headers = HttpHeaders(pairs.cbegin(), pairs.cend());
            if (reply->isOpen())
                response.body = reply->readAll();
            error = reply->error();
            errorText = reply->errorString();
        } else if (reply) {
            reply->abort(); // emits finished, which finds the flight ended
        }
        if (waiting)
            detail::resumeLater(std::exchange(waiting, {}));
    }
};

namespace {

// Suspends until the flight ends. Trivially destructible on purpose: g++ 12 may destroy a co_await temporary twice
// when the coroutine later throws, so the coroutine's own local keeps the flight alive.
struct FlightEnd {
    HttpClient::Flight *flight;

    bool await_ready() const { return flight->end != HttpClient::Flight::End::running; }
    void await_suspend(std::coroutine_handle<> handle) { flight->waiting = handle; }
    void await_resume() const {}
};

} // namespace

namespace {

// A body that can be read once only: Qt cannot rewind it to send the request a second time.
class HttpOneShotBody : public QIODevice {
public:
    // `address` names the request in the log line of a refused repeat; it never carries a query string.
    HttpOneShotBody(QByteArray bytes, QIODevice *source, QString address)
        : m_bytes(std::move(bytes))
        , m_source(source)
        , m_address(std::move(address))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    // Qt rewinds the body when it wants to send the request again on a fresh connection. Refused here, before
    // QIODevice would warn that a sequential device cannot seek: the refusal is expected, and the log says so.
    bool reset() override { return refuseRepeat(); }
    bool seek(qint64) override { return refuseRepeat(); }
    qint64 bytesAvailable() const override { return remaining() + QIODevice::bytesAvailable(); }

    qint64 remaining() const
    {
        if (m_source)
            return m_source->bytesAvailable();
        return m_bytes.size() - m_position;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_source) {
            const qint64 n = m_source->read(data, maxSize);
            return n < 0 ? -1 : n;
        }
        const qint64 n = std::min(maxSize, qint64(m_bytes.size()) - m_position);
        if (n <= 0)
            return m_position >= m_bytes.size() ? -1 : 0;
        std::memcpy(data, m_bytes.constData() + m_position, size_t(n));
        m_position += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool refuseRepeat() const
    {
        qCWarning(lcBackend) << "the transport wanted to send a request again; the repeat was refused:" << m_address;
        return false;
    }

    QByteArray m_bytes;
    QPointer<QIODevice> m_source;
    QString m_address;
    qint64 m_position = 0;
};

// Failures of the connection itself, as opposed to the codes Qt derives from an HTTP status: a reply cut off after
// its headers carries a status, but its body cannot be trusted.
bool isTransportFailure(QNetworkReply::NetworkError code, int status)
{
    const int n = int(code);
    return status == 0 || (n > 0 && n < 200) || code == QNetworkReply::ProtocolFailure
           || code == QNetworkReply::ProtocolUnknownError;
}

bool hasHeader(const HttpHeaders &headers, QByteArrayView name)
{
    return std::any_of(headers.cbegin(), headers.cend(), [name](const auto &header) {
        return QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0;
    });
}

// The transport failure the flight ended with, logged with Qt's English detail. The error's message is one French
// sentence for its class; the whole line goes through the redaction, whatever part of it may carry a secret.
NetworkError transportFailure(const HttpRequest &request, const HttpClient::Flight &flight)
{
    // Nothing but the transfer time-out aborts a reply without ending the flight first.
    const bool timedOut = flight.error == QNetworkReply::OperationCanceledError
                          || flight.error == QNetworkReply::TimeoutError;
    const QString code = QString::fromLatin1(
        QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(int(flight.error)));
    qCWarning(lcBackend).noquote() << redacted(
        u"request to %1 failed: %2 %3"_s.arg(displayableUrl(request.url), code, flight.errorText), request);
    return NetworkError(timedOut ? NetworkError::Kind::timeout : NetworkError::Kind::transport, flight.error,
                        redacted(flight.errorText, request), flight.bodySent > 0 && flight.response.status == 0);
}

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isControlChar(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
}

} // namespace

HttpClient::HttpClient(QNetworkAccessManager &network)
    : m_network(&network)
{
}

HttpClient::~HttpClient()
{
    for (const std::weak_ptr<Flight> &weak : m_flights) {
        if (const std::shared_ptr<Flight> flight = weak.lock()) {
            flight->clientGone = true;
            flight->stop(Flight::End::cancelled);
        }
    }
}

void HttpClient::halt()
{
    m_halted = true;
    // Stopping a flight only schedules its caller's resumption: the list does not change meanwhile.
    for (const std::weak_ptr<Flight> &weak : m_flights) {
        if (const std::shared_ptr<Flight> flight = weak.lock())
            flight->stop(Flight::End::cancelled);
    }
}

void HttpClient::checkHeaders(const HttpHeaders &headers)
{
    for (const auto &[name, value] : headers) {
        if (name.isEmpty() || !std::all_of(name.cbegin(), name.cend(), isTokenChar))
            throw NetworkError(NetworkError::Kind::invalidRequest, QNetworkReply::NoError, u"nom d'en-tête invalide"_s);
        if (std::any_of(value.cbegin(), value.cend(), isControlChar))
            throw NetworkError(NetworkError::Kind::invalidRequest, QNetworkReply::NoError,
                               u"l'en-tête « %1 » contient un caractère de contrôle"_s.arg(QString::fromLatin1(name)));
    }
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request, HttpCancellation cancellation)
{
    checkHeaders(request.headers);
    if (cancellation.isCancelled() || m_halted || !m_network)
        throw NetworkError::cancelled();

    QNetworkRequest outgoing(request.url);
    outgoing.setTransferTimeout(int(std::max<qint64>(1, request.timeout.count())));
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        outgoing.setRawHeader(name, value);
    // Qt decodes a compressed answer itself only when it chose the encodings, and then it drops the length the head
    // announced and ends a body cut short as a whole one. Asked for here, the encodings leave Qt's hands: the body
    // comes as it was sent, is measured against its length, then decoded.
    const bool decodeHere = !hasHeader(request.headers, "Accept-Encoding");
    if (decodeHere)
        outgoing.setRawHeader("Accept-Encoding", kDecodedEncodings);

    auto flight = std::make_shared<Flight>();
    if (request.method == "HEAD") {
        // Qt's own HEAD: sent as a custom method, its answer would be awaited for the body its head announces.
        flight->reply = m_network->head(outgoing);
    } else if (request.resend == HttpRequest::Resend::never) {
        auto *body = new HttpOneShotBody(request.bodyDevice ? QByteArray() : request.body, request.bodyDevice,
                                         displayableAddress(request));
        const qint64 length = request.bodyDevice ? request.bodyDevice->size() - request.bodyDevice->pos()
                                                 : request.body.size();
        outgoing.setHeader(QNetworkRequest::ContentLengthHeader, length);
        outgoing.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        // Over HTTP/2 Qt may also repeat a request on a fresh connection; HTTP/1.1 has the one rule above.
        outgoing.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        flight->reply = m_network->sendCustomRequest(outgoing, request.method, body);
        body->setParent(flight->reply); // read until the reply ends, gone with it
    } else {
        flight->reply = request.bodyDevice ? m_network->sendCustomRequest(outgoing, request.method, request.bodyDevice)
                                           : m_network->sendCustomRequest(outgoing, request.method, request.body);
    }
    QNetworkReply *reply = flight->reply;
    const qint64 cap = request.maxReplyBytes;
    QObject::connect(reply, &QNetworkReply::finished, reply, [flight] { flight->stop(Flight::End::finished); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [flight](qint64 sent, qint64) { flight->bodySent = std::max(flight->bodySent, sent); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [flight, cap](qint64 received, qint64 total) {
        if (received > cap || total > cap)
            flight->stop(Flight::End::tooLarge);
    });
    // Destroyed unfinished: its manager went away.
    QObject::connect(reply, &QObject::destroyed, QCoreApplication::instance(),
                     [flight] { flight->stop(Flight::End::cancelled); });
    const std::weak_ptr<Flight> weak = flight;
    const quint64 subscription = cancellation.subscribe([weak] {
        if (const std::shared_ptr<Flight> alive = weak.lock())
            alive->stop(Flight::End::cancelled);
    });
    std::erase_if(m_flights, [](const std::weak_ptr<Flight> &f) { return f.expired(); });
    m_flights.push_back(flight);

    // From here on the client may be gone: only the flight and the request's own values are used.
    co_await FlightEnd{flight.get()};
    cancellation.unsubscribe(subscription);
    if (flight->reply)
        flight->reply->deleteLater();

    if (flight->clientGone)
        throw NetworkError::cancelled();
    switch (flight->end) {
    case Flight::End::cancelled:
    case Flight::End::running:
        throw NetworkError::cancelled();
    case Flight::End::tooLarge:
        throw NetworkError(NetworkError::Kind::tooLarge, QNetworkReply::NoError, displayableAddress(request));
    case Flight::End::finished:
        break;
    }
    if (isTransportFailure(flight->error, flight->response.status))
        throw transportFailure(request, *flight);

    HttpResponse &response = flight->response;
    // Qt may end a reply whose connection closed part way through its body as if the body were whole: an error
    // status keeps the error it gave first, and a socket found closed is taken for the body's end. The bytes that
    // came tell; the request had gone out, so the service may have carried it out, as with any cut connection.
    const qint64 announced = announcedBodyLength(request.method, response);
    if (response.body.size() < announced) {
        flight->error = QNetworkReply::RemoteHostClosedError;
        flight->errorText = u"the connection closed after %1 of the %2 bytes its answer announced"_s.arg(
            QString::number(response.body.size()), QString::number(announced));
        throw transportFailure(request, *flight);
    }
    if (!decodeHere)
        co_return std::move(response);
    DecodedBody decoded = decodedBody(response, request.maxReplyBytes);
    switch (decoded.outcome) {
    case DecodedBody::Outcome::asSent:
        break;
    case DecodedBody::Outcome::decoded:
        response.body = std::move(decoded.bytes);
        // It counted the bytes as sent, not as decoded.
        response.headers.removeIf([](const auto &header) {
            return QByteArrayView(header.first).compare("Content-Length", Qt::CaseInsensitive) == 0;
        });
        break;
    case DecodedBody::Outcome::tooLarge:
        throw NetworkError(NetworkError::Kind::tooLarge, QNetworkReply::NoError, displayableAddress(request));
    case DecodedBody::Outcome::unreadable:
        flight->error = QNetworkReply::ProtocolFailure;
        flight->errorText = u"its %1 body does not decode"_s.arg(
            QString::fromLatin1(response.header("Content-Encoding")));
        throw transportFailure(request, *flight);
    }
    co_return std::move(response);
}

} // namespace vesko
