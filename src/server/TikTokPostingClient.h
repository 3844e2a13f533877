#pragma once
// The client of TikTok's Content Posting API through which the server publishes a creator's post: the creator's
// information first (the configured privacy level must be one the creator may use), then a video sent by chunked
// file upload or photos that TikTok pulls from their public addresses, then the publication's status until TikTok
// reports it published or failed. A text alone cannot be published on TikTok and is refused in French.
//
// Every request carries the creator's token as "Authorization: Bearer". The request that makes the post public
// (the photo post's creation, a video's last chunk) goes through sendCreation(): never repeated by the transport,
// SocialError::unknownOutcome when its answer leaves the outcome unclear (an acceptance without its "publish_id"
// included: createdId()).
//
// Failures: the request core's NetworkError; SocialError::graph for a refusal ("<TikTok's message> (HTTP <code>)",
// or the reason TikTok gives for a failed publication), SocialError::upload for a refused chunk or a post without
// media, SocialError::unknownOutcome once TikTok took the creation and then keeps processing past the deadline or
// cannot tell the publication's status (no answer, a refusal, a 5xx or a 429: the post may still go public); only
// TikTok's own FAILED status is then a refusal. The client must outlive its calls.
#include "backend/http/HttpCancellation.h"
#include "backend/http/HttpRequest.h"
#include "model/social/PublishableMedia.h"
#include "publishing/platforms/MonotonicClock.h"
#include "publishing/platforms/Sleeper.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>

namespace vesko {

class HttpClient;

struct TikTokEndpoints {
    QUrl api = QUrl(QStringLiteral("https://open.tiktokapis.com"));
    // "PUBLIC_TO_EVERYONE", "MUTUAL_FOLLOW_FRIENDS", "FOLLOWER_OF_CREATOR" or "SELF_ONLY".
    QString privacyLevel = QStringLiteral("PUBLIC_TO_EVERYONE");
    std::chrono::milliseconds statusInterval = std::chrono::seconds(5);
    std::chrono::milliseconds processingDeadline = std::chrono::minutes(15);
};

class TikTokPostingClient {
public:
    // TikTok takes chunks of 5 to 64 MB; a smaller video goes in one chunk, and the last chunk takes the rest.
    static constexpr qint64 chunkBytes = 10LL * 1024 * 1024;
    static constexpr qint64 minChunkBytes = 5LL * 1024 * 1024;
    static constexpr int maxPhotos = 35;

    // What a publication gave: TikTok's publication identifier and, once public, the post's identifier.
    struct Published {
        QString publishId;
        QString postId; // empty when TikTok gave none
    };

    TikTokPostingClient(HttpClient &http, TikTokEndpoints endpoints, Sleeper sleeper = timerSleeper(),
                        MonotonicClock clock = steadyClock());

    // Publishes the first video, else the photos (by their public addresses, in order), with `text` as the
    // caption. `photoAddresses` holds one public address per image of `media`.
    QCoro::Task<Published> post(QString accessToken, QString text, QList<PublishableMedia> media,
                                QList<QUrl> photoAddresses, HttpCancellation cancellation = {}) const;

    // Throws SocialError::graph unless the reply is 2xx with TikTok's "error"."code" absent or "ok".
    static QJsonObject checkResponse(int status, const QByteArray &body);
    // The chunk size and count TikTok expects for a video of `size` bytes.
    static std::pair<qint64, qint64> chunking(qint64 size);

private:
    QCoro::Task<HttpResponse> send(QString path, QString accessToken, QJsonObject body, bool creates,
                                   HttpCancellation cancellation) const;
    QCoro::Task<QJsonObject> call(QString path, QString accessToken, QJsonObject body, bool creates,
                                  HttpCancellation cancellation) const;
    QCoro::Task<QString> uploadVideo(QString accessToken, QString text, PublishableMedia video,
                                     HttpCancellation cancellation) const;
    QCoro::Task<QString> waitForPublication(QString accessToken, QString publishId,
                                            HttpCancellation cancellation) const;

    HttpClient &m_http;
    TikTokEndpoints m_endpoints;
    Sleeper m_sleeper;
    MonotonicClock m_clock;
};

} // namespace vesko
