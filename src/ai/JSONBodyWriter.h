#pragma once
// Serialises a JSON request body whose image bytes travel as Base64 text, encoding each image once, straight into
// the output buffer. Building the same body as a QJsonObject would copy every image several times (Base64, then
// UTF-16, then back to UTF-8), which for five photos means tens of megabytes of copying per request.
//
// Use: put inlineBase64() where the text value belongs, then write() the object. The writer keeps the images
// (implicitly shared, not copied) until it goes. Values are plain; nothing here can fail.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace vesko {

class JSONBodyWriter {
public:
    JSONBodyWriter();

    // A text value that write() turns into `prefix` followed by `data` in Base64 (standard alphabet, no line
    // breaks). `prefix` is escaped like any JSON text.
    QString inlineBase64(const QByteArray &data, const QString &prefix = {});
    // `body` as compact JSON (UTF-8), with every value from inlineBase64() filled in.
    QByteArray write(const QJsonObject &body) const;

private:
    struct Inline {
        QByteArray marker;
        QByteArray data;
    };

    QByteArray m_nonce;
    QList<Inline> m_inlines;
};

} // namespace vesko
