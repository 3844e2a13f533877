// A store whose tables read in the background are checked for damage while the application goes on: the opening's
// verdict comes with confirmOpening(), and a damaged file is refused there and never written to, by a save, the
// automatic save or the context's end, as when the opening itself refuses it. Damage that only reading the rows
// meets (cells of a leaf page, its header intact) is refused as surely as a page of garbage, and a read in the
// background that fails after the opening passed refuses the store then: a damaged store never opens with rows
// missing.
#include "ModelContextTest.h"
#include "model/Post.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "support/ChildAnswer.h"
#include "support/TestMain.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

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

// The same with a medium on every post, so every table read in the background has rows.
void storeWithMedia(const QString &path)
{
    {
        auto context = ModelContext::open(path, veskoSchema());
        makeProject(*context, u"P"_s, 40, 1, 64);
        context->save();
    }
    QCOMPARE(querySql(path, u"UPDATE Project SET cloudID = NULL"_s), QString());
}

// The rows of each table, as the file holds them.
QMap<QString, qsizetype> rowCounts(ModelContext &context)
{
    context.loadAllRows();
    return {{u"Project"_s, context.fetchCount<Project>()},
            {u"Post"_s, context.fetchCount<Post>()},
            {u"PostVariant"_s, context.fetchCount<PostVariant>()},
            {u"PostMedia"_s, context.fetchCount<PostMedia>()}};
}

// Opens the store as the application does and takes every row in: the error that refused it, or none.
std::optional<StoreError> openingVerdict(const QString &path, QMap<QString, qsizetype> *counts = nullptr)
{
    try {
        auto context = ModelContext::open(path, veskoSchema(), ModelContext::OpeningCheck::alongside);
        context->setAutosaveEnabled(false);
        context->confirmOpening();
        const QMap<QString, qsizetype> read = rowCounts(*context);
        if (context->refusal())
            return context->refusal();
        if (counts)
            *counts = read;
    } catch (const StoreError &e) {
        return e;
    }
    return std::nullopt;
}

// That store in `dir`, its posts' table then damaged (a table read in the background); empty if it could not be.
QString damagedStoreIn(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"Vesko.store"_s);
    storeWithPosts(path);
    return damageTable(path, u"Post"_s) ? path : QString();
}

