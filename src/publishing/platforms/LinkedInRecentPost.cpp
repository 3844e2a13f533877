// The one look at the author's recent LinkedIn posts after a creation whose outcome was unclear.
#include "publishing/platforms/LinkedInAPIClient.h"

#include "backend/NetworkError.h"
#include "backend/http/HttpClient.h"
#include "publishing/platforms/PlatformsLog.h"
#include "publishing/platforms/RecentPostLookup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Only the newest ten posts are examined.
constexpr int kListedPosts = 10;

} // namespace

// Lists the author's posts sorted by creation. It returns the id of the first entry, in listing
// order, that recentpost::matches() accepts against the sent commentary and `sentAt`.
QCoro::Task<std::optional<QString>> LinkedInAPIClient::findRecentPost(QString authorURN, QString accessToken,
                                                                      QString commentary, QDateTime sentAt,
                                                                      HttpCancellation cancellation) const
{
    HttpRequest request;
    request.url = makeURL(QStringList(u"posts"_s), {{u"author"_s, authorURN},
                                                    {u"q"_s, u"author"_s},
                                                    {u"count"_s, QString::number(kListedPosts)},
                                                    {u"sortBy"_s, u"CREATED"_s}});
    request.timeout = m_endpoints.restTimeout;
    // applyHeaders() adds the access token to the request.
    applyHeaders(request, accessToken);
    QJsonArray listed;
    try {
        const HttpResponse response = co_await m_http.send(std::move(request), std::move(cancellation));
        // Any status other than 200 means nothing was found, not an error.
        if (response.status != 200)
            co_return std::nullopt;
        listed = QJsonDocument::fromJson(response.body).object().value(u"elements"_s).toArray();
    } catch (const NetworkError &e) {
        if (e.kind() == NetworkError::Kind::cancelled)
            throw;
        qCWarning(lcPlatforms) << "the look at the recent LinkedIn posts failed:" << e.message();
        co_return std::nullopt;
    }
    for (const QJsonValue &entry : std::as_const(listed)) {
        const QJsonObject post = entry.toObject();
        // "createdAt" is read as epoch milliseconds from a JSON number.
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(qint64(post.value(u"createdAt"_s).toDouble()),
                                                                 QTimeZone::utc());
        // Entries without a text "id" or a numeric "createdAt" are skipped, whatever their
        // commentary.
        if (post.value(u"id"_s).isString() && post.value(u"createdAt"_s).isDouble()
            && recentpost::matches(post.value(u"commentary"_s).toString(), created, commentary, sentAt))
            co_return post.value(u"id"_s).toString();
    }
    co_return std::nullopt;
}

} // namespace vesko
