/*
 * Encodes bytes as standard padded Base64 into a buffer the caller sizes with base64Size, and
 * decodes Base64 only when it is strictly formed. The encoder writes exactly that many characters
 * and no terminating zero.
 */
#include "ai/Base64.h"

namespace vesko {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
} // namespace

qsizetype base64Size(qsizetype bytes)
{
    // Rounds up to whole groups of four: 5 bytes give (5 + 2) / 3 * 4 = 8, and 0 bytes give 0.
    return (bytes + 2) / 3 * 4;
}

void writeBase64(const QByteArray &data, char *out)
{
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype whole = data.size() / 3 * 3;
    qsizetype i = 0;
    for (; i < whole; i += 3) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | unsigned(in[i + 2]);
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    // One or two leftover bytes become a padded final group: 5 bytes leave 2, written as three
    // characters and one '='.
    const qsizetype rest = data.size() - whole;
    if (rest == 0)
        return;
    const unsigned v = (unsigned(in[i]) << 16) | (rest == 2 ? unsigned(in[i + 1]) << 8 : 0u);
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *out = '=';
}

std::optional<QByteArray> decodeBase64Strict(const QString &text)
{
    if (text.isEmpty() || text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    // The loop below skips the padding characters; an '=' anywhere earlier fails the alphabet
    // test.
    const qsizetype padding = ascii.endsWith("==") ? 2 : ascii.endsWith('=') ? 1 : 0;
    for (qsizetype i = 0; i < ascii.size() - padding; ++i) {
        const char c = ascii.at(i);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                        || c == '/';
        if (!ok || text.at(i).unicode() > 0x7f)
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    // An empty decoded result is refused, as a decoding error is.
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return std::move(decoded.decoded);
}

} // namespace vesko