// Takes threads away from this process, as a limit on the user's processes does: none may start past the ones
// that run. Says whether a thread is refused now. Only for an ordinary user: root is not held by the limit.
bool refuseNewThreads()
{
    const rlimit none{1, 1};
    if (setrlimit(RLIMIT_NPROC, &none) != 0)
        return false;
    try {
        std::thread([] {}).join();
    } catch (const std::system_error &) {
        return true;
    }
    return false;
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

    // Cells overwritten under an intact page header, in each table read in the background: the opening is refused
    // with the damaged message before anything reads a row, however it is checked, and the file stays as it was.
    void cellDamageIsRefusedAtTheOpening_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("lastLeaf");
        QTest::addColumn<bool>("alongside");
        // The projects' table is read before the opening returns, the others in the background.
        for (const QString &table : {u"Project"_s, u"Post"_s, u"PostVariant"_s, u"PostMedia"_s}) {
            for (const bool lastLeaf : {false, true}) {
                for (const bool alongside : {false, true}) {
                    QTest::addRow("%s %s leaf, checked %s", qPrintable(table), lastLeaf ? "last" : "first",
                                  alongside ? "alongside" : "before returning")
                        << table << lastLeaf << alongside;
                }
            }
        }
    }
    void cellDamageIsRefusedAtTheOpening()
    {
        QFETCH(QString, table);
        QFETCH(bool, lastLeaf);
        QFETCH(bool, alongside);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Vesko.store"_s);
        storeWithMedia(path);
        QVERIFY(damageCells(path, table, lastLeaf));
        const QByteArray before = fileBytes(path);
        try {
            auto context = ModelContext::open(path, veskoSchema(),
                                              alongside ? ModelContext::OpeningCheck::alongside
                                                        : ModelContext::OpeningCheck::beforeReturning);
            QVERIFY(alongside && table != u"Project"_s);
            context->confirmOpening();
            QFAIL("a store damaged in its cells must be refused");
        } catch (const StoreError &e) {
            QCOMPARE(e.kind(), StoreError::Kind::damaged);
            QVERIFY2(e.message().contains(u"endommagé"_s), qPrintable(e.message()));
        }
        QCOMPARE(fileBytes(path), before);
    }

    // 512 bytes of garbage anywhere past the file's first page: the store is refused and left as it was, or it
    // opens with every row of every table. Never with rows missing.
    void randomDamageNeverOpensWithRowsMissing_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 40; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }
    void randomDamageNeverOpensWithRowsMissing()
    {
        QFETCH(quint32, seed);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Vesko.store"_s);
        storeWithMedia(path);
        QMap<QString, qsizetype> whole;
        QVERIFY(!openingVerdict(path, &whole));
        const qint64 page = querySql(path, u"PRAGMA page_size"_s).toLongLong();
        const qint64 size = fileBytes(path).size();
        const qint64 offset = page + qint64(QRandomGenerator(seed).bounded(quint32(size - page - 512)));
        QVERIFY(damageBytes(path, offset, 512, seed));
        const QByteArray before = fileBytes(path);

        QMap<QString, qsizetype> read;
        if (const std::optional<StoreError> refused = openingVerdict(path, &read)) {
            QVERIFY2(refused->kind() == StoreError::Kind::damaged, qPrintable(refused->message()));
            QCOMPARE(fileBytes(path), before);
        } else {
            QCOMPARE(read, whole);
        }
    }

    // The opening passed; then the read of one table meets damage (the file changed behind the store's back, a
    // disk that failed once): the store is refused from then on. It says so once, every save and the automatic
    // save are refused with the damaged message, and nothing is ever written to the file.
    void damageMetAfterTheOpeningRefusesTheStore_data()
    {
        QTest::addColumn<QString>("table");
        for (const QString &table : {u"Post"_s, u"PostVariant"_s, u"PostMedia"_s})
            QTest::addRow("%s", qPrintable(table)) << table;
    }
    void damageMetAfterTheOpeningRefusesTheStore()
    {
        QFETCH(QString, table);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Vesko.store"_s);
        storeWithMedia(path);
        QByteArray before;
        {
            HeldRead held(table);
            auto context = ModelContext::open(path, veskoSchema(), ModelContext::OpeningCheck::alongside);
            const auto releasedFirst = qScopeGuard([&held] { held.release(); }); // the context waits for its reads
            context->setAutosaveDelay(std::chrono::milliseconds(1));
            QSignalSpy refused(context.get(), &ModelContext::openingRefused);
            QSignalSpy failed(context.get(), &ModelContext::saveFailed);
            context->confirmOpening(); // the file was whole then
            QVERIFY(damageCells(path, table, false));
            before = fileBytes(path);
            held.release();

            QVERIFY(refused.wait(60000));
            QVERIFY(context->refusal());
            QCOMPARE(context->refusal()->kind(), StoreError::Kind::damaged);
            QVERIFY(refused.first().first().toString().contains(u"endommagé"_s));
            QVERIFY_THROWS_EXCEPTION(StoreError, context->confirmOpening());
            // The rows that were read stay readable; none of the failed table's are half there.
            const QMap<QString, qsizetype> read = rowCounts(*context);
            QCOMPARE(read.value(table), 0);
            context->insert(std::make_unique<Post>(u"Nouveau"_s, u""_s, std::nullopt, PostStatus::draft));
            QVERIFY(failed.wait(60000));
            QVERIFY(failed.last().first().toString().contains(u"endommagé"_s));
            try {
                context->save();
                QFAIL("a refused store must not be saved");
            } catch (const StoreError &e) {
                QCOMPARE(e.kind(), StoreError::Kind::damaged);
            }
            QCOMPARE(refused.size(), 1);
        }
        QCOMPARE(fileBytes(path), before);
    }

    // A read held back, never failing: nothing waits for it on the main thread, and the rows come in whole once
    // read, without being asked for.
    void heldReadDoesNotStopTheMainThread()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Vesko.store"_s);
        storeWithMedia(path);
        HeldRead held(u"PostVariant"_s);
        auto context = ModelContext::open(path, veskoSchema(), ModelContext::OpeningCheck::alongside);
        const auto releasedFirst = qScopeGuard([&held] { held.release(); }); // the context waits for its reads
        context->setAutosaveEnabled(false);
        context->confirmOpening();
        bool postsIn = false;
        bool allIn = false;
        context->whenRowsLoaded(Post::entityDescriptor(), [&] { postsIn = true; });
        context->whenAllRowsLoaded([&] { allIn = true; });
        QTRY_VERIFY_WITH_TIMEOUT(postsIn, 60000);
        QVERIFY(!allIn);
        QVERIFY(!context->allRowsLoaded());
        held.release();
        QTRY_VERIFY_WITH_TIMEOUT(allIn, 60000);
        QVERIFY(context->allRowsLoaded());
        QCOMPARE(context->fetchCount<PostVariant>(), 40 * 5);
        QVERIFY(!context->refusal());
    }

    void openingWithoutThreadsReadsInTheForeground_data()
    {
        QTest::addColumn<ModelContext::OpeningCheck>("check");
        QTest::newRow("checked before returning") << ModelContext::OpeningCheck::beforeReturning;
        QTest::newRow("checked alongside") << ModelContext::OpeningCheck::alongside;
    }

    // The system gives no thread (a user's process limit reached): the store opens all the same, every row read
    // and checked on the opening's own thread, and it saves.
    void openingWithoutThreadsReadsInTheForeground()
    {
        QFETCH(ModelContext::OpeningCheck, check);
        QTemporaryDir dir;
        // The child runs as an ordinary user when the test runs as root, whom the limit does not hold.
        QCOMPARE(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        const QString path = dir.filePath(u"Vesko.store"_s);
        const QString answer = answerOfChild(
            [&] {
                storeWithMedia(path);
                if (!refuseNewThreads())
                    return u"<threads still start>"_s;
                try {
                    {
                        auto context = ModelContext::open(path, veskoSchema(), check);
                        context->setAutosaveEnabled(false);
                        context->confirmOpening();
                        context->fetch<Project>().first()->setName(u"Renommé"_s);
                        context->save();
                    }
                    auto context = ModelContext::open(path, veskoSchema(), check);
                    context->confirmOpening();
                    const QMap<QString, qsizetype> counts = rowCounts(*context);
                    return u"%1 %2 %3 %4 %5 %6"_s.arg(context->fetch<Project>().first()->name())
                        .arg(counts[u"Project"_s])
                        .arg(counts[u"Post"_s])
                        .arg(counts[u"PostVariant"_s])
                        .arg(counts[u"PostMedia"_s])
                        .arg(context->refusal() ? context->refusal()->message() : u"ok"_s);
                } catch (const StoreError &e) {
                    return u"<refused> "_s + e.message();
                } catch (const std::exception &e) {
                    return u"<escaped> "_s + QString::fromLocal8Bit(e.what());
                }
            },
            true);
        QCOMPARE(answer, u"Renommé 1 40 200 40 ok"_s);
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
