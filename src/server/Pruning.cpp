// What expires is removed at start and every hour after: spent and orphaned refresh tokens, ended sign-ins, past
// rate-limit windows, lapsed e-mail links, upload grants and hand-offs, old Telegram update marks, and the partial
// uploads a crash left in the incoming folder. The tables anyone may add to without an account (usage events and
// feedback) are kept within their rows and bytes, the oldest going first: then, and as soon as a row added passes a
// bound. All of it runs in short slices off the Qt thread (SlicedPruning).
#include "server/BackendServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr qint64 pruningDayMs = 24LL * 3600 * 1000;
// Revoked sign-ins a slice removes with their refresh tokens (a sign-in keeps a few dozen at most).
constexpr int pruningSignInsPerSlice = 16;

} // namespace

std::unique_ptr<SlicedPruning> BackendServer::makePruning()
{
    const ServerConfig::AccountLimits &limits = m_config.accountLimits;
    return std::make_unique<SlicedPruning>(
        *m_db, QList<SlicedPruning::Bound>{
                   {u"analytics_events"_s, limits.keptUsageEvents, limits.keptUsageEventBytes, 256},
                   {u"feedback"_s, limits.keptFeedback, limits.keptFeedbackBytes, 64},
               });
}

void BackendServer::insertBounded(const QString &table, const QString &sql, const QVariantList &values, qint64 bytes)
{
    bool past = false;
    m_db->transaction([&] {
        m_db->exec(sql, values);
        past = m_slicedPruning->countAdded(*m_db, table, bytes);
    });
    if (past)
        m_slicedPruning->trimSoon();
}

QFuture<void> BackendServer::pruneExpired()
{
    const qint64 now = nowMs();
    // A spent refresh token is kept a while to recognise its theft; the longest rate window is the upload hour.
    const qint64 spentBefore = now - qint64(spentRefreshTokenDays) * pruningDayMs;
    const qint64 windowsBefore = now - std::max<qint64>(m_config.rateWindowSeconds, 3600) * 1000;
    const auto expired = [](const QString &table, const QString &condition, const QVariantList &values) {
        return SlicedPruning::Step{table, [table, condition, values](Database &db, int limit) {
                                       return SlicedPruning::deleteSome(db, table, condition, values, limit) >= limit;
                                   }};
    };
    QList<SlicedPruning::Step> steps{
        expired(u"refresh_tokens"_s, u"used = 1 AND COALESCE(used_at, created_at) < ?"_s, {spentBefore}),
        // A revoked sign-in goes with its tokens, a few sign-ins a slice: no token is left without its sign-in.
        SlicedPruning::Step{u"sign_ins"_s,
                            [](Database &db, int limit) {
                                const int most = std::max(1, limit / pruningSignInsPerSlice);
                                QSqlQuery revoked = db.exec(u"SELECT id FROM sign_ins WHERE revoked = 1 LIMIT ?"_s,
                                                            {most});
                                QStringList ids;
                                while (revoked.next())
                                    ids << revoked.value(0).toString();
                                revoked.finish();
                                for (const QString &id : std::as_const(ids)) {
                                    db.run(u"DELETE FROM refresh_tokens WHERE sign_in_id = ?"_s, {id});
                                    db.run(u"DELETE FROM sign_ins WHERE id = ?"_s, {id});
                                }
                                return ids.size() >= most;
                            }},
        expired(u"rate_limits"_s, u"window_start < ?"_s, {windowsBefore}),
        expired(u"email_links"_s, u"expires_at < ?"_s, {now}),
        expired(u"upload_grants"_s, u"expires_at < ?"_s, {now}),
        expired(u"handoffs"_s, u"expires_at < ?"_s, {now}),
        // Telegram keeps an update a day at most: an older one never comes back.
        expired(u"telegram_updates"_s, u"handled_at < ?"_s, {now - 2 * pruningDayMs}),
    };
    // An upload in progress writes its part file at least once per idle time-out.
    const QDateTime staleBefore = m_clock().addSecs(-3600);
    const QString incoming = QDir(m_config.storageFolder).filePath(u".incoming"_s);
    return m_slicedPruning->prune(std::move(steps), [staleBefore, incoming] {
        QDirIterator parts(incoming, {u"*.part"_s}, QDir::Files);
        while (parts.hasNext()) {
            const QFileInfo part(parts.next());
            if (part.lastModified() < staleBefore)
                QFile::remove(part.absoluteFilePath());
        }
    });
}

} // namespace vesko
