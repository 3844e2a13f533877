// A store whose tables read in the background are checked for damage while the application goes on: the opening's
// verdict comes with confirmOpening(), and a damaged file is refused there and never written to, by a save, the
// automatic save or the context's end, as when the opening itself refuses it.
#include "ModelContextTest.h"
#include "model/Post.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// A project with posts, saved; then the project loses its generated cloudID, which the next opening fills in and
// wants to write back.
void storeWithPosts(const QString &path)
{
    {
        auto context = ModelContext::open(path, veskoSchema());
        makeProject(*context, u"P"_s, 40, 0, 0);
        context->save();
    }
    QCOMPARE(querySql(path, u"UPDATE Project SET cloudID = NULL"_s), QString());
}

// That store in `dir`, its posts' table then damaged (a table read in the background); empty if it could not be.
QString damagedStoreIn(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"Vesko.store"_s);
    storeWithPosts(path);
    return damageTable(path, u"Post"_s) ? path : QString();
}

} // namespace

class tst_StoreOpeningCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void damagedFileIsRefusedAndNeverWritten()
    {
        QTemporaryDir dir;
        const QString path = damagedStoreIn(dir);
        QVERIFY(!path.isEmpty());
        const QByteArray before = fileBytes(path);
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
        QCOMPARE(fileBytes(path), before);
    }

    // Saved before anyone asked for the verdict: the save waits for it, and the file is refused all the same.
    void saveBeforeTheVerdictWaitsForIt()
    {
        QTemporaryDir dir;
        const QString path = damagedStoreIn(dir);
        QVERIFY(!path.isEmpty());
        const QByteArray before = fileBytes(path);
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
        QCOMPARE(fileBytes(path), before);
    }

    void soundFileOpensAndSaves()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Vesko.store"_s);
        storeWithPosts(path);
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
