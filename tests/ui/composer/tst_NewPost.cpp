// Writing a new post when the store fails half-way: nothing of the post stays behind, in memory or on disk, the
// store's other pending changes are not lost with it, and the same post saves once the fault is gone.
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/StoreError.h"
#include "ui/composer/ComposerTexts.h"
#include "ui/composer/NewPost.h"

#include "support/TemporaryStore.h"
#include "support/TestMain.h"
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {
enum class NewPostFault { writeFails, imageTooLarge, videoTooLarge };
} // namespace
Q_DECLARE_METATYPE(NewPostFault)

class tst_NewPost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failureLeavesNothingBehind_data();
    void failureLeavesNothingBehind();
};

void tst_NewPost::failureLeavesNothingBehind_data()
{
    QTest::addColumn<NewPostFault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the write fails") << NewPostFault::writeFails << u"disque plein"_s;
    // Refused while inserting: the post and its variants are already in the store, the media not yet linked.
    QTest::newRow("an image above the store's limit") << NewPostFault::imageTooLarge << u"trop volumineuses"_s;
    QTest::newRow("the video above the store's limit") << NewPostFault::videoTooLarge << u"trop volumineuses"_s;
}

void tst_NewPost::failureLeavesNothingBehind()
{
    QFETCH(NewPostFault, fault);
    QFETCH(QString, reason);
    test::TemporaryStore file;
    ModelContext &store = file.open();
    auto *project = store.insert(std::make_unique<Project>(u"Vélo Urbain"_s, QString(), u"🚲"_s, u"FF7A59"_s));
    store.save();
    project->setName(u"Vélo Urbain Lyon"_s); // the user's own change, not yet on disk

    ComposerTexts texts;
    texts.setTitle(u"Lancement"_s);
    texts.setText(u"Bonjour"_s);
    NewPost post(texts, {SocialPlatform::facebook, SocialPlatform::x}, QDateTime(QDate(2026, 3, 11), QTime(9, 0)),
                 PostStatus::scheduled);
    const QByteArray small(1000, 'i');
    const QByteArray large(300'000, 'L');
    post.images = {{small, u"image/png"_s}, {fault == NewPostFault::imageTooLarge ? large : small, u"image/png"_s}};
    post.video = fault == NewPostFault::videoTooLarge ? large : small;
    post.videoMimeType = u"video/mp4"_s;
    if (fault == NewPostFault::writeFails)
        store.setBeforeWriteHook([] { throw StoreError(StoreError::Kind::saveFailed, u"disque plein"_s); });
    else
        store.limitValueSizeForTesting(100'000);

    const NewPost::Saved failed = post.save(store, *project);
    QVERIFY(!failed.post);
    QVERIFY2(failed.error.startsWith(u"La publication n'a pas pu être enregistrée : "_s), qPrintable(failed.error));
    QVERIFY2(failed.error.contains(reason), qPrintable(failed.error));
    QCOMPARE(store.fetchCount<Post>(), 0);
    QCOMPARE(store.fetchCount<PostVariant>(), 0);
    QCOMPARE(store.fetchCount<PostMedia>(), 0);
    QVERIFY(project->posts().isEmpty());

    // Once the fault is gone the pending rename reaches the disk, and nothing of the failed post does.
    store.setBeforeWriteHook({});
    store.limitValueSizeForTesting(1'000'000'000);
    store.save();
    ModelContext &reopened = file.reopen();
    QCOMPARE(reopened.fetch<Project>().first()->name(), u"Vélo Urbain Lyon"_s);
    QCOMPARE(reopened.fetchCount<Post>(), 0);
    QCOMPARE(reopened.fetchCount<PostVariant>(), 0);
    QCOMPARE(reopened.fetchCount<PostMedia>(), 0);

    // The same post, tried again, is saved once, whole.
    const NewPost::Saved saved = post.save(reopened, *reopened.fetch<Project>().first());
    QVERIFY2(saved.post && saved.error.isEmpty(), qPrintable(saved.error));
    ModelContext &after = file.reopen();
    QCOMPARE(after.fetchCount<Post>(), 1);
    const Post *stored = after.fetch<Post>().first();
    QCOMPARE(stored->project(), after.fetch<Project>().first());
    QCOMPARE(stored->variants().size(), 5);
    QCOMPARE(stored->media().size(), 3);
    QCOMPARE(stored->media().last()->kind(), MediaKind::video);
    QCOMPARE(after.fetchCount<PostVariant>(), 5);
    QCOMPARE(after.fetchCount<PostMedia>(), 3);
}

VESKO_TEST_MAIN(tst_NewPost)
#include "tst_NewPost.moc"
