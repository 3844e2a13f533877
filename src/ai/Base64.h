#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) for the image data that AI requests and replies
// carry as JSON text.
#include <QByteArray>
#include <QString>

#include <optional>

namespace vesko {

// Bytes of the Base64 text of `bytes` bytes.
qsizetype base64Size(qsizetype bytes);
// Writes the Base64 of `data` to `out`, which holds base64Size(data.size()) bytes.
void writeBase64(const QByteArray &data, char *out);
// The bytes of a strictly formed Base64 text: standard alphabet, length a multiple of four, padding only at the
// end. Nothing for anything else, white space included, and for an empty text (no image is empty).
std::optional<QByteArray> decodeBase64Strict(const QString &text);

} // namespace vesko
