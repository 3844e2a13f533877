/*
 * Splits a multipart/form-data body into its parts and refuses any layout that strays from the
 * exact form the header describes. It first checks the opening delimiter line and the closing
 * "--boundary--" line, then walks between them. Each part's header block runs to the first blank
 * line, and its data runs to the next CRLF followed by the delimiter. Any deviation gives no
 * result at all rather than a partial list.
 */
#include "support/MultipartParts.h"

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QByteArray kPartCrlf = "\r\n"_ba;

} // namespace

std::optional<QList<MultipartPart>> multipartParts(const QByteArray &body, const QByteArray &boundary)
{
    const QByteArray delimiter = "--"_ba + boundary;
    if (!body.startsWith(delimiter + kPartCrlf) || !body.endsWith(kPartCrlf + delimiter + "--"_ba + kPartCrlf))
        return std::nullopt;
    QList<MultipartPart> parts;
    qsizetype at = delimiter.size() + 2;
    // With boundary "b" the body ends in CRLF "--b--" CRLF, so closing is the size minus 7, the
    // offset of "--b--" just past its leading CRLF.
    const qsizetype closing = body.size() - (delimiter.size() + 4);
    while (at < closing) {
        const qsizetype headersEnd = body.indexOf(kPartCrlf + kPartCrlf, at);
        if (headersEnd < 0)
            return std::nullopt;
        // Splitting on LF alone leaves a trailing CR on every header line but the last, which the
        // loop below strips.
        const QList<QByteArray> headers = body.mid(at, headersEnd - at).split('\n');
        const qsizetype dataStart = headersEnd + 4;
        // Data ends at the first CRLF followed by the delimiter, so it may contain CRLFs but never
        // that sequence.
        qsizetype next = body.indexOf(kPartCrlf + delimiter, dataStart);
        if (next < 0)
            return std::nullopt;
        MultipartPart part;
        part.data = body.mid(dataStart, next - dataStart);
        bool typed = false;
        for (QByteArray header : headers) {
            if (header.endsWith('\r'))
                header.chop(1);
            static const QByteArray disposition = "Content-Disposition: form-data; name=\""_ba;
            if (header.startsWith(disposition)) {
                const QByteArray rest = header.mid(disposition.size());
                const qsizetype quote = rest.indexOf('"');
                if (quote < 0)
                    return std::nullopt;
                part.name = QString::fromUtf8(rest.left(quote));
                const QByteArray after = rest.mid(quote + 1);
                // mid(12, size − 13) drops the 12-byte '; filename="' prefix and the closing
                // quote. Any other text after the name's quote rejects the body.
                if (after.startsWith("; filename=\"") && after.endsWith('"'))
                    part.fileName = QString::fromUtf8(after.mid(12, after.size() - 13));
                else if (!after.isEmpty())
                    return std::nullopt;
            } else if (header.startsWith("Content-Type: ")) {
                part.contentType = header.mid(14);
                typed = true;
            } else {
                return std::nullopt;
            }
        }
        // A part needs a non-empty name, and a Content-Type exactly when it has a filename. A file
        // part without a type, or a plain field with one, rejects the body.
        if (part.name.isEmpty() || part.fileName.has_value() != typed)
            return std::nullopt;
        parts.append(part);
        // Steps past the CRLF and the delimiter just found. Unless that was the closing delimiter,
        // a CRLF must follow before the next part's headers.
        at = next + 2 + delimiter.size();
        if (at < closing) {
            if (body.mid(at, 2) != kPartCrlf)
                return std::nullopt;
            at += 2;
        }
    }
    return parts;
}

} // namespace vesko
