#include "server/JsonBytes.h"

#include <QtAlgorithms>
#include <QtEndian>

#include <cstring>

namespace vesko {

namespace {

constexpr char jsonBytesHex[] = "0123456789abcdef";

char *jsonBytesUnicodeEscape(char *out, char16_t code)
{
    *out++ = '\\';
    *out++ = 'u';
    *out++ = jsonBytesHex[(code >> 12) & 0xF];
    *out++ = jsonBytesHex[(code >> 8) & 0xF];
    *out++ = jsonBytesHex[(code >> 4) & 0xF];
    *out++ = jsonBytesHex[code & 0xF];
    return out;
}

// An ASCII character, escaped where JSON wants it.
char *jsonBytesAscii(char *out, char c)
{
    const char *escape = nullptr;
    switch (c) {
    case '"':
        escape = "\\\"";
        break;
    case '\\':
        escape = "\\\\";
        break;
    case '\b':
        escape = "\\b";
        break;
    case '\f':
        escape = "\\f";
        break;
    case '\n':
        escape = "\\n";
        break;
    case '\r':
        escape = "\\r";
        break;
    case '\t':
        escape = "\\t";
        break;
    default:
        if (uchar(c) < 0x20)
            return jsonBytesUnicodeEscape(out, char16_t(c));
        *out++ = c;
        return out;
    }
    *out++ = escape[0];
    *out++ = escape[1];
    return out;
}

bool jsonBytesPlain(uchar c)
{
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// How many of the eight bytes at `p` need no escape before the first that does (8: none does). Each byte is
// flagged when it is below 0x20, a quote, a backslash or not ASCII; the subtractions may flag bytes above a flagged
// one too, never below it, so the lowest flag is exact.
qsizetype jsonBytesPlainPrefix(const uchar *p)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    const quint64 word = qFromLittleEndian<quint64>(p); // the first byte lowest
    const auto zeroAt = [](quint64 x) { return (x - ones) & ~x & highs; };
    const quint64 control = (word - 0x20 * ones) & ~word & highs;
    const quint64 flagged = control | zeroAt(word ^ ('"' * ones)) | zeroAt(word ^ ('\\' * ones)) | (word & highs);
    if (!flagged)
        return 8;
    return qsizetype(qCountTrailingZeroBits(flagged) / 8);
}

// The length of the well-formed UTF-8 sequence at `p` (before `end`), 0 when it is not one.
qsizetype jsonBytesSequence(const uchar *p, const uchar *end)
{
    const uchar lead = *p;
    qsizetype length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

char *writeJsonString(char *out, QByteArrayView text)
{
    *out++ = '"';
    const auto *p = reinterpret_cast<const uchar *>(text.data());
    const uchar *const end = p + text.size();
    while (p < end) {
        // Runs of characters needing no escape are copied at once, found eight bytes at a time.
        const uchar *run = p;
        while (end - run >= 8) {
            const qsizetype plain = jsonBytesPlainPrefix(run);
            run += plain;
            if (plain < 8)
                break;
        }
        while (run < end && jsonBytesPlain(*run))
            ++run;
        std::memcpy(out, p, size_t(run - p));
        out += run - p;
        p = run;
        if (p == end)
            break;
        if (*p < 0x80) {
            out = jsonBytesAscii(out, char(*p++));
        } else if (const qsizetype length = jsonBytesSequence(p, end)) {
            std::memcpy(out, p, size_t(length));
            out += length;
            p += length;
        } else {
            std::memcpy(out, "\xEF\xBF\xBD", 3);
            out += 3;
            ++p;
        }
    }
    *out++ = '"';
    return out;
}

void appendJsonString(QByteArray &out, QByteArrayView text)
{
    finishWriting(out, writeJsonString(startWriting(out, jsonStringBound(text.size())), text));
}

void appendJsonString(QByteArray &out, QStringView text)
{
    char *to = startWriting(out, jsonStringBound(text.size()));
    *to++ = '"';
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            to = jsonBytesAscii(to, char(c));
        } else if (c < 0x800) {
            *to++ = char(0xC0 | (c >> 6));
            *to++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
            const char32_t code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
            *to++ = char(0xF0 | (code >> 18));
            *to++ = char(0x80 | ((code >> 12) & 0x3F));
            *to++ = char(0x80 | ((code >> 6) & 0x3F));
            *to++ = char(0x80 | (code & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            to = jsonBytesUnicodeEscape(to, c);
        } else {
            *to++ = char(0xE0 | (c >> 12));
            *to++ = char(0x80 | ((c >> 6) & 0x3F));
            *to++ = char(0x80 | (c & 0x3F));
        }
    }
    *to++ = '"';
    finishWriting(out, to);
}

char *startWriting(QByteArray &out, qsizetype bytes)
{
    const qsizetype size = out.size();
    if (out.capacity() - size < bytes)
        out.reserve(std::max(size + bytes, 2 * out.capacity()));
    out.resize(size + bytes); // finishWriting() takes back what was not written
    return out.data() + size;
}

void finishWriting(QByteArray &out, const char *end)
{
    out.resize(end - out.constData());
}

} // namespace vesko
