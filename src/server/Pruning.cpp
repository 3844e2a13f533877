// What expires is removed at start and every hour after: spent and orphaned refresh tokens, ended sign-ins, past
// rate-limit windows, lapsed e-mail links, upload grants and hand-offs, old Telegram update marks, and the partial
// uploads a crash left in the incoming folder. The tables anyone may add to without an account (usage events and
// feedback) are kept within their number of rows, the oldest going first: then, and as rows are added.
#include "server/BackendServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcServerPruning, "vesko.server.pruning")

namespace vesko {

namespace {

constexpr qint64 pruningDayMs = 24LL * 3600 * 1000;
// An instance counts a table again each time it added this part of the rows the table keeps: the table passes its
// bound by that much at most, per instance.
constexpr qint64 pruningRecountShare = 64;

} // namespace

void BackendServer::trimToBound(const QString &table, qint64 kept)
{
    const qint64 rows = m_db->scalar(u"SELECT COUNT(*) FROM %1"_s.arg(table))->toLongLong();
    if (rows > kept)
        m_db->run(u"DELETE FROM %1 WHERE id IN (SELECT id FROM %1 ORDER BY created_at, id LIMIT ?)"_s.arg(table),
                  {rows - kept});
}

void BackendServer::keepRowsWithinBound(const QString &table, qint64 kept)
{
    qint64 &added = m_addedSinceCount[table];
    if (++added < std::max<qint64>(1, kept / pruningRecountShare))
        return;
    added = 0;
    try {
        trimToBound(table, kept);
    } catch (const DatabaseError &error) {
        // The row is stored; the next count trims the table.
        qCWarning(lcServerPruning) << "trimming" << table << "failed:" << error.what();
    }
}

void BackendServer::pruneExpired()
{
    const qint64 now = nowMs();
    // A spent refresh token is kept a while to recognise its theft; the longest rate window is the upload hour.
    const qint64 spentBefore = now - qint64(spentRefreshTokenDays) * pruningDayMs;
    const qint64 windowsBefore = now - std::max<qint64>(m_config.rateWindowSeconds, 3600) * 1000;
    try {
        m_db->transaction([&] {
            m_db->exec(u"DELETE FROM refresh_tokens WHERE used = 1 AND COALESCE(used_at, created_at) < ?"_s,
                       {spentBefore});
            m_db->exec(u"DELETE FROM refresh_tokens WHERE sign_in_id IN (SELECT id FROM sign_ins WHERE revoked = 1)"_s);
            m_db->exec(u"DELETE FROM sign_ins WHERE revoked = 1"_s);
            m_db->exec(u"DELETE FROM rate_limits WHERE window_start < ?"_s, {windowsBefore});
            m_db->exec(u"DELETE FROM email_links WHERE expires_at < ?"_s, {now});
            m_db->exec(u"DELETE FROM upload_grants WHERE expires_at < ?"_s, {now});
            m_db->exec(u"DELETE FROM handoffs WHERE expires_at < ?"_s, {now});
            // Telegram keeps an update a day at most: an older one never comes back.
            m_db->exec(u"DELETE FROM telegram_updates WHERE handled_at < ?"_s, {now - 2 * pruningDayMs});
            trimToBound(u"analytics_events"_s, m_config.accountLimits.keptUsageEvents);
            trimToBound(u"feedback"_s, m_config.accountLimits.keptFeedback);
        });
    } catch (const DatabaseError &error) {
        qCWarning(lcServerPruning) << "pruning failed:" << error.what();
    }
    // An upload in progress writes its part file at least once per idle time-out.
    const QDateTime staleBefore = m_clock().addSecs(-3600);
    QDirIterator parts(QDir(m_config.storageFolder).filePath(u".incoming"_s), {u"*.part"_s}, QDir::Files);
    while (parts.hasNext()) {
        const QFileInfo part(parts.next());
        if (part.lastModified() < staleBefore)
            QFile::remove(part.absoluteFilePath());
    }
}

} // namespace vesko
