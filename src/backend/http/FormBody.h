#pragma once
// Request bodies the platform clients send: URL-encoded forms, and multipart forms carrying one file.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

QT_BEGIN_NAMESPACE
class QIODevice;
QT_END_NAMESPACE

namespace vesko {

// Form fields, sent in this order.
using FormFields = QList<std::pair<QString, QString>>;

// A form of one field. Coroutines build their forms through this rather than a braced list, which g++ 12
// miscompiles inside a coroutine.
inline FormFields formField(QString name, QString value)
{
    FormFields fields;
    fields.append({std::move(name), std::move(value)});
    return fields;
}

// "name=value&…" with names and values percent-encoded (everything but letters, digits and "-._~"), so that "&",
// "=", spaces and "+" inside a value travel as themselves ("+" as "%2B").
QByteArray formEncoded(const FormFields &fields);

// A multipart/form-data body of text fields and files, kept as pieces so a large file is never copied into the
// body: the file's bytes are shared with the caller (QByteArray is implicitly shared) until they are read.
class MultipartBody {
public:
    // "vesko-" followed by a fresh random UUID in upper case.
    static QByteArray newBoundary();

    explicit MultipartBody(QByteArray boundary = newBoundary());

    const QByteArray &boundary() const { return m_boundary; }
    // "multipart/form-data; boundary=…"
    QByteArray contentType() const;

    void addField(const QString &name, const QString &value);
    void addFile(const QString &name, const QString &fileName, const QString &mimeType, const QByteArray &data);

    // The total number of bytes once closed.
    qint64 size() const;
    // The whole body in one array (one copy of everything).
    QByteArray toByteArray() const;
    // The body as an open read-only device that reads the pieces where they lie; the caller owns it.
    std::unique_ptr<QIODevice> device() const;

private:
    QList<QByteArray> closedPieces() const;

    QByteArray m_boundary;
    QList<QByteArray> m_pieces;
};

} // namespace vesko
