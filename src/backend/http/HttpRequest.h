#pragma once
// One HTTP request for HttpClient, and the answer it gives back. Plain values.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QUrl>

#include <chrono>

QT_BEGIN_NAMESPACE
class QIODevice;
QT_END_NAMESPACE

namespace vesko {

// Header names and values, sent in this order.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    // Whether the transport may send the request again by itself. Qt's HTTP/1 channel sends a request a second
    // time when its connection closes after the service read it but before any answer byte (a proxy, a load
    // balancer, a mobile network): harmless for a look-up or an upload nobody sees, a second post for a request
    // that creates one.
    // - allowed: the default; the transport may repeat the request.
    // - never: for every request that creates something the user sees (a post). The body is streamed once from a
    //   device that cannot rewind, with its Content-Length, unbuffered and over HTTP/1.1, so that where Qt would
    //   send again it fails instead (a transport NetworkError with the code ContentReSendError).
    enum class Resend { allowed, never };

    static constexpr std::chrono::milliseconds defaultTimeout{60'000};
    static constexpr qint64 defaultMaxReplyBytes = 16 * 1024 * 1024;

    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // When set, the body is streamed from this open device instead of `body` (large uploads). Not owned: it must
    // stay open until the request ends.
    QIODevice *bodyDevice = nullptr;
    // Longest silence on the connection before the request fails as timed out.
    std::chrono::milliseconds timeout = defaultTimeout;
    // A reply announcing or bringing more bytes than this is aborted.
    qint64 maxReplyBytes = defaultMaxReplyBytes;
    Resend resend = Resend::allowed;
    // Secrets the request carries where no key header or token-like query item shows them (a token in the address's
    // path): masked, with those, wherever the request is described (error texts, log lines).
    QStringList secrets;

    // Appends a header; returns the request so calls chain.
    HttpRequest &withHeader(const QByteArray &name, const QByteArray &value);
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status <= 299; }
    // Value of the first header called `name`, compared without case; empty when there is none.
    QByteArray header(QByteArrayView name) const;
};

} // namespace vesko
