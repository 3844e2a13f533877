#pragma once
// One request as a FakeServer received it, copied out of the connection so a test can keep and inspect it after the
// answer has gone. Plain value; nothing in it refers back to the server.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace vesko {

struct FakeRequest {
    QByteArray method; // upper case: "GET", "POST", …; empty for a method the parser does not know
    QString path;      // percent-decoded path without the query: "/v1/items"
    QUrlQuery query;   // the query string, items in the order sent
    QUrl url;          // the whole URL as requested, for checks on the encoded form
    // Headers as received; their order is not kept by the HTTP parser, so look them up by name.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Value of the first header called `name`, compared without case; empty when there is none.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The body read as JSON; a null document when the body is not valid JSON.
    QJsonDocument json() const;
};

} // namespace vesko
