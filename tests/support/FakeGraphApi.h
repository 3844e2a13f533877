#pragma once
// Meta's Graph API (v23.0) on a FakeServer, for the Facebook Page and Instagram clients. It answers like the real
// service: identifiers as text, refusals as {"error": {"message", "type", "code", "error_user_msg"?,
// "fbtrace_id"}} (status 400, or whatever a test queues, 200 included), Page photos and videos as multipart
// uploads parsed strictly (a body that is not exactly the multipart layout is refused), Instagram containers
// whose "status_code" moves through the statuses the test sets, and permalinks of what was published.
//
// Tokens: POST requests carry "access_token" in their form or multipart body; GET requests in an
// "Authorization: Bearer" header (a token in the address is accepted too, as the real service does, and logged
// in requests() for tests to refuse). An unknown token gets the real service's OAuthException (code 190).
#include "support/FakeServer.h"
#include "support/MultipartParts.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

namespace vesko {

class FakeGraphApi {
public:
    static inline const QString pageToken = QStringLiteral("EAAG-page-token");

    using Part = MultipartPart;
    // One upload or form request as the fake understood it.
    struct Submission {
        QByteArray method;
        QString path;
        QList<std::pair<QString, QString>> fields; // text fields in the order sent, access_token included
        std::optional<Part> file;
        QString field(const QString &name) const;
        QStringList fieldNames() const;
    };
    struct Container {
        QString id;
        QString owner;
        QList<std::pair<QString, QString>> fields;
        QStringList statuses; // still to report; the last one repeats
        bool published = false;
    };

    // A post or an Instagram medium the fake published: what the user would see on the network.
    struct Publication {
        QString owner;
        QString id;
        QString message;
        QDateTime created;
    };

    FakeGraphApi();

    FakeServer &server() { return m_server; }
    QUrl graphBase() const { return m_server.url(QStringLiteral("/v23.0")); }
    QUrl videoBase() const { return m_server.url(QStringLiteral("/video/v23.0")); }

    void addToken(const QString &token) { m_tokens.append(token); }
    // The statuses each new container reports to its status requests, in turn; the last repeats. {"FINISHED"} by
    // default.
    void setContainerStatuses(const QStringList &statuses) { m_statuses = statuses; }
    // The next request to this method and path (without the base: "/1234/photos") gets `answer` instead of the
    // fake's own; several queue up.
    void queueAnswer(const QByteArray &method, const QString &path, const FakeResponse &answer);
    // Queues the fake's own answer, so that a later queued answer goes to a later request: the second photo fails.
    void queueOwnAnswer(const QByteArray &method, const QString &path);
    // A Graph error object as the service writes it.
    static QJsonObject errorObject(const QString &message, int code = 100,
                                   const std::optional<QString> &userMessage = std::nullopt);

    // Every POST the fake accepted or refused after parsing, oldest first.
    const QList<Submission> &submissions() const { return m_submissions; }
    QList<Submission> submissionsTo(const QString &pathSuffix) const;
    const QList<Container> &containers() const { return m_containers; }
    // Everything published (Page posts, Page photos and videos with their text, Instagram media), oldest first. A
    // Page's "/posts" and an Instagram account's "/media" list them newest first; a container reads "PUBLISHED"
    // once published.
    const QList<Publication> &publications() const { return m_publications; }
    // Status requests received per container identifier.
    int statusRequests(const QString &containerId) const { return m_statusRequests.value(containerId); }
    QList<FakeRequest> getRequests() const;

private:
    FakeResponse handle(const FakeRequest &request);
    FakeResponse post(const FakeRequest &request, const QStringList &segments, bool video);
    FakeResponse get(const FakeRequest &request, const QString &objectId);
    FakeResponse containerCreation(const QString &owner, const Submission &submission);
    FakeResponse publication(const QString &owner, const Submission &submission);
    std::optional<Submission> parse(const FakeRequest &request, FakeResponse &refusal) const;
    bool knownToken(const QString &token) const { return m_tokens.contains(token); }
    QString newId(const char *prefix);

    FakeServer m_server;
    QStringList m_tokens;
    QStringList m_statuses{QStringLiteral("FINISHED")};
    QHash<QString, QList<std::optional<FakeResponse>>> m_queued;
    QList<Submission> m_submissions;
    QList<Container> m_containers;
    QHash<QString, int> m_statusRequests;
    FakeResponse listing(const FakeRequest &request, const QString &owner, const QString &edge);
    QList<Publication> m_publications;
    QHash<QString, QString> m_permalinks;      // object id -> public address
    QHash<QString, QString> m_permalinkFields; // object id -> the field that gives it
    int m_counter = 0;
};

} // namespace vesko
