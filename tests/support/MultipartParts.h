#pragma once
// Strict reading of a multipart/form-data body for the fakes: exactly "--b CRLF headers CRLF CRLF data CRLF …
// --b-- CRLF", with a Content-Disposition naming each part and a Content-Type on file parts only.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vesko {

struct MultipartPart {
    QString name;
    std::optional<QString> fileName; // set for a file part
    QByteArray contentType;          // the file part's
    QByteArray data;
};

// The parts in order; nothing for any other layout.
std::optional<QList<MultipartPart>> multipartParts(const QByteArray &body, const QByteArray &boundary);

} // namespace vesko
