// LinkedIn's request layer: resource addresses, common headers, JSON requests and the reading of refusals.
#include "publishing/platforms/LinkedInAPIClient.h"

#include "backend/http/HttpClient.h"
#include "model/social/SocialError.h"
#include "publishing/platforms/CreationRequest.h"
#include "publishing/platforms/ReplyText.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <optional>

using namespace Qt::StringLiterals;

namespace vesko {

const QByteArray &LinkedInAPIClient::pathAllowedCharacters()
{
    // Built once on the first call and kept for the program's life, so the returned reference
    // stays valid; encodedSegment() tests each UTF-8 byte against it.
    static const QByteArray allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~"_ba;
    return allowed;
}

const QString &LinkedInAPIClient::reservedCommentaryCharacters()
{
    static const QString reserved = u"|{}@[]()<>#\\*_~"_s;
    return reserved;
}

// An empty sleeper or clock is replaced by timerSleeper() or steadyClock(), so waitForVideo() can
// always call m_sleeper and m_clock.
LinkedInAPIClient::LinkedInAPIClient(HttpClient &http, LinkedInEndpoints endpoints, Sleeper sleeper,
                                     MonotonicClock clock)
    : m_http(http)
    , m_endpoints(std::move(endpoints))
    , m_sleeper(sleeper ? std::move(sleeper) : timerSleeper())
    , m_clock(clock ? std::move(clock) : steadyClock())
{
}

namespace {

// Every byte outside the unreserved set as "%XX" with upper-case digits.
QByteArray encodedSegment(const QString &segment)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray &allowed = LinkedInAPIClient::pathAllowedCharacters();
    QByteArray out;
    // Works on UTF-8 bytes, so a non-ASCII character becomes several escapes: "é" is the bytes C3
    // A9 and gives "%C3%A9", and "urn:li:person:7" gives "urn%3Ali%3Aperson%3A7", keeping a URN
    // one segment.
    for (const char byte : segment.toUtf8()) {
        if (allowed.contains(byte)) {
            out += byte;
        } else {
            // The cast keeps bytes 0x80 and above from being negative, so both shifts index hex
            // within 0 to 15.
            const auto value = static_cast<unsigned char>(byte);
            out += '%';
            out += hex[value >> 4];
            out += hex[value & 0xf];
        }
    }
    return out;
}

} // namespace

QUrl LinkedInAPIClient::makeURL(const QStringList &segments, const QMap<QString, QString> &query) const
{
    QByteArrayList encoded;
    for (const QString &segment : segments) {
        const QByteArray piece = encodedSegment(segment);
        encoded.append(piece.isEmpty() ? segment.toUtf8() : piece);
    }
    QByteArray text = m_endpoints.rest.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    text += '/' + encoded.join('/');
    // The text is parsed as already-encoded, so the escapes made above are kept as they are.
    QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!query.isEmpty()) {
        QUrlQuery items;
        // QMap iterates in key order, which is what sorts the query by name.
        for (auto it = query.cbegin(); it != query.cend(); ++it)
            items.addQueryItem(it.key(), it.value());
        url.setQuery(items);
    }
    return url;
}

void LinkedInAPIClient::applyHeaders(HttpRequest &request, const QString &accessToken)
{
    request.withHeader("Authorization"_ba, "Bearer "_ba + accessToken.toUtf8());
    request.withHeader("LinkedIn-Version"_ba, QByteArray(apiVersion));
    request.withHeader("X-Restli-Protocol-Version"_ba, "2.0.0"_ba);
}

bool LinkedInAPIClient::mayCarryToken(const QUrl &address) const
{
    // A relative address, or one without a host, never gets the token.
    if (!address.isValid() || address.host().isEmpty())
        return false;
    if (address.scheme() == u"https"_s)
        return true;
    const QUrl &base = m_endpoints.rest;
    return address.scheme() == base.scheme() && address.host() == base.host() && address.port(80) == base.port(80);
}

// The parameters are taken by value so the coroutine holds its own copies in its frame across the
// co_await, whatever happens to the caller's values meanwhile.
QCoro::Task<HttpResponse> LinkedInAPIClient::sendJSON(QUrl address, QByteArray method, QString accessToken,
                                                      QJsonObject body, HttpCancellation cancellation,
                                                      bool creates) const
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(address);
    request.timeout = m_endpoints.restTimeout;
    applyHeaders(request, accessToken);
    request.withHeader("Content-Type"_ba, "application/json"_ba);
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    HttpResponse response;
    if (creates)
        response = co_await sendCreation(m_http, std::move(request), std::move(cancellation));
    else
        response = co_await m_http.send(std::move(request), std::move(cancellation));
    // Since upload is false, every non-2xx reply, from a creation or not, becomes
    // SocialError::graph here.
    checkResponse(response.status, response.body, false);
    co_return response;
}

void LinkedInAPIClient::checkResponse(int status, const QByteArray &body, bool upload)
{
    if (status >= 200 && status <= 299)
        return;
    std::optional<QString> detail;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        // The keys are tried in this order and the first holding a string wins:
        // {"error":"x","message":"y"} gives "y". A body that is not a JSON object, or has none of
        // them as a string, leaves detail empty, and refusalText() works from the raw body and the
        // status.
        for (const QString &key : {u"message"_s, u"error_description"_s, u"error"_s}) {
            if (object.value(key).isString()) {
                detail = object.value(key).toString();
                break;
            }
        }
    }
    const QString message = refusalText(detail, body, status);
    if (upload)
        throw SocialError::upload(message);
    throw SocialError::graph(message);
}

} // namespace vesko
