#pragma once
// What the store's tests share: direct reads and writes of a store's SQLite file behind the store's back, bytes
// that tell one medium from another, and a project with posts, variants and media to fill a store with.
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreLoader.h"

#include <QFile>
#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <future>

#include <sqlite3.h>

namespace vesko::test {

using namespace Qt::StringLiterals;

// Direct access to the file, to check or tamper with what the store wrote.
inline QString querySql(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *st = nullptr;
    QString result;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            result = sqlite3_column_type(st, 0) == SQLITE_NULL
                         ? u"<null>"_s
                         : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        else if (rc != SQLITE_DONE)
            result = u"<error %1>"_s.arg(rc);
    } else {
        result = u"<error %1>"_s.arg(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

inline QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Overwrites the root page of a table with garbage, as a failing disk would.
inline bool damageTable(const QString &path, const QString &table)
{
    const qint64 page = querySql(path, u"PRAGMA page_size"_s).toLongLong();
    const qint64 root =
        querySql(path, u"SELECT rootpage FROM sqlite_master WHERE name = '%1'"_s.arg(table)).toLongLong();
    QFile f(path);
    return page > 0 && root > 1 && f.open(QIODevice::ReadWrite) && f.seek((root - 1) * page)
           && f.write(QByteArray(page, '\xff')) == page;
}

// The leaf pages of a table's tree, in key order; empty when the file cannot be walked.
inline QList<qint64> leafPages(const QString &path, const QString &table)
{
    const QByteArray file = fileBytes(path);
    const qint64 page = querySql(path, u"PRAGMA page_size"_s).toLongLong();
    const qint64 root =
        querySql(path, u"SELECT rootpage FROM sqlite_master WHERE name = '%1'"_s.arg(table)).toLongLong();
    const auto byte = [&](qint64 at) { return quint32(quint8(file.at(at))); };
    const auto u16 = [&](qint64 at) { return byte(at) << 8 | byte(at + 1); };
    const auto u32 = [&](qint64 at) { return u16(at) << 16 | u16(at + 2); };
    QList<qint64> leaves;
    QList<qint64> level{root};
    while (!level.isEmpty() && page > 0 && root > 1) {
        QList<qint64> below;
        for (const qint64 number : std::as_const(level)) {
            const qint64 base = (number - 1) * page;
            if (base + page > file.size())
                return {};
            if (byte(base) == 0x0D) { // a leaf of a table
                leaves.append(number);
                continue;
            }
            if (byte(base) != 0x05) // an inner page of a table: a child per cell, then the right-most one
                return {};
            for (quint32 cell = 0; cell < u16(base + 3); ++cell)
                below.append(u32(base + u16(base + 12 + 2 * cell)));
            below.append(u32(base + 8));
        }
        level = below;
    }
    return leaves;
}

// Overwrites `bytes` bytes of a file from `offset` with garbage, as a failing disk would.
inline bool damageBytes(const QString &path, qint64 offset, qsizetype bytes, quint32 seed)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.seek(offset) && f.write(randomBytes(bytes, seed)) == bytes;
}

// Overwrites up to 400 bytes of the cells of one leaf page of a table (the first or the last in key order), its
// header and cell pointers intact: damage that only reading the rows meets.
inline bool damageCells(const QString &path, const QString &table, bool lastLeaf, quint32 seed = 7)
{
    const QList<qint64> leaves = leafPages(path, table);
    const qint64 page = querySql(path, u"PRAGMA page_size"_s).toLongLong();
    if (leaves.isEmpty())
        return false;
    const qint64 base = ((lastLeaf ? leaves.last() : leaves.first()) - 1) * page;
    const QByteArray header = fileBytes(path).mid(base, 8);
    const qint64 cells = qint64(quint8(header.at(5))) << 8 | quint8(header.at(6));
    const qint64 length = std::min<qint64>(400, page - cells) & ~qint64(3); // whole words of garbage
    return cells > 0 && length > 0 && damageBytes(path, base + cells, length, seed);
}

// Holds back the reading thread of one table read in the background until released (or `limit` has passed), for
// the span of a test: the read starts when the test says, on the file as the test left it.
class HeldRead {
public:
    explicit HeldRead(const QString &table, std::chrono::milliseconds limit = std::chrono::minutes(1))
    {
        StoreLoader::setBeforeBackgroundReadForTesting([table, limit, released = m_released.get_future().share(),
                                                        timedOut = m_timedOut](const EntityDescriptor &e) {
            if (e.name == table && released.wait_for(limit) == std::future_status::timeout)
                *timedOut = true;
        });
    }
    ~HeldRead()
    {
        release();
        StoreLoader::setBeforeBackgroundReadForTesting({});
    }
    HeldRead(const HeldRead &) = delete;
    HeldRead &operator=(const HeldRead &) = delete;
    void release()
    {
        if (!std::exchange(m_wasReleased, true))
            m_released.set_value();
    }
    // The read went on by itself, nobody having released it within the limit.
    bool timedOut() const { return *m_timedOut; }

private:
    std::promise<void> m_released;
    bool m_wasReleased = false;
    std::shared_ptr<std::atomic<bool>> m_timedOut = std::make_shared<std::atomic<bool>>(false);
};

// A project with posts that each carry the five variants and some media.
inline Project *makeProject(ModelContext &ctx, const QString &name, int posts, int mediaPerPost, qsizetype mediaSize)
{
    Project *project = ctx.insert(std::make_unique<Project>(name, u"Slogan"_s, u"🚀"_s, u"1877F2"_s));
    project->setSummary(u"Une marque de café torréfié à Lyon"_s);
    auto *account = ctx.insert(
        std::make_unique<SocialAccount>(SocialPlatform::linkedin, u"Page"_s, u"urn:li:1"_s, u"social.linkedin.1"_s));
    account->setProject(project);
    for (int p = 0; p < posts; ++p) {
        Post *post = ctx.insert(std::make_unique<Post>(u"Titre %1"_s.arg(p), u"Corps"_s,
                                                       QDateTime(QDate(2026, 12, 1 + p), QTime(9, 30), Qt::UTC),
                                                       PostStatus::scheduled));
        post->setProject(project);
        QList<PostVariant *> variants;
        for (SocialPlatform platform : SocialPlatforms::selectable())
            variants.append(ctx.insert(std::make_unique<PostVariant>(platform, rawValue(platform) + u" texte"_s,
                                                                     platform != SocialPlatform::tiktok)));
        post->setVariants(variants);
        for (int m = 0; m < mediaPerPost; ++m) {
            post->addMedia(ctx.insert(std::make_unique<PostMedia>(randomBytes(mediaSize, quint32(p * 10 + m)),
                                                                  u"video/mp4"_s, MediaKind::video, QString())));
        }
    }
    return project;
}

} // namespace vesko::test
