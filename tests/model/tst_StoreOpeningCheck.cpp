// A store whose tables read in the background are checked for damage while the application goes on: the opening's
// verdict comes with confirmOpening(), and a damaged file is refused there and never written to, by a save, the
// automatic save or the context's end, as when the opening itself refuses it.
#include "model/Post.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "model/store/SqliteDatabase.h"
#include "model/store/StoreError.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace opening_check {

QByteArray bytesOnDisk(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A project with posts, saved; then the project loses its generated cloudID, which the next opening fills in and
// wants to write back.
void writeStore(const QString &path)
{
    {
        auto context = ModelContext::open(path, veskoSchema());
        Project *project = context->insert(std::make_unique<Project>(u"P"_s, u"S"_s, u"⭐"_s, u"1877F2"_s));
        for (int i = 0; i < 40; ++i) {
            Post *post = context->insert(
                std::make_unique<Post>(u"Post %1"_s.arg(i), u"Texte"_s, std::nullopt, PostStatus::draft));
            post->setProject(project);
        }
        context->save();
    }
    SqliteDatabase db(path, SqliteDatabase::Mode::readWriteCreate);
    db.execute(u"UPDATE Project SET cloudID = NULL"_s);
}

// Overwrites the first page of the posts' table, a table read in the background.
void damagePosts(const QString &path)
{
    qint64 page = 0;
    qint64 root = 0;
    {
        SqliteDatabase db(path, SqliteDatabase::Mode::readOnly);
        SqliteStatement &size = db.statement(u"PRAGMA page_size"_s);
        QVERIFY(size.step());
        page = size.integer(0);
        SqliteStatement &table = db.statement(u"SELECT rootpage FROM sqlite_master WHERE name = 'Post'"_s);
        QVERIFY(table.step());
        root = table.integer(0);
    }
    QVERIFY(page > 0 && root > 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek((root - 1) * page));
    QCOMPARE(file.write(QByteArray(page, '\xff')), page);
}

} // namespace opening_check

using namespace opening_check;

class tst_StoreOpeningCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void damagedFileIsRefusedAndNeverWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Vesko.store"_s);
        writeStore(path);
        damagePosts(path);
        const QByteArray before = bytesOnDisk(path);
        {
            auto context = ModelContext::open(path, veskoSchema(), ModelContext::OpeningCheck::alongside);
            QVERIFY(context->hasChanges()); // the cloudID filled in at the opening
            context->setAutosaveDelay(std::chrono::milliseconds(1));
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    context->confirmOpening();
                    QFAIL("a damaged store must be refused");
                } catch (const StoreError &e) {
                    QCOMPARE(e.kind(), StoreError::Kind::damaged);
                    QVERIFY2(e.message().contains(u"endommagé"_s), qPrintable(e.message()));
                }
            }
            QSignalSpy failed(context.get(), &ModelContext::saveFailed);
            context->insert(std::make_unique<Post>(u"Nouveau"_s, u""_s, std::nullopt, PostStatus::draft));
            QVERIFY(failed.wait(60000)); // the automatic save is refused
            QVERIFY_THROWS_EXCEPTION(StoreError, context->save());
        }
        QCOMPARE(bytesOnDisk(path), before);
    }

    // Saved before anyone asked for the verdict: the save waits for it, and the file is refused all the same.
    void saveBeforeTheVerdictWaitsForIt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Vesko.store"_s);
        writeStore(path);
        damagePosts(path);
        const QByteArray before = bytesOnDisk(path);
        {
            auto context = ModelContext::open(path, veskoSchema(), ModelContext::OpeningCheck::alongside);
            context->setAutosaveEnabled(false);
            try {
                context->save();
                QFAIL("a damaged store must not be saved");
            } catch (const StoreError &e) {
                QCOMPARE(e.kind(), StoreError::Kind::damaged);
            }
        }
        QCOMPARE(bytesOnDisk(path), before);
    }

    void soundFileOpensAndSaves()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Vesko.store"_s);
        writeStore(path);
        QString cloudID;
        {
            auto context = ModelContext::open(path, veskoSchema(), ModelContext::OpeningCheck::alongside);
            context->setAutosaveEnabled(false);
            context->confirmOpening();
            context->confirmOpening();
            QCOMPARE(context->fetch<Post>().size(), 40);
            cloudID = context->fetch<Project>().first()->cloudID();
            QVERIFY(!cloudID.isEmpty());
            context->save();
        }
        auto reopened = ModelContext::open(path, veskoSchema());
        QCOMPARE(reopened->fetch<Project>().first()->cloudID(), cloudID);
        QCOMPARE(reopened->fetch<Post>().size(), 40);
    }
};

VESKO_TEST_MAIN(tst_StoreOpeningCheck)
#include "tst_StoreOpeningCheck.moc"
