/*
 * Sends requests that create something on a social platform and sorts the possible results into
 * three kinds. The first is a refusal the client reads from the status. The second is a network
 * failure that surely never left. The third is an unknown outcome that must not be retried as if
 * nothing happened. createdId() then reads the new item's identifier, and mayLookAfter() and
 * lookedAfter() govern one follow-up look for a post whose creation stayed unclear.
 */
#include "publishing/platforms/CreationRequest.h"

#include "backend/NetworkError.h"
#include "backend/http/HttpClient.h"
#include "model/social/SocialError.h"
#include "publishing/platforms/PlatformsLog.h"
#include "publishing/platforms/ReplyText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

using namespace Qt::StringLiterals;

namespace vesko {

QCoro::Task<HttpResponse> sendCreation(HttpClient &http, HttpRequest request, HttpCancellation cancellation)
{
    // Overrides whatever the caller set, so no transport-level retry can post twice.
    request.resend = HttpRequest::Resend::never;
    const QString path = request.url.path();
    std::optional<HttpResponse> response;
    std::optional<QString> unclear;
    try {
        response = co_await http.send(std::move(request), std::move(cancellation));
    } catch (const NetworkError &e) {
        // A failure that surely never reached the service is rethrown unchanged, so the caller may
        // offer a plain retry.
        if (!e.mayHaveReachedService())
            throw;
        unclear = e.message();
    }
    // The 5xx body is turned into readable text for the message, while the status still counts as
    // unclear rather than as a refusal.
    if (!unclear && response->status >= 500 && response->status <= 599)
        unclear = refusalText(std::nullopt, response->body, response->status);
    if (unclear) {
        qCWarning(lcPlatforms) << "the outcome of" << path << "is unknown:" << *unclear;
        throw SocialError::unknownOutcome(*unclear);
    }
    co_return std::move(*response);
}

QString createdId(const HttpResponse &response, const QList<QStringList> &bodyPaths, const QByteArray &header)
{
    // A non-empty header wins over the body; an empty header value falls through to the body
    // paths.
    if (!header.isEmpty()) {
        const QByteArray named = response.header(header);
        if (!named.isEmpty())
            return QString::fromUtf8(named);
    }
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    for (const QStringList &path : bodyPaths) {
        // A missing key or a non-object along the path gives an undefined value, which fails the
        // string test. A body that is not JSON works the same way.
        QJsonValue value = document.object();
        for (const QString &key : path)
            value = value.toObject().value(key);
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    const QString unclear = u"création acceptée sans identifiant lisible (HTTP %1)"_s.arg(response.status);
    qCWarning(lcPlatforms) << "the outcome of an accepted creation is unknown: no identifier in its answer of"
                           << response.body.size() << "bytes, HTTP" << response.status;
    throw SocialError::unknownOutcome(unclear);
}

bool mayLookAfter(const SocialError &unclear)
{
    // A cancellation is recognised only by its text matching NetworkError::cancelled()'s message.
    return unclear.detail() != NetworkError::cancelled().message();
}

QCoro::Task<std::optional<QString>> lookedAfter(QCoro::Task<std::optional<QString>> lookup, SocialError unclear)
{
    try {
        co_return co_await lookup;
    } catch (const NetworkError &e) {
        // Only a cancelled look becomes the creation's unknown outcome; other lookup failures
        // reach the caller as they are.
        if (e.kind() != NetworkError::Kind::cancelled)
            throw;
        qCWarning(lcPlatforms) << "the look for an unclear creation was cut short: its outcome stays unknown";
    }
    throw unclear;
}

} // namespace vesko
