#pragma once
// The client of LinkedIn's REST API (version 202608) through which posts go to a member's or an organization's
// feed: the request layer (resource addresses, the three common headers, JSON requests, the reading of refusals),
// post creation with its validation and commentary escaping, and the image and video uploads.
//
// The member's token is sent to the REST base and to image upload addresses that are https (or on the configured
// base's own origin); video part uploads carry no token. Every request has its own time-out: 60 s for REST calls
// and status requests, 300 s of silence for an image upload, 600 s per video part. The wait for video processing
// ends after 900 s on a monotonic clock; its pauses and requests end early with the given HttpCancellation.
//
// The request that creates the post goes through sendCreation() (CreationRequest.h): never repeated by the
// transport. When its answer leaves the outcome unclear (time-out, cut, 5xx, an acceptance that does not name the
// post), the author's recent posts are read
// once (findRecentPost()): a post with the same commentary, created since, is taken as the one sent; otherwise the
// call throws SocialError::unknownOutcome.
//
// Failures: the request core's NetworkError unchanged (no connection, time-out, cancellation); SocialError::graph
// for a refusal of a REST call ("<LinkedIn's message> (HTTP <code>)") or an invalid request; SocialError::upload
// for a refused transfer or an unexpected upload reply; SocialError::timeout when processing takes too long.
// Nothing is retried.
//
// The client must outlive the calls it starts; `http` must outlive the client. Calls may overlap; each sends its
// requests one after another.
#include "backend/http/HttpCancellation.h"
#include "backend/http/HttpRequest.h"
#include "model/social/PublishableMedia.h"
#include "publishing/platforms/MonotonicClock.h"
#include "publishing/platforms/Sleeper.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

namespace vesko {

class HttpClient;

struct LinkedInEndpoints {
    QUrl rest = QUrl(QStringLiteral("https://api.linkedin.com/rest"));
    // Longest silence of a REST call or a status request; tests shorten it.
    std::chrono::milliseconds restTimeout = std::chrono::seconds(60);
};

class LinkedInAPIClient {
public:
    static constexpr const char *apiVersion = "202608";
    static constexpr std::chrono::seconds imageUploadTimeout{300};
    static constexpr std::chrono::seconds videoPartTimeout{600};
    static constexpr std::chrono::seconds processingDeadline{900};
    static constexpr std::chrono::seconds statusInterval{5};
    static constexpr int maxTextLength = 3000;
    static constexpr int maxImages = 20;

    // The unreserved characters of RFC 3986: all a path segment keeps as itself.
    static const QByteArray &pathAllowedCharacters();
    // The characters the commentary format reserves: "|{}@[]()<>#\*_~".
    static const QString &reservedCommentaryCharacters();

    explicit LinkedInAPIClient(HttpClient &http, LinkedInEndpoints endpoints = {}, Sleeper sleeper = {},
                               MonotonicClock clock = {});

    // The REST base, "/" and each segment percent-encoded byte by byte (a URN stays one segment), then the query
    // sorted by name; no "?" for an empty query.
    QUrl makeURL(const QStringList &segments, const QMap<QString, QString> &query = {}) const;
    // Authorization, LinkedIn-Version and X-Restli-Protocol-Version, in this order.
    static void applyHeaders(HttpRequest &request, const QString &accessToken);
    // POSTs `body` as JSON with the common headers; returns the reply once checkResponse() passed it. `creates`:
    // the request publishes a post and goes through sendCreation() (CreationRequest.h).
    QCoro::Task<HttpResponse> sendJSON(QUrl address, QByteArray method, QString accessToken, QJsonObject body,
                                       HttpCancellation cancellation = {}, bool creates = false) const;
    // Nothing for a 2xx status; else throws SocialError::upload (`upload`) or SocialError::graph with LinkedIn's
    // "message", "error_description" or "error" as refusalText() (ReplyText.h) words it.
    static void checkResponse(int status, const QByteArray &body, bool upload);

    // Publishes the text, trimmed of surrounding white space as the counter counts it, with no media, one image,
    // 2 to 20 images or one video; returns the post's URN.
    QCoro::Task<QString> post(QString authorURN, QString accessToken, QString text, QList<PublishableMedia> media,
                              HttpCancellation cancellation = {}) const;
    // The text with the reserved characters escaped by a backslash, a "#" before a letter or digit excepted.
    static QString escapeCommentary(const QString &text);

    // Return the medium's URN once LinkedIn can use it in a post.
    QCoro::Task<QString> uploadImage(PublishableMedia media, QString ownerURN, QString accessToken,
                                     HttpCancellation cancellation = {}) const;
    QCoro::Task<QString> uploadVideo(PublishableMedia media, QString ownerURN, QString accessToken,
                                     HttpCancellation cancellation = {}) const;
    QCoro::Task<> waitForVideo(QString videoURN, QString accessToken, HttpCancellation cancellation = {}) const;

    // The URN of the author's post with this commentary (as escapeCommentary() writes it) created since `sentAt`,
    // among the newest ones; nothing when none matches or when the look fails (it never throws but for
    // cancellation).
    QCoro::Task<std::optional<QString>> findRecentPost(QString authorURN, QString accessToken, QString commentary,
                                                       QDateTime sentAt, HttpCancellation cancellation = {}) const;

    // True when the member's token may be sent to `address`: https, or the REST base's own scheme, host and port.
    bool mayCarryToken(const QUrl &address) const;

private:
    HttpClient &m_http;
    LinkedInEndpoints m_endpoints;
    Sleeper m_sleeper;
    MonotonicClock m_clock;
};

} // namespace vesko
