#pragma once
// A post push body of exactly the length a test needs: a valid post (one variant, turned off) followed by spaces,
// which the server reads in memory as any push and stores as one post.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace vesko::test {

inline QByteArray paddedPostBody(qint64 size)
{
    using namespace Qt::StringLiterals;
    const QJsonArray variants{QJsonObject{{u"platform"_s, u"facebook"_s},
                                          {u"text"_s, u"Bonjour"_s},
                                          {u"enabled"_s, false},
                                          {u"externalId"_s, u"page-1"_s}}};
    const QJsonObject post{{u"id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                           {u"title"_s, u"Titre"_s},
                           {u"scheduledAt"_s, u"2031-01-01T10:00:00Z"_s},
                           {u"variants"_s, variants},
                           {u"media"_s, QJsonArray()}};
    const QByteArray json = QJsonDocument(post).toJson(QJsonDocument::Compact);
    return json + QByteArray(std::max<qint64>(0, size - json.size()), ' ');
}

} // namespace vesko::test
