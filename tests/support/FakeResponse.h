#pragma once
// A scripted answer for FakeServer: status, headers and body, plus how it is delivered (at once, after a delay, held
// until the test releases it, or cut off part way through the body). Plain value, cheap enough to copy in tests.
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QPair>

#include <chrono>

namespace vesko {

struct FakeResponse {
    int status = 200;
    // Sent in this order. Content-Length is added from the body unless set here, so a test can also announce a
    // length that does not match.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Wait this long after the request (or after its release, when held) before sending anything.
    std::chrono::milliseconds delay{0};
    // Keep the answer back until FakeServer::release().
    bool held = false;
    // When not negative: send the status line, the headers announcing the whole body, this many body bytes, then
    // close the connection.
    qsizetype dropAfterBodyBytes = -1;

    // A status with an empty body.
    static FakeResponse withStatus(int status);
    // `value` written as compact JSON with Content-Type application/json.
    static FakeResponse json(const QJsonValue &value, int status = 200);
    // `raw` sent as is with Content-Type application/json: exact 64-bit numbers, malformed or truncated JSON.
    static FakeResponse rawJson(const QByteArray &raw, int status = 200);
    static FakeResponse text(const QByteArray &body, int status = 200,
                             const QByteArray &contentType = QByteArrayLiteral("text/plain; charset=utf-8"));

    // Copies with one more property, so answers read as one expression:
    // FakeResponse::json(error, 429).withHeader("Retry-After", "3").delayedBy(50ms)
    FakeResponse withHeader(const QByteArray &name, const QByteArray &value) const;
    FakeResponse delayedBy(std::chrono::milliseconds wait) const;
    FakeResponse heldBack() const;
    FakeResponse droppedAfter(qsizetype bodyBytes) const;

    // Value of the first header called `name`, compared without case; empty when there is none.
    QByteArray header(QByteArrayView name) const;
};

} // namespace vesko

// Data-driven tests carry canned answers in their rows.
Q_DECLARE_METATYPE(vesko::FakeResponse)
