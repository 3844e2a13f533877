#pragma once
// The client of the Meta Graph API (v23.0) through which posts go to Facebook Pages and Instagram professional
// accounts: the form POST and multipart upload every publication goes through, the reply check, the permalink
// look-up, Page publishing, Instagram's container procedure, and the JPEG preparation of Instagram images.
//
// Tokens travel in the POST bodies ("access_token"), and in an "Authorization: Bearer" header for GETs, never in
// an address. Every request has its own time-out: 120 s for forms, 600 s of silence for uploads, 30 s for
// status and permalink look-ups.
//
// The requests that publish (a Page's "/feed", "/photos" with a message, "/videos", Instagram's "media_publish")
// go through publishForm() and publishMultipart(): never repeated by the transport, and SocialError::unknownOutcome
// when the answer leaves the outcome unclear (time-out, cut, 5xx, an acceptance without the identifier), unless
// one cheap look-up finds the post.
//
// Failures: the request core's NetworkError unchanged (no connection, time-out, cancellation through the
// HttpCancellation given to a call); SocialError::graph for a refusal ("error" object, whatever the status), a
// status outside 200-299 ("HTTP <code>"), a reply to a request that publishes nothing without its identifier
// ("réponse sans identifiant") or a media Instagram could not process; SocialError::timeout when Instagram keeps
// processing; SocialError::instagramNeedsMedia for an Instagram post without media. Nothing is retried.
//
// The client must outlive the calls it starts; `http` must outlive the client. Calls on one client may overlap;
// each call sends its requests one after another.
#include "backend/http/FormBody.h"
#include "backend/http/HttpCancellation.h"
#include "backend/http/HttpRequest.h"
#include "model/social/PublishableMedia.h"
#include "publishing/platforms/Sleeper.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

namespace vesko {

class HttpClient;

// Where the Graph API is reached; tests point both at a fake server.
struct MetaGraphEndpoints {
    QUrl graph = QUrl(QStringLiteral("https://graph.facebook.com/v23.0"));
    // Page videos only.
    QUrl video = QUrl(QStringLiteral("https://graph-video.facebook.com/v23.0"));
    // Longest silence of a status or permalink look-up; tests shorten it to see a stalled one end.
    std::chrono::milliseconds lookupTimeout = std::chrono::seconds(30);
    // Longest silence of a form request (a Page post, an Instagram container or publication); tests shorten it.
    std::chrono::milliseconds formTimeout = std::chrono::seconds(120);
};

class MetaGraphClient {
public:
    using Endpoints = MetaGraphEndpoints;

    // One Instagram medium, handed over by a public address from which Instagram fetches it.
    struct InstagramMedia {
        enum class Kind { image, video };
        Kind kind = Kind::image;
        QUrl url;

        static InstagramMedia image(QUrl url) { return {Kind::image, std::move(url)}; }
        static InstagramMedia video(QUrl url) { return {Kind::video, std::move(url)}; }
    };

    static constexpr std::chrono::seconds defaultFormTimeout{120};
    static constexpr std::chrono::seconds uploadTimeout{600};
    // Instagram containers: one status request every 5 s, at most 60 of them.
    static constexpr std::chrono::seconds statusInterval{5};
    static constexpr int maxStatusRequests = 60;
    // Photos of one Page post, items of one Instagram carousel.
    static constexpr int maxAlbumItems = 10;

    explicit MetaGraphClient(HttpClient &http, Endpoints endpoints = {}, Sleeper sleeper = {});

    // The base followed by one object identifier and, where given, "/" and an edge: "1234/photos".
    QUrl graphAddress(const QString &path) const;
    QUrl videoAddress(const QString &path) const;

