#pragma once
// The X API v2 on a FakeServer, for the X client. It answers like the real service: every request must carry the
// Bearer token (else 401 with a problem object); a video is initialised with its type, size and category,
// appended in multipart chunks whose "segment_index" must follow 0, 1, 2… and whose file part is "chunkN", and
// finalised only when the bytes add up; images come in one multipart request; status requests
// (command=STATUS&media_id=…) report the processing states the test scripts, with "check_after_secs"; posts are
// created from {"text", "media": {"media_ids"}}. Refusals such as 429 are queued by the test.
#include "support/FakeServer.h"
#include "support/MultipartParts.h"
#include "support/QueuedAnswers.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

namespace vesko {

class FakeXApi {
public:
    static inline const QString userToken = QStringLiteral("x-user-token");
    static inline const QString userId = QStringLiteral("x-user-1");

    struct Media {
        QString id;
        QString category;
        QString mediaType;
        qint64 totalBytes = 0;
        QList<MultipartPart> chunks; // appended parts, in order
        QList<MultipartPart> fields; // "segment_index" or "media_category" fields, in order
        QByteArray data;             // everything received
        bool finalized = false;
    };

    FakeXApi();

    FakeServer &server() { return m_server; }
    QUrl apiBase() const { return m_server.url(QStringLiteral("/2")); }

    // The processing_info objects that finalisation (or an image upload) reports, then each status request in
    // turn; the last repeats. Empty (the default): no processing_info at all.
    void setProcessing(const QList<QJsonObject> &states) { m_processing = states; }
    // An image reply with "processing_info": null.
    void setNullImageProcessing(bool on) { m_nullImageProcessing = on; }
    // The next request whose method is `method` and whose path (after "/2") starts with `pathPrefix` gets
    // `answer`; queueOwnAnswer() keeps one for the fake's own answer.
    void queueAnswer(const QByteArray &method, const QString &pathPrefix, const FakeResponse &answer);
    void queueOwnAnswer(const QByteArray &method, const QString &pathPrefix);

    const QList<Media> &media() const { return m_media; }
    const QList<QJsonObject> &posts() const { return m_posts; }
    int statusRequests() const { return m_statusRequests; }
    QStringList calls() const;

private:
    FakeResponse handle(const FakeRequest &request);
    FakeResponse initialize(const FakeRequest &request);
    FakeResponse append(const FakeRequest &request, const QString &id);
    FakeResponse finalize(const QString &id);
    FakeResponse image(const FakeRequest &request);
    FakeResponse status(const FakeRequest &request);
    FakeResponse createPost(const FakeRequest &request);
    // GET /users/me and GET /users/<id>/tweets: the token's user and its posts, newest first.
    FakeResponse me();
    FakeResponse listPosts(const FakeRequest &request, const QString &userId);
    Media *find(const QString &id);
    QJsonObject processingReply(const QString &id);

    FakeServer m_server;
    QList<QJsonObject> m_processing;
    bool m_nullImageProcessing = false;
    test::QueuedAnswers m_queued;
    QList<Media> m_media;
    QList<QJsonObject> m_posts;  // as received
    QList<QJsonObject> m_listed; // each created post as the listing gives it, newest first
    int m_statusRequests = 0;
    int m_counter = 0;
};

} // namespace vesko
