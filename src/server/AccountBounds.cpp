// What one account may keep in the database, past its media: mirrored posts (their number, the length of each
// text, and the characters of all of them together), registered connections and Telegram proposals, each bounded
// under "accountLimits" and refused in French past its bound. A post's variants are one per platform the server
// publishes to, so one post is bounded by its texts and media list.
#include "server/BackendServer.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A post's media list names stored objects with a few fields each; this leaves room for far more than a network
// takes in one post.
constexpr qsizetype accountBoundsMediaListBytes = 64 * 1024;
// How often an account's characters may be counted again from its rows, when its running count says it is full.
constexpr qint64 accountBoundsRecountMs = 60'000;

// Characters as the databases' length() counts them: code points.
qint64 accountBoundsCharacters(const QString &text)
{
    return text.toUcs4().size();
}

// The characters one post keeps: its title, media list and jobs' texts.
qint64 accountBoundsPostCharacters(Database &db, const QString &userId, const QString &postId)
{
    return db
        .scalar(
            u"SELECT COALESCE((SELECT length(title) + length(media) FROM cloud_posts WHERE user_id = ? AND id = ?), "
            u"0) + COALESCE((SELECT SUM(length(text)) FROM cloud_jobs WHERE user_id = ? AND post_id = ?), 0)"_s,
            {userId, postId, userId, postId})
        ->toLongLong();
}

// The characters all of an account's posts keep, counted from the rows.
qint64 accountBoundsAccountCharacters(Database &db, const QString &userId)
{
    return db
        .scalar(u"SELECT COALESCE((SELECT SUM(length(title) + length(media)) FROM cloud_posts WHERE user_id = ?), 0) "
                u"+ COALESCE((SELECT SUM(length(text)) FROM cloud_jobs WHERE user_id = ?), 0)"_s,
                {userId, userId})
        ->toLongLong();
}

} // namespace

ServerResponse BackendServer::AccountRefusal::response() const
{
    return functionError(status, code, message);
}

std::optional<BackendServer::AccountRefusal> BackendServer::refuseStoredPost(const QString &userId,
                                                                             const QString &postId,
                                                                             const QStringList &texts,
                                                                             const QJsonArray &media, qint64 &before)
{
    const ServerConfig::AccountLimits &limits = m_config.accountLimits;
    const int longest = limits.textCharacters;
    if (std::any_of(texts.cbegin(), texts.cend(), [longest](const QString &text) { return text.size() > longest; }))
        return AccountRefusal{413, u"text_too_long"_s,
                              u"Un texte de la publication dépasse %1 caractères : raccourcis-le."_s.arg(longest)};
    const QByteArray mediaList = QJsonDocument(media).toJson(QJsonDocument::Compact);
    if (mediaList.size() > accountBoundsMediaListBytes)
        return AccountRefusal{413, u"media_list_too_long"_s,
                              u"La liste des médias de cette publication est trop longue pour le serveur."_s};
    const std::optional<QVariantList> stored = m_db->row(
        u"SELECT length(title) + length(media) FROM cloud_posts WHERE user_id = ? AND id = ?"_s, {userId, postId});
    if (!stored
        && m_db->scalar(u"SELECT COUNT(*) FROM cloud_posts WHERE user_id = ?"_s, {userId})->toLongLong()
               >= limits.posts)
        return AccountRefusal{
            429, u"too_many_posts"_s,
            u"Trop de publications sur ce serveur (%1 au plus) : retires-en d'anciennes."_s.arg(limits.posts)};
    before = stored ? accountBoundsPostCharacters(*m_db, userId, postId) : 0;
    // At most what the post adds: its new title, media list and texts, less its title and media list now (a job
    // that is not replaced keeps its text).
    qint64 adding = accountBoundsCharacters(QString::fromUtf8(mediaList)) - (stored ? stored->at(0).toLongLong() : 0);
    for (const QString &text : texts)
        adding += accountBoundsCharacters(text);
    if (adding <= 0)
        return std::nullopt;
    const qint64 now = nowMs();
    const std::optional<QVariantList> usage = m_db->row(
        u"SELECT post_characters, counted_at FROM account_usage WHERE user_id = ?"_s, {userId});
    qint64 used = usage ? usage->at(0).toLongLong() : 0;
    // The running count only errs upwards (a withdrawal does not lower it): it is counted again before a refusal.
    if (!usage || (used + adding > limits.postCharacters && usage->at(1).toLongLong() < now - accountBoundsRecountMs)) {
        used = accountBoundsAccountCharacters(*m_db, userId);
        m_db->exec(u"INSERT INTO account_usage (user_id, post_characters, counted_at) VALUES (?, ?, ?) "
                   u"ON CONFLICT (user_id) DO UPDATE SET post_characters = excluded.post_characters, "
                   u"counted_at = excluded.counted_at"_s,
                   {userId, used, now});
    }
    if (used + adding <= limits.postCharacters)
        return std::nullopt;
    return AccountRefusal{413, u"post_text_quota_exceeded"_s,
                          u"Les publications de ce compte remplissent déjà la place que le serveur leur donne (%1 Mio "
                          u"de texte) : retires-en d'anciennes."_s.arg(limits.postCharacters / (1024 * 1024))};
}

void BackendServer::countStoredPost(const QString &userId, const QString &postId, qint64 before)
{
    const qint64 change = accountBoundsPostCharacters(*m_db, userId, postId) - before;
    if (change != 0)
        m_db->exec(u"UPDATE account_usage SET post_characters = post_characters + ? WHERE user_id = ?"_s,
                   {change, userId});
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
    // Proposals that were ignored, or that a desktop made into posts, have done their work: the oldest go first.
    // Those still waiting for a decision or for the desktop are kept at any cost, and so are those an import claimed
    // but whose posts may not be saved yet: the claim, made again, must find them.
    m_db->exec(u"DELETE FROM telegram_proposals WHERE user_id = ? AND id IN (SELECT id FROM telegram_proposals "
               u"WHERE user_id = ? AND (status = 'ignored' OR import_made = 1) ORDER BY created_at, id LIMIT ?)"_s,
               {userId, userId, excess});
    if (over() <= 0)
        return std::nullopt;
    return u"⚠️ %1 propositions attendent déjà ta décision ou VeskoDesk : décide ou ouvre l'application avant "
           u"de "
           u"m'en demander d'autres."_s.arg(limit);
}

} // namespace vesko