    // Request layer, for requests that publish nothing the user sees: the reply as checkResponse() reads it.
    QCoro::Task<QJsonObject> postForm(QUrl address, QString accessToken, FormFields fields,
                                      HttpCancellation cancellation = {}) const;
    QCoro::Task<QJsonObject> uploadMultipart(QUrl address, QString accessToken, FormFields fields,
                                             PublishableMedia media, QString fileField,
                                             HttpCancellation cancellation = {}) const;
    // The same for requests that publish: sent through sendCreation() (CreationRequest.h), the reply checked by
    // checkResponse(), then the identifier read by createdId() from the first of `idKeys` the reply holds as text.
    // An unclear failure, an acceptance without the identifier included, is SocialError::unknownOutcome.
    QCoro::Task<QString> publishForm(QUrl address, QString accessToken, FormFields fields, QStringList idKeys,
                                     HttpCancellation cancellation = {}) const;
    QCoro::Task<QString> publishMultipart(QUrl address, QString accessToken, FormFields fields, PublishableMedia media,
                                          QString fileField, QStringList idKeys,
                                          HttpCancellation cancellation = {}) const;
    // The reply's JSON object (an empty one for a body that is not an object) when `status` is 2xx and the body
    // holds no "error" object; else throws SocialError::graph.
    static QJsonObject checkResponse(const QByteArray &body, int status);
    // The text under `key`; throws SocialError::graph("réponse sans identifiant") when it is absent or not text.
    static QString requireString(const QJsonObject &reply, const QString &key);
    // "media.mp4" for a video, "media.png" for an image whose MIME type names png, else "media.jpg".
    static QString fileName(const PublishableMedia &media);

    // The public address of a published object, or nothing on any failure (never throws but for cancellation,
    // which ends it with nothing as well).
    QCoro::Task<std::optional<QString>> permalink(QString objectId, QString accessToken, bool instagram,
                                                  HttpCancellation cancellation = {}) const;

    // Publishes on the Page: the first video alone, else one photo, else up to ten photos as one post, else the
    // text. Returns the identifier of what was published.
    QCoro::Task<QString> publishPagePost(QString pageId, QString accessToken, QString message,
                                         QList<PublishableMedia> media, HttpCancellation cancellation = {}) const;

    // Publishes one image or reel, or a carousel of up to ten items, waiting for each container to be processed.
    // Returns the published media's identifier.
    QCoro::Task<QString> publishInstagram(QString instagramUserId, QString accessToken, QString caption,
                                          QList<InstagramMedia> media, HttpCancellation cancellation = {}) const;
    // Returns once the container is ready.
    QCoro::Task<> waitForContainer(QString containerId, QString accessToken, HttpCancellation cancellation = {}) const;

    // JPEG bytes (quality 90, sRGB, opaque on white, upright) of an image scaled so that its longest side is at
    // most `longestSide`; nothing when the bytes are not an image or the result would be empty. Any thread.
    static std::optional<QByteArray> instagramJPEG(const QByteArray &bytes, int longestSide);

    // After an unclear answer to a Page publication sent at `sentAt`: the identifier of the Page's newest post when
    // it carries `message` and is not older than five minutes before `sentAt`; nothing otherwise or on any failure.
    QCoro::Task<std::optional<QString>> findPagePost(QString pageId, QString accessToken, QString message,
                                                     QDateTime sentAt, HttpCancellation cancellation = {}) const;
    // After an unclear answer to "media_publish": the account's newest medium when the container reads
    // "PUBLISHED"; nothing otherwise or on any failure.
    QCoro::Task<std::optional<QString>> findInstagramPublication(QString instagramUserId, QString containerId,
                                                                 QString accessToken,
                                                                 HttpCancellation cancellation = {}) const;

private:
    QCoro::Task<HttpResponse> sendForm(QUrl address, QString accessToken, FormFields fields,
                                       HttpCancellation cancellation, bool creates) const;
    QCoro::Task<HttpResponse> sendMultipart(QUrl address, QString accessToken, FormFields fields,
                                            PublishableMedia media, QString fileField, HttpCancellation cancellation,
                                            bool creates) const;
    QCoro::Task<QJsonObject> getObject(QUrl address, QString accessToken, HttpCancellation cancellation) const;
    QCoro::Task<QString> createContainer(QUrl address, QString accessToken, FormFields fields,
                                         HttpCancellation cancellation) const;

    HttpClient &m_http;
    Endpoints m_endpoints;
    Sleeper m_sleeper;
};

} // namespace vesko
