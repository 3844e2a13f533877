// What one account may keep in the database, past its media: mirrored posts and their texts, registered
// connections and Telegram proposals, each bounded under "accountLimits" and refused in French past its bound. A
// post's variants are one per platform the server publishes to, so its size is bounded by its texts and media list.
#include "server/BackendServer.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A post's media list names stored objects with a few fields each; this leaves room for far more than a network
// takes in one post.
constexpr qsizetype accountBoundsMediaListBytes = 64 * 1024;

} // namespace

ServerResponse BackendServer::AccountRefusal::response() const
{
    return functionError(status, code, message);
}

std::optional<BackendServer::AccountRefusal> BackendServer::refuseStoredPost(const QString &userId,
                                                                             const QString &postId,
                                                                             const QStringList &texts,
                                                                             const QJsonArray &media)
{
    const int characters = m_config.accountLimits.textCharacters;
    if (std::any_of(texts.cbegin(), texts.cend(),
                    [characters](const QString &text) { return text.size() > characters; }))
        return AccountRefusal{413, u"text_too_long"_s,
                              u"Un texte de la publication dépasse %1 caractères : raccourcis-le."_s.arg(characters)};
    if (QJsonDocument(media).toJson(QJsonDocument::Compact).size() > accountBoundsMediaListBytes)
        return AccountRefusal{413, u"media_list_too_long"_s,
                              u"La liste des médias de cette publication est trop longue pour le serveur."_s};
    if (m_db->scalar(u"SELECT id FROM cloud_posts WHERE user_id = ? AND id = ?"_s, {userId, postId}))
        return std::nullopt; // replaced in place
    const int posts = m_config.accountLimits.posts;
    if (m_db->scalar(u"SELECT COUNT(*) FROM cloud_posts WHERE user_id = ?"_s, {userId})->toLongLong() < posts)
        return std::nullopt;
    return AccountRefusal{429, u"too_many_posts"_s,
                          u"Trop de publications sur ce serveur (%1 au plus) : retires-en d'anciennes."_s.arg(posts)};
}

std::optional<BackendServer::AccountRefusal> BackendServer::refusePending(const QString &userId, const QString &postId,
                                                                          int added)
{
    const int limit = m_config.accountLimits.pendingJobs;
    if (added == 0)
        return std::nullopt;
    const qint64 pending = m_db->scalar(u"SELECT COUNT(*) FROM cloud_jobs WHERE user_id = ? AND state = 'pending' "
                                        u"AND post_id <> ?"_s,
                                        {userId, postId})
                               ->toLongLong();
    if (pending + added <= limit)
        return std::nullopt;
    return AccountRefusal{429, u"too_many_pending_publications"_s,
                          u"Trop de publications en attente sur ce serveur (%1 au plus) : attends que certaines "
                          u"partent ou retires-en."_s.arg(limit)};
}

std::optional<ServerResponse> BackendServer::refuseConnection(const QString &userId, const QString &platform,
                                                              const QString &externalId)
{
    if (m_db->scalar(u"SELECT external_id FROM cloud_connections WHERE user_id = ? AND platform = ? "
                     u"AND external_id = ?"_s,
                     {userId, platform, externalId}))
        return std::nullopt;
    const int limit = m_config.accountLimits.connections;
    if (m_db->scalar(u"SELECT COUNT(*) FROM cloud_connections WHERE user_id = ?"_s, {userId})->toLongLong() < limit)
        return std::nullopt;
    return functionError(
        429, u"too_many_connections"_s,
        u"Trop de comptes connectés sur ce serveur (%1 au plus) : retires-en un d'abord."_s.arg(limit));
}

std::optional<QString> BackendServer::makeRoomForProposals(const QString &userId, int adding)
{
    const int limit = m_config.accountLimits.telegramProposals;
    const auto over = [&] {
        return m_db->scalar(u"SELECT COUNT(*) FROM telegram_proposals WHERE user_id = ?"_s, {userId})->toLongLong()
               + adding - limit;
    };
    qint64 excess = over();
    if (excess <= 0)
        return std::nullopt;
    // Proposals that were ignored, or that the desktop took into its calendar, have done their work: the oldest
    // go first. Only those still waiting for a decision or for the desktop are kept at any cost.
    m_db->exec(u"DELETE FROM telegram_proposals WHERE user_id = ? AND id IN (SELECT id FROM telegram_proposals "
               u"WHERE user_id = ? AND (status = 'ignored' OR imported = 1) ORDER BY created_at, id LIMIT ?)"_s,
               {userId, userId, excess});
    if (over() <= 0)
        return std::nullopt;
    return u"⚠️ %1 propositions attendent déjà ta décision ou VeskoDesk : décide ou ouvre l'application avant "
           u"de "
           u"m'en demander d'autres."_s.arg(limit);
}

} // namespace vesko
