/*
 * Builds scripted answers. The factories set status, a Content-Type and a body, and the chainable
 * modifiers each return an altered copy, leaving the receiver unchanged, so one base answer can be
 * reused in variants. json() writes compact text and hands it to rawJson(), which passes it on to
 * text().
 */
#include "support/FakeResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesko {

FakeResponse FakeResponse::withStatus(int status)
{
    FakeResponse answer;
    answer.status = status;
    return answer;
}

FakeResponse FakeResponse::json(const QJsonValue &value, int status)
{
    QJsonDocument document;
    // Arrays and objects go straight into the document; every other value takes the branch below.
    if (value.isArray())
        document.setArray(value.toArray());
    else if (value.isObject())
        document.setObject(value.toObject());
    else
        // A bare scalar is valid JSON text, but QJsonDocument only holds objects and arrays: write it through a
        // one-element array and strip the brackets.
        return rawJson(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).chopped(1).sliced(1), status);
    return rawJson(document.toJson(QJsonDocument::Compact), status);
}

FakeResponse FakeResponse::rawJson(const QByteArray &raw, int status)
{
    return text(raw, status, QByteArrayLiteral("application/json"));
}

FakeResponse FakeResponse::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    FakeResponse answer;
    answer.status = status;
    // Content-Type is always the first header; withHeader() appends after it, so adding another
    // Content-Type leaves two.
    answer.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    answer.body = body;
    return answer;
}

FakeResponse FakeResponse::withHeader(const QByteArray &name, const QByteArray &value) const
{
    // Working on a copy leaves the receiver unchanged.
    FakeResponse copy = *this;
    copy.headers.append({name, value});
    return copy;
}

FakeResponse FakeResponse::delayedBy(std::chrono::milliseconds wait) const
{
    FakeResponse copy = *this;
    copy.delay = wait;
    return copy;
}

FakeResponse FakeResponse::heldBack() const
{
    FakeResponse copy = *this;
    copy.held = true;
    return copy;
}

FakeResponse FakeResponse::droppedAfter(qsizetype bodyBytes) const
{
    FakeResponse copy = *this;
    copy.dropAfterBodyBytes = bodyBytes;
    return copy;
}

// Compared without case, the first match wins, so a Content-Type added later by withHeader() is
// not the one returned.
QByteArray FakeResponse::header(QByteArrayView name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

} // namespace vesko
