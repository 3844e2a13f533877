#pragma once
// The backend's cloud-publishing and Telegram functions mounted on a FakeBackend, answering like the deployed ones
// for a signed-in user: "cloud-sync/connections" (POST, DELETE), "project-sync" (POST), "cloud-sync/posts" (POST,
// DELETE, GET) and "telegram-setup/<action>". Each user sees only what was sent with their own session. Errors come
// back as {"error": "…"} with the function's status. Tests queue or hold other answers through the backend's
// server(), and script the backend's publishing states and the bot with the setters below.
#include "support/FakeBackend.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

namespace vesko {

class FakeCloudFunctions {
public:
    // Mounts the routes on `backend`, which must outlive this object.
    explicit FakeCloudFunctions(FakeBackend &backend);

    // What the backend holds for a user.
    QList<QJsonObject> connections(const QString &userID) const;
    QJsonObject projects(const QString &userID) const { return m_projects.value(userID); }
    // Posts by id as last pushed.
    QMap<QString, QJsonObject> posts(const QString &userID) const { return m_posts.value(userID); }
    // Makes the state pull report this status and these variant states for the post ({"platform", "state", …}).
    void setRemoteState(const QString &userID, const QString &id, const QString &status, const QJsonArray &variants);

    // Telegram: the status, the conversation (newest first is what the function answers), the proposals no claim
    // took yet, and the replies of the operations that only answer. A claim sent again is given what it took.
    void setTelegramStatus(const QJsonObject &status) { m_telegramStatus = status; }
    void setTelegramMessages(const QList<QJsonObject> &messages) { m_messages = messages; }
    void setProposals(const QList<QJsonObject> &proposals) { m_proposals = proposals; }
    const QList<QJsonObject> &proposals() const { return m_proposals; }

    QList<FakeRequest> requests(const QByteArray &method, const QString &function) const;

private:
    FakeResponse connectionsRoute(const FakeRequest &request);
    FakeResponse projectSync(const FakeRequest &request);
    FakeResponse postsRoute(const FakeRequest &request);
    FakeResponse telegram(const FakeRequest &request);
    FakeResponse telegramMessages(const FakeRequest &request);
    FakeResponse telegramProposals(const FakeRequest &request);
    FakeResponse telegramImported(const FakeRequest &request);
    // The user of a well-formed function call, or the refusal to give.
    std::optional<QString> caller(const FakeRequest &request, FakeResponse &refusal) const;

    FakeBackend &m_backend;
    QHash<QString, QMap<QString, QJsonObject>> m_connections; // user -> "platform externalId" -> record
    QHash<QString, QJsonObject> m_projects;
    QHash<QString, QMap<QString, QJsonObject>> m_posts;
    QHash<QString, QHash<QString, QJsonObject>> m_states; // user -> id -> {status, variants}
    QJsonObject m_telegramStatus;
    QList<QJsonObject> m_messages;
    QList<QJsonObject> m_proposals;
    QList<std::pair<QString, QJsonObject>> m_claimed; // claim name, proposal
    int m_pairings = 0;
};

} // namespace vesko
