/*
 * Builds request bodies. formEncoded joins percent-encoded name=value pairs with "&".
 * MultipartBody keeps each field or file as separate byte pieces framed by its boundary, and adds
 * the closing delimiter only when size, toByteArray or device asks for it, so fields can still be
 * added after any of those calls. device hands the closed pieces to a PiecesDevice and opens it
 * read-only.
 */
#include "backend/http/FormBody.h"

#include "backend/http/PiecesDevice.h"

#include <QUrl>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QByteArray kCrlf = "\r\n"_ba;

} // namespace

QByteArray formEncoded(const FormFields &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // "&" goes only between pairs, so one field gives "a=b" and an empty list gives an empty
        // body.
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    // toPercentEncoding already writes "+" as "%2B"; kept explicit because a bare "+" reads as a space.
    return body.replace('+', "%2B"_ba);
}

QByteArray MultipartBody::newBoundary()
{
    return "vesko-"_ba + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

MultipartBody::MultipartBody(QByteArray boundary)
    : m_boundary(std::move(boundary))
{
}

QByteArray MultipartBody::contentType() const
{
    return "multipart/form-data; boundary="_ba + m_boundary;
}

void MultipartBody::addField(const QString &name, const QString &value)
{
    m_pieces.append("--"_ba + m_boundary + kCrlf + "Content-Disposition: form-data; name=\""_ba + name.toUtf8() + '"'
                    + kCrlf + kCrlf + value.toUtf8() + kCrlf);
}

void MultipartBody::addFile(const QString &name, const QString &fileName, const QString &mimeType,
                            const QByteArray &data)
{
    m_pieces.append("--"_ba + m_boundary + kCrlf + "Content-Disposition: form-data; name=\""_ba + name.toUtf8()
                    + "\"; filename=\""_ba + fileName.toUtf8() + '"' + kCrlf + "Content-Type: "_ba + mimeType.toUtf8()
                    + kCrlf + kCrlf);
    // The data stays a piece of its own, followed by the CRLF that ends the part before the next
    // "--" and boundary.
    m_pieces.append(data);
    m_pieces.append(kCrlf);
}

QList<QByteArray> MultipartBody::closedPieces() const
{
    QList<QByteArray> pieces = m_pieces;
    // The delimiter goes onto a copy, so m_pieces stays open; a body with no parts closes to "--",
    // the boundary, "--" and CRLF.
    pieces.append("--"_ba + m_boundary + "--"_ba + kCrlf);
    return pieces;
}

qint64 MultipartBody::size() const
{
    qint64 total = 0;
    for (const QByteArray &piece : closedPieces())
        total += piece.size();
    return total;
}

QByteArray MultipartBody::toByteArray() const
{
    const QList<QByteArray> pieces = closedPieces();
    QByteArray body;
    // Reserving the full closed size lets the appends below fill the array without reallocating.
    body.reserve(size());
    for (const QByteArray &piece : pieces)
        body += piece;
    return body;
}

std::unique_ptr<QIODevice> MultipartBody::device() const
{
    auto device = std::make_unique<PiecesDevice>(closedPieces());
    device->open(QIODevice::ReadOnly);
    return device;
}

} // namespace vesko
