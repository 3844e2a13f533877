#include "backend/http/HttpAnswerBody.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace vesko {

namespace {

// zlib's window bits: the largest window, read as a gzip stream, as a zlib stream or a gzip one, or as bare deflate.
constexpr int kGzip = 15 + 16;
constexpr int kZlibOrGzip = 15 + 32;
constexpr int kBareDeflate = -15;

DecodedBody inflated(const QByteArray &compressed, int windowBits, qint64 cap)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return {DecodedBody::Outcome::unreadable, {}};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(std::min<qsizetype>(compressed.size(), std::numeric_limits<uInt>::max()));

    QByteArray out;
    std::array<char, 16 * 1024> chunk;
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
        stream.avail_out = uInt(chunk.size());
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk.data(), qsizetype(chunk.size() - stream.avail_out));
        if (out.size() > cap) {
            inflateEnd(&stream);
            return {DecodedBody::Outcome::tooLarge, {}};
        }
    }
    inflateEnd(&stream);
    // Anything but the stream's own end (no more input, a damaged block, a bad check value) leaves it unread.
    if (result != Z_STREAM_END)
        return {DecodedBody::Outcome::unreadable, {}};
    return {DecodedBody::Outcome::decoded, out};
}

} // namespace

qint64 announcedBodyLength(QByteArrayView method, const HttpResponse &response)
{
    const int status = response.status;
    if (method == "HEAD" || (status >= 100 && status < 200) || status == 204 || status == 304)
        return -1;
    // A transfer coding (chunked) delimits the body itself and overrides any length the head gives.
    const QByteArray value = response.header("Content-Length").trimmed();
    if (value.isEmpty() || !response.header("Transfer-Encoding").isEmpty())
        return -1;
    bool ok = false;
    const qint64 length = value.toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

DecodedBody decodedBody(const HttpResponse &response, qint64 cap)
{
    const QByteArray coding = response.header("Content-Encoding").trimmed().toLower();
    if (response.body.isEmpty())
        return {DecodedBody::Outcome::asSent, response.body};
    if (coding == "gzip" || coding == "x-gzip")
        return inflated(response.body, kGzip, cap);
    if (coding == "deflate") {
        // The name means zlib's format, which some services send without its wrapper.
        DecodedBody decoded = inflated(response.body, kZlibOrGzip, cap);
        if (decoded.outcome == DecodedBody::Outcome::unreadable)
            decoded = inflated(response.body, kBareDeflate, cap);
        return decoded;
    }
    return {DecodedBody::Outcome::asSent, response.body};
}

} // namespace vesko
