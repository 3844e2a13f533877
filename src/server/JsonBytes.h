#pragma once
// JSON text written straight into bytes, for answers too large to build as QJsonObject trees first. Strings come
// out exactly as QJsonDocument's compact form writes them (the same escapes, UTF-8 otherwise), so a client cannot
// tell the two apart; the caller writes an object's members in QJsonObject's order (keys sorted).
#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

namespace vesko {

// The most bytes a quoted JSON string of `units` bytes of UTF-8 (or UTF-16 code units) takes.
constexpr qsizetype jsonStringBound(qsizetype units)
{
    return 6 * units + 2;
}

// Writes `text` (UTF-8) as a quoted JSON string at `out`, which has room for jsonStringBound(text.size()) bytes;
// the end of what it wrote. Each byte that starts no well-formed UTF-8 sequence becomes U+FFFD.
char *writeJsonString(char *out, QByteArrayView text);
// The same at the end of `out`.
void appendJsonString(QByteArray &out, QByteArrayView text);
// Appends `text` as a quoted JSON string; a lone surrogate is written as its \u escape.
void appendJsonString(QByteArray &out, QStringView text);

// Room for `bytes` more at the end of `out` (growing it geometrically); where they go. End with finishWriting()
// before anything else touches `out`.
char *startWriting(QByteArray &out, qsizetype bytes);
// Ends a write that stopped at `end`.
void finishWriting(QByteArray &out, const char *end);

} // namespace vesko
