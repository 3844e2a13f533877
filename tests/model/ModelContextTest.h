#pragma once
// What the store's tests share: direct reads and writes of a store's SQLite file behind the store's back, bytes
// that tell one medium from another, and a project with posts, variants and media to fill a store with.
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"

#include <QFile>
#include <QRandomGenerator>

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
