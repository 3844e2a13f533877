#pragma once
// What the request core checks of an answer's body before handing it back: that every byte its head announced came,
// and, for a body the service compressed, what it decodes to. Pure functions on values.
#include "backend/http/HttpRequest.h"

namespace vesko {

// The encodings the request core asks services for and decodes itself, as an Accept-Encoding value.
inline constexpr char kDecodedEncodings[] = "gzip, deflate";

// The Content-Length the answer's head announced, or -1 when it announced none (or no number, or a transfer coding
// that overrides it), or when the answer carries no body whatever its head says: the answer to a HEAD request, a
// 1xx, 204 or 304 status.
qint64 announcedBodyLength(QByteArrayView method, const HttpResponse &response);

struct DecodedBody {
    enum class Outcome {
        asSent,     // no encoding the core decodes, or an empty body: `bytes` is the body as it came
        decoded,    // `bytes` is the decoded body
        tooLarge,   // it decodes to more than the cap
        unreadable, // damaged, or it ends before its compressed stream does
    };
    Outcome outcome = Outcome::asSent;
    QByteArray bytes;
};

// The answer's body decoded from its Content-Encoding (gzip, x-gzip or deflate) into at most `cap` bytes.
DecodedBody decodedBody(const HttpResponse &response, qint64 cap);

} // namespace vesko
