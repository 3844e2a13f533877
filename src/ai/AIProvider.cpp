/*
 * Supplies the default news research, which returns no summary, and two helpers the providers
 * share: the request's JSON schema parsed into an object, and an endpoint URL built from a base
 * and a path.
 */
#include "ai/AIProvider.h"

#include <QJsonDocument>

namespace vesko {

QCoro::Task<std::optional<QString>> AIProvider::researchNews(AIResearchRequest)
{
    co_return std::nullopt;
}

std::optional<QJsonObject> schemaObject(const AITextRequest &request)
{
    if (!request.jsonSchema)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument schema = QJsonDocument::fromJson(request.jsonSchema->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !schema.isObject())
        return std::nullopt;
    return schema.object();
}

QUrl endpointURL(const QUrl &base, const QString &path)
{
    QUrl url = base;
    // The base path's one trailing "/" is dropped and `path` is appended as is, so `path` supplies
    // the separator: base path "/v1/" with "/chat" gives "/v1/chat".
    QString joined = url.path(QUrl::FullyEncoded);
    if (joined.endsWith(u'/'))
        joined.chop(1);
    url.setPath(joined + path, QUrl::TolerantMode);
    return url;
}

} // namespace vesko
