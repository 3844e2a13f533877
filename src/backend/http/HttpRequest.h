#pragma once
// One HTTP request for HttpClient, and the answer it gives back. Plain values.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>

QT_BEGIN_NAMESPACE
class QIODevice;
QT_END_NAMESPACE

namespace vesko {

// Header names and values, sent in this order.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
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
