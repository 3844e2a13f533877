#pragma once
// The one way this application sends HTTP requests. Each service client owns one HttpClient on the application's
// network manager and maps the answers to its own error family.
//
// Every request has a transfer time-out, follows redirects only to the same scheme, host and port (requests carry
// keys), refuses header names and values holding control characters before sending, and is aborted when its reply
// grows past its size cap. Any HTTP status is returned, not thrown, with its whole body: a body shorter than the
// Content-Length its head announced is a cut connection. Unless the caller sets Accept-Encoding, services may
// compress the body (gzip, deflate); it comes back decoded, without its Content-Length, the cap holding for the
// decoded bytes. A caller that sets Accept-Encoding gets the body as sent.
//
// Which requests the transport may send twice: by default Qt may repeat a request whose connection closed before
// any answer byte came. A request marked HttpRequest::Resend::never is never repeated: it goes once, and where Qt
// would repeat it the caller gets a transport NetworkError (code ContentReSendError) whose outcome is unknown.
//
// Failures are thrown as NetworkError: transport (no connection, cut connection, an answer cut short or whose
// compressed body does not decode, refused redirect), timeout, tooLarge, invalidRequest (a bad header; the value is
// never repeated), cancelled (the caller's HttpCancellation fired, or this client or its network manager was
// destroyed while the request ran). The caller is always resumed from the event loop, never from inside a
// destructor, and no error text carries a secret or a query string.
// Main-thread object.
#include "backend/http/HttpCancellation.h"
#include "backend/http/HttpRequest.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QPointer>

#include <memory>
#include <vector>

namespace vesko {

class HttpClient {
public:
    // `network` is not owned; when it goes away, requests in flight and later ones end as cancelled.
    explicit HttpClient(QNetworkAccessManager &network);
    // Ends the requests in flight: their callers get NetworkError::cancelled.
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Null once the manager has been destroyed.
    QNetworkAccessManager *network() const { return m_network; }

    // The running request does not touch this client after it is sent, so the client may go at any time.
    QCoro::Task<HttpResponse> send(HttpRequest request, HttpCancellation cancellation = {});

    // Ends the requests in flight, and refuses those sent until resume(), all with NetworkError::cancelled: the work
    // they belong to has reached its bound and their answers are no longer awaited.
    void halt();
    void resume() { m_halted = false; }
    bool isHalted() const { return m_halted; }

    // Throws NetworkError::invalidRequest unless every name is a token and no value holds a control character
    // (CR, LF, NUL or any other below space except tab, or DEL).
    static void checkHeaders(const HttpHeaders &headers);

    // One request in flight; internal.
    struct Flight;

private:
    QPointer<QNetworkAccessManager> m_network;
    std::vector<std::weak_ptr<Flight>> m_flights;
    bool m_halted = false;
};

} // namespace vesko
