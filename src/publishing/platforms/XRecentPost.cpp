// The one look at the user's recent X posts after a creation whose outcome was unclear.
#include "publishing/platforms/XAPIClient.h"

#include "backend/NetworkError.h"
#include "backend/http/HttpClient.h"
#include "backend/http/HttpUrl.h"
#include "publishing/platforms/PlatformsLog.h"
#include "publishing/platforms/RecentPostLookup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Only the ten newest posts since the start time are considered, so the post that was sent must be
// among them.
constexpr int kListedPosts = 10;
constexpr std::chrono::seconds kLookupTimeout{30};

// X lists texts with "&", "<" and ">" as HTML entities.
QString unescapedText(QString text)
{
    // "&amp;" is replaced last so that "&amp;lt;" becomes "&lt;" and not "<".
    return text.replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s).replace(u"&amp;"_s, u"&"_s);
}

} // namespace

QCoro::Task<std::optional<QString>> XAPIClient::findRecentPost(QString accessToken, QString text, QDateTime sentAt,
                                                               HttpCancellation cancellation) const
{
    // Each request of the look is a GET carrying the bearer token with its own 30 s time-out.
    const auto get = [&accessToken](const QUrl &url) {
        HttpRequest request;
        request.url = url;
        request.timeout = kLookupTimeout;
        request.withHeader("Authorization"_ba, "Bearer "_ba + accessToken.toUtf8());
        return request;
    };
    QJsonArray listed;
    try {
        const HttpResponse me = co_await m_http.send(get(address(u"users/me"_s)), cancellation);
        const QJsonValue userId = QJsonDocument::fromJson(me.body).object().value(u"data"_s).toObject().value(u"id"_s);
        // Any status other than 200, or a reply without a string user id, gives no match instead
        // of an error.
        if (me.status != 200 || !userId.isString())
            co_return std::nullopt;
        QueryItems query;
        query.insert(u"max_results"_s, QString::number(kListedPosts));
        // The start time is moved back by the clock slack to allow for skew between this machine
        // and X.
        query.insert(u"start_time"_s, sentAt.addSecs(-recentpost::clockSlackSeconds).toUTC().toString(Qt::ISODate));
        query.insert(u"tweet.fields"_s, u"created_at"_s);
        const HttpResponse posts = co_await m_http.send(
            get(joinedUrl(m_endpoints.api, u"users/"_s + userId.toString() + u"/tweets"_s, query)), cancellation);
        if (posts.status != 200)
            co_return std::nullopt;
        listed = QJsonDocument::fromJson(posts.body).object().value(u"data"_s).toArray();
    } catch (const NetworkError &e) {
        if (e.kind() == NetworkError::Kind::cancelled)
            throw;
        qCWarning(lcPlatforms) << "the look at the recent X posts failed:" << e.message();
        co_return std::nullopt;
    }
    // The first listed post with a string id whose unescaped text and creation time
    // recentpost::matches() accepts is taken as the one that was sent.
    for (const QJsonValue &entry : std::as_const(listed)) {
        const QJsonObject post = entry.toObject();
        const QDateTime created = QDateTime::fromString(post.value(u"created_at"_s).toString(), Qt::ISODateWithMs);
        if (post.value(u"id"_s).isString()
            && recentpost::matches(unescapedText(post.value(u"text"_s).toString()), created, text, sentAt))
            co_return post.value(u"id"_s).toString();
    }
    co_return std::nullopt;
}

} // namespace vesko
