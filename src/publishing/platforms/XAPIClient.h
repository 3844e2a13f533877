#pragma once
// The client of the X API v2 through which posts go to an X account: the weighted length that decides whether a
// text fits, the reading of refusals, post creation with its validation, and the media uploads (video in 4 MiB
// chunks, images in one request) with the wait for X's processing.
//
// Every request carries the user's token as "Authorization: Bearer" and has its own time-out: 60 s to create a
// post or start a video upload, 600 s of silence per chunk, 120 s to finish it, 300 s for an image, 30 s per
// status request. The processing wait ends after 900 s on a monotonic clock; its pauses (1 to 30 s, as X asks)
// and requests end early with the given HttpCancellation.
//
// The request that creates the post goes through sendCreation() (CreationRequest.h): never repeated by the
// transport. When its answer leaves the outcome unclear (time-out, cut, 5xx, an acceptance that does not name the
// post), the user's recent posts are read once
// (findRecentPost()): a post with the same text, created since, is taken as the one sent; otherwise the call throws
// SocialError::unknownOutcome.
//
// Failures: the request core's NetworkError unchanged; SocialError::graph for a refused post or an invalid one,
// SocialError::upload for a refused or impossible medium ("Limite d'appels X atteinte, réessaie plus tard." for a
// 429 anywhere), SocialError::timeout when processing takes too long. Nothing is retried.
//
// The client must outlive the calls it starts; `http` must outlive the client. Calls may overlap; each sends its
// requests one after another.
#include "backend/http/HttpCancellation.h"
#include "model/social/PublishableMedia.h"
#include "publishing/platforms/MonotonicClock.h"
#include "publishing/platforms/Sleeper.h"
#include "publishing/platforms/XWeightedLength.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace vesko {

class HttpClient;

struct XEndpoints {
    QUrl api = QUrl(QStringLiteral("https://api.x.com/2"));
    // Longest silence of the request that creates the post; tests shorten it.
    std::chrono::milliseconds createPostTimeout = std::chrono::seconds(60);
};

class XAPIClient {
public:
    static constexpr int maxWeightedLength = 280;
    static constexpr int maxImages = 4;
    static constexpr qsizetype chunkBytes = 4 * 1024 * 1024;
    static constexpr std::chrono::seconds initializeTimeout{60};
    static constexpr std::chrono::seconds appendTimeout{600};
    static constexpr std::chrono::seconds finalizeTimeout{120};
    static constexpr std::chrono::seconds imageUploadTimeout{300};
    static constexpr std::chrono::seconds statusTimeout{30};
    static constexpr std::chrono::seconds processingDeadline{900};
    static constexpr std::chrono::seconds defaultCheckAfter{3};
    static constexpr std::chrono::seconds minCheckAfter{1};
    static constexpr std::chrono::seconds maxCheckAfter{30};

    explicit XAPIClient(HttpClient &http, XEndpoints endpoints = {}, Sleeper sleeper = {}, MonotonicClock clock = {});

    // See weightedLength() in XWeightedLength.h.
    static int weightedLength(const QString &text) { return vesko::weightedLength(text); }
    // Nothing for a 2xx status; else throws SocialError::upload (`upload`) or SocialError::graph with X's
    // "detail", first error's "message", "title" or "error_description" as refusalText() (ReplyText.h) words it;
    // the rate-limit sentence alone for 429.
    static void checkResponse(int status, const QByteArray &body, bool upload);

    // Publishes the text, trimmed of surrounding white space as the counter counts it, with up to four images or
    // one video; returns the post's identifier.
    QCoro::Task<QString> post(QString accessToken, QString text, QList<PublishableMedia> media,
                              HttpCancellation cancellation = {}) const;

    // Return the media identifier once X has processed the medium.
    QCoro::Task<QString> uploadVideo(PublishableMedia media, QString accessToken, QString category,
                                     HttpCancellation cancellation = {}) const;
    QCoro::Task<QString> uploadImage(PublishableMedia media, QString accessToken,
                                     HttpCancellation cancellation = {}) const;
    QCoro::Task<> waitForProcessing(QString mediaId, QString accessToken, HttpCancellation cancellation = {}) const;

    // The identifier of the user's post with this text (trimmed) created since `sentAt`, among the newest ones;
    // nothing when none matches or when the look fails (it never throws but for cancellation).
    QCoro::Task<std::optional<QString>> findRecentPost(QString accessToken, QString text, QDateTime sentAt,
                                                       HttpCancellation cancellation = {}) const;

    QUrl address(const QString &path) const;

private:
    HttpClient &m_http;
    XEndpoints m_endpoints;
    Sleeper m_sleeper;
    MonotonicClock m_clock;
};

} // namespace vesko
