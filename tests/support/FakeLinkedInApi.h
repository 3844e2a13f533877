#pragma once
// LinkedIn's REST API (version 202608) on a FakeServer, for the LinkedIn client. It answers like the real service:
// REST calls must carry the Bearer token, "LinkedIn-Version: 202608" and "X-Restli-Protocol-Version: 2.0.0" or
// get LinkedIn's 401/400 error objects; image and video initialisations hand out upload addresses pointing back at
// the fake; an uploaded image must carry the token, video parts must not and get an ETag each; finalisation checks
// the ETags in order and the assembled size; video status replies follow what the test scripts (401, 403,
// PROCESSING_FAILED included); a created post is named by an "x-restli-id" header.
#include "support/FakeServer.h"
#include "support/QueuedAnswers.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

namespace vesko {

class FakeLinkedInApi {
public:
    static inline const QString memberToken = QStringLiteral("AQV-member-token");

    struct ImageUpload {
        QString urn;
        QByteArray contentType;
        QByteArray data;
        bool uploaded = false;
    };
    struct VideoUpload {
        QString urn;
        qint64 size = 0;
        QList<QByteArray> parts;  // as received, in the order of the instructions
        QStringList etags;        // handed out, in the same order
        QStringList finalizedIds; // as finalised
        bool finalized = false;
    };

    FakeLinkedInApi();

    FakeServer &server() { return m_server; }
    QUrl restBase() const { return m_server.url(QStringLiteral("/rest")); }

    // Bytes per video part in the initialisation's instructions (LinkedIn uses 4 MB).
    void setVideoPartSize(qint64 bytes) { m_partSize = bytes; }
    // Where image uploads are said to go; the fake's own /upload/image/… by default.
    void setImageUploadBase(const QUrl &base) { m_imageUploadBase = base; }
    // The answers of successive status requests, in turn; the last repeats. A number is an HTTP status without
    // body ("401"); "PROCESSING_FAILED:reason" adds a reason. {"AVAILABLE"} by default.
    void setVideoStatuses(const QStringList &statuses) { m_videoStatuses = statuses; }
    // The next request whose method is `method` and whose path starts with `pathPrefix` (without "/rest" for REST
    // calls: "/posts", "/upload/video") gets `answer`; queueOwnAnswer() keeps one for the fake's own answer.
    void queueAnswer(const QByteArray &method, const QString &pathPrefix, const FakeResponse &answer);
    void queueOwnAnswer(const QByteArray &method, const QString &pathPrefix);

    const QList<QJsonObject> &posts() const { return m_posts; }
    const QList<ImageUpload> &images() const { return m_images; }
    const QList<VideoUpload> &videos() const { return m_videos; }
    int statusRequests() const { return m_statusRequests; }
    // "METHOD /path" of every request, in order: the sequence of calls a test can compare.
    QStringList calls() const;

private:
    FakeResponse handle(const FakeRequest &request);
    FakeResponse rest(const FakeRequest &request, const QString &path);
    FakeResponse initializeImage(const QJsonObject &body);
    FakeResponse initializeVideo(const QJsonObject &body);
    FakeResponse finalizeVideo(const QJsonObject &body);
    FakeResponse videoStatus(const QString &urn);
    FakeResponse createPost(const QJsonObject &body);
    // GET /posts?q=author&author=…: the author's posts, newest first, with their URN and creation time.
    FakeResponse listPosts(const FakeRequest &request);
    FakeResponse imagePut(const FakeRequest &request, int index);
    FakeResponse videoPut(const FakeRequest &request, int video, int part);

    FakeServer m_server;
    qint64 m_partSize = 4 * 1024 * 1024;
    QUrl m_imageUploadBase;
    QStringList m_videoStatuses{QStringLiteral("AVAILABLE")};
    test::QueuedAnswers m_queued;
    QList<QJsonObject> m_posts;  // as received; the fake adds no field
    QList<QJsonObject> m_listed; // each created post as the listing gives it
    QList<ImageUpload> m_images;
    QList<VideoUpload> m_videos;
    int m_statusRequests = 0;
    int m_counter = 0;
};

} // namespace vesko
