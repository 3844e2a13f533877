/*
 * Drives the video studio sheet end to end against a fake renderer whose promise, progress
 * callback and output file the test controls, with a composer fixture supplying the store, the AI
 * service, keys and a fake HTTP server. Each test gets its own TMPDIR and an emptied videos folder
 * and builds the sheet through makeView. cleanup destroys the sheet before waiting for the global
 * thread pool and flushing events, so no job or queued call reaches a fixture already gone. The
 * tests follow renders through progress, success, failure, cancellation, closing and quitting to
 * their records and files, then history, export, attach, scene editing, AI storyboards, the
 * preview cache and the animations.
 */
#include "ui/composer/ComposerFixture.h"

#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/VideoRender.h"
#include "render/video/BrandVideoRendererError.h"
#include "render/video/RenderLeftovers.h"
#include "support/TestMain.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/composer/PostComposerView.h"
#include "ui/postdetail/PostMediaSection.h"
#include "ui/theme/Motion.h"
#include "ui/theme/ThemedButton.h"
#include "ui/videostudio/FlowChips.h"
#include "ui/videostudio/MotionEditor.h"
#include "ui/videostudio/SceneEditorCard.h"
#include "ui/videostudio/VideoHistoryList.h"
#include "ui/videostudio/VideoPlayerView.h"
#include "ui/videostudio/VideoPreviewJob.h"
#include "ui/videostudio/VideoPreviewStage.h"
#include "ui/videostudio/VideoStudioView.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPromise>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// A render the test drives by hand: progress, success (a file written where the studio asked), failure or the end
// of a cancelled render.
struct StudioFakeRenderer {
    // Shared so the future held by the studio and the test drive the same promise; each start()
    // makes a new one, so only the latest render can be ended.
    std::shared_ptr<QPromise<QString>> promise;
    // The callback the studio passed; calling it stands for a progress report from the render.
    std::function<void(double)> progress;
    // The last request; its outputPath is where succeed() writes and where tests check that the
    // file moved or was removed.
    VideoRenderRequest request;
    // How many renders the studio started.
    int calls = 0;

    QFuture<QString> start(VideoRenderRequest r, std::function<void(double)> p)
    {
        promise = std::make_shared<QPromise<QString>>();
        // The future is already running when the studio receives it.
        promise->start();
        request = std::move(r);
        progress = std::move(p);
        ++calls;
        return promise->future();
    }
    // The explicit length of 23 is needed because the literal starts with NUL bytes, where
    // QByteArray's plain char pointer constructor would stop; its first 8 bytes are what the
    // attach tests look for.
    void writeFile(const QByteArray &bytes = QByteArray("\0\0\0\x18"
                                                        "ftypmp42 fake video",
                                                        23)) const
    {
        QFile file(request.outputPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void succeed()
    {
        // The file exists before the result is posted, so the studio finds it when it handles the
        // result.
        writeFile();
        promise->addResult(request.outputPath);
        promise->finish();
    }
    void fail(const QString &message)
    {
        // The writerFailed error carries the message the test then reads back from the sheet's
        // error line.
        promise->setException(
            std::make_exception_ptr(BrandVideoRendererError(BrandVideoRendererError::Kind::writerFailed, message)));
        promise->finish();
    }
};

// The starting storyboard with only the first headline set, which is enough to enable rendering.
VideoStoryboard videoTestStoryboard(const QString &headline)
{
    VideoStoryboard storyboard = initialStudioStoryboard();
    storyboard.scenes[0].headline = headline;
    return storyboard;
}

} // namespace

class tst_VideoStudioView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void opensWithTheStartingState();
    void renderLeavesARecordAndItsFile();
    void attachHandsTheBytesOverOnce();
    void attachReachesTheComposerAndThePostOnce();
    void cancelLeavesNothingAndLateReportsAreDropped();
    void doubleClickDoesNotCancelTheRenderItStarted();
    void failureShowsTheRendererMessage();
    void closingMidRenderLeavesNoFile();
    void unstoredVideoIsShownAndRemovedOnClose();
    void quitAtEachMomentOfTheEndLeavesNoUnrecordedFile_data();
    void quitAtEachMomentOfTheEndLeavesNoUnrecordedFile();
    void historyActions();
    void deleteThatCannotRemoveTheFileSaysWhy();
    void exportCopiesOrSaysWhy();
    void scenesAddRemoveAndSteppers();
    void motionEditorWritesOneField();
    void aiStoryboardReplacesEverything();
    void aiFailureKeepsTheStoryboard();
    void closingMidAIIsSafe();
    void previewReusesThePlanWhileOnlyTheTimeChanges();
    void realRenderDecodes();
    void motionEndsInTheLastStateAsked();
    void nothingMovesWhileHidden();

private:
    void makeView(QList<QByteArray> images = {});
    void serveAI(const QString &answer);
    QString renderOnce(const QString &headline);

    // Store, AI service, keys and fake server; f->older is the project every sheet works on.
    std::unique_ptr<ComposerFixture> f;
    // Set as TMPDIR, so render output paths fall inside it and the quit test can list and sweep
    // it.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // Shared with the render lambda, which may outlive the sheet.
    std::shared_ptr<StudioFakeRenderer> m_renderer;
    // One entry for each hand-over through the sheet's attach callback.
    QList<QByteArray> m_attached;
    // Reset before the fixture in cleanup.
    std::unique_ptr<VideoStudioView> m_view;
};

void tst_VideoStudioView::init()
{
    f = std::make_unique<ComposerFixture>();
    m_tmp = std::make_unique<QTemporaryDir>();
    // TMPDIR points the system's temporary location at this test's own folder.
    qputenv("TMPDIR", QFile::encodeName(m_tmp->path()));
    m_renderer = std::make_shared<StudioFakeRenderer>();
    m_attached.clear();
    // Each test starts with an empty videos folder.
    QDir(VideoRender::videosDirectory()).removeRecursively();
    // A zero interval means a cancel click right after the render click is never taken for a
    // double click; the double-click test sets its own.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
}

void tst_VideoStudioView::cleanup()
{
    // Order matters: the sheet goes first, then the pool finishes any storing or copying job, then
    // queued events run while the fixture still exists; only then the fixture and the folder go.
    m_view.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    f.reset();
    m_tmp.reset();
}

void tst_VideoStudioView::makeView(QList<QByteArray> images)
{
    VideoStudioServices services{*f->context, *f->ai};
    // Captured by value, so the render function holds the renderer and not this test object.
    std::shared_ptr<StudioFakeRenderer> renderer = m_renderer;
    services.render = [renderer](VideoRenderRequest request, std::function<void(double)> progress) {
        return renderer->start(std::move(request), std::move(progress));
    };
    m_view = std::make_unique<VideoStudioView>(std::move(services), *f->older, u"Lancement du vélo cargo"_s,
                                               std::move(images), QList<QByteArray>{},
                                               [this](const QByteArray &bytes) { m_attached.append(bytes); });
    m_view->show();
}

void tst_VideoStudioView::serveAI(const QString &answer)
{
    f->keys.save(u"k"_s, u"ai.apikey.claude"_s);
    f->server.route("POST", u"/v1/messages"_s).reply(FakeResponse::json(ComposerFixture::claudeReply(answer)));
}

// Renders the storyboard with this headline to the end; returns the shown file.
QString tst_VideoStudioView::renderOnce(const QString &headline)
{
    // The spy can come after startRender because the fake render does not end before succeed(); an
    // empty result means no end within a minute.
    m_view->setStoryboard(videoTestStoryboard(headline));
    m_view->startRender();
    QSignalSpy ended(m_view.get(), &VideoStudioView::renderEnded);
    m_renderer->progress(0.5);
    m_renderer->succeed();
    if (!ended.wait(60000))
        return {};
    return m_view->column().shownFile();
}

void tst_VideoStudioView::opensWithTheStartingState()
{
    makeView();
    // The sheet opens at 1060 × 720 on the storyboard tab with three empty scenes, but with a
    // motion that differs from the default of initialStudioStoryboard.
    QCOMPARE(m_view->size(), QSize(1060, 720));
    QCOMPARE(m_view->tab(), VideoStudioView::EditorTab::storyboard);
    QCOMPARE(m_view->storyboard().scenes.size(), 3);
    for (const VideoStoryboard::Scene &scene : m_view->storyboard().scenes) {
        QCOMPARE(scene, VideoStoryboard::Scene{});
    }
    QVERIFY(m_view->storyboard().motion != VideoMotion::defaultMotion());
    QCOMPARE(m_view->format(), VideoFormat::vertical);
    QCOMPARE(m_view->brief(), u"Lancement du vélo cargo"_s);
    QCOMPARE(m_view->briefField()->toPlainText(), u"Lancement du vélo cargo"_s);
    // The preview starts at 1.2 s, the same time an AI storyboard resets it to.
    QCOMPARE(m_view->previewTime(), 1.2);
    // With no images the switch does not exist at all: the pointer is null.
    QVERIFY(!m_view->imagesSwitch());
    QCOMPARE(m_view->tabChip(VideoStudioView::EditorTab::history)->text(), u"Historique (0)"_s);
    QVERIFY(!m_view->renderButton()->isEnabled());
    QVERIFY(m_view->scrubberRow()->isVisible());
    QVERIFY(!m_view->errorRow()->isVisible());
    // No AI configured: the button is off and says why.
    QVERIFY(!m_view->aiButton()->isEnabled());
    QCOMPARE(m_view->aiButton()->toolTip(), u"Connecte une IA dans les réglages"_s);

    m_view.reset();
    // With one image the switch exists and starts checked; unchecking it empties the style's
    // images.
    makeView({ComposerFixture::imageBytes("PNG")});
    QVERIFY(m_view->imagesSwitch());
    QVERIFY(m_view->imagesSwitch()->isChecked());
    QCOMPARE(m_view->makeStyle().imageData.size(), 1);
    m_view->imagesSwitch()->click();
    QVERIFY(m_view->makeStyle().imageData.isEmpty());
}

void tst_VideoStudioView::renderLeavesARecordAndItsFile()
{
    makeView();
    m_view->setFormat(VideoFormat::square);
    m_view->setStoryboard(videoTestStoryboard(u"  Vélo cargo  "_s));
    // Padded text still counts as content, so rendering is allowed.
    QVERIFY(m_view->renderButton()->isEnabled());
    m_view->renderButton()->click();
    QCOMPARE(m_renderer->calls, 1);
    // The render writes a temporary vesko-… file; once done, the file is moved into the videos
    // folder, so the output path is gone afterwards.
    QVERIFY(QFileInfo(m_renderer->request.outputPath).fileName().startsWith(u"vesko-"_s));
    QCOMPARE(m_renderer->request.format, VideoFormat::square);
    QVERIFY(m_view->cancelButton()->isVisible());
    QVERIFY(!m_view->renderButton()->isVisible());
    QVERIFY(m_view->stage()->showsOverlay());

    m_renderer->progress(0.42);
    QTRY_COMPARE(m_view->stage()->shownPercent(), u"42%"_s);
    // Edits during the render do not reach it.
    m_view->setStoryboard(videoTestStoryboard(u"Autre chose"_s));

    QSignalSpy ended(m_view.get(), &VideoStudioView::renderEnded);
    m_renderer->succeed();
    QVERIFY(ended.wait(60000));
    const QList<VideoRender *> records = f->older->videoRenders();
    QCOMPARE(records.size(), 1);
    const VideoRender *record = records.first();
    // Title and headline keep the padding exactly as typed: nothing is trimmed.
    QCOMPARE(record->title(), u"  Vélo cargo  "_s);
    QCOMPARE(record->format(), VideoFormat::square);
    QCOMPARE(record->storyboard()->scenes.first().headline, u"  Vélo cargo  "_s);
    QVERIFY(QFileInfo(record->fileURL()).isFile());
    QVERIFY(!QFileInfo::exists(m_renderer->request.outputPath));
    QVERIFY(record->thumbnailData().has_value());
    // The thumbnail is 320 wide, as makeVideoThumbnail produces.
    QCOMPARE(QImage::fromData(*record->thumbnailData()).width(), 320);
    QCOMPARE(m_view->currentRenderID(), record->id());
    QCOMPARE(m_view->column().shownFile(), record->fileURL());
    QVERIFY(m_view->exportButton()->isVisible());
    QVERIFY(m_view->attachButton()->isVisible());
    QVERIFY(!m_view->cancelButton()->isVisible());
    QVERIFY(!m_view->stage()->showsOverlay());
    QVERIFY(!m_view->scrubberRow()->isVisible());
    QVERIFY(m_view->stage()->player());
    QCOMPARE(m_view->tabChip(VideoStudioView::EditorTab::history)->text(), u"Historique (1)"_s);

    // An edit forgets the shown video; the record and its file stay.
    m_view->setFormat(VideoFormat::landscape);
    QVERIFY(m_view->column().shownFile().isEmpty());
    QVERIFY(m_view->currentRenderID().isEmpty());
    QVERIFY(m_view->renderButton()->isVisible());
    QVERIFY(m_view->scrubberRow()->isVisible());
    QVERIFY(QFileInfo(record->fileURL()).isFile());
    QVERIFY(record->fileURL().startsWith(VideoRender::videosDirectory()));
    QFile::remove(record->fileURL());
}

void tst_VideoStudioView::attachHandsTheBytesOverOnce()
{
    makeView();
    const QString shown = renderOnce(u"Titre"_s);
    QVERIFY(!shown.isEmpty());
    QSignalSpy finished(m_view.get(), &QDialog::finished);
    // Both the button and a direct attachRender ask to attach; only one hand-over happens and the
    // dialog finishes once, accepted.
    m_view->attachButton()->click();
    m_view->attachRender();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QCOMPARE(m_attached.size(), 1);
    QVERIFY(m_attached.first().startsWith(QByteArray("\0\0\0\x18"
                                                     "ftyp",
                                                     8)));
    QCOMPARE(m_view->result(), int(QDialog::Accepted));
    QFile::remove(shown);
}

void tst_VideoStudioView::attachReachesTheComposerAndThePostOnce()
{
    // The composer's tile: the studio opens on the composer, once however many clicks, and the video comes back as
    // the composer's video.
    PostComposerView composer(ComposerServices{*f->context, *f->settings, *f->ai}, f->older->persistentModelID());
    composer.show();
    std::shared_ptr<StudioFakeRenderer> renderer = m_renderer;
    // A factory, because each present() call takes its own services.
    const auto services = [this, renderer] {
        VideoStudioServices services{*f->context, *f->ai};
        services.render = [renderer](VideoRenderRequest request, std::function<void(double)> progress) {
            return renderer->start(std::move(request), std::move(progress));
        };
        return services;
    };
    QPointer<PostComposerView> target(&composer);
    // The guard keeps the callback from reaching a composer that is already destroyed.
    const auto toComposer = [target](const QByteArray &bytes) {
        if (target)
            target->attachVideo(bytes);
    };
    QPointer<VideoStudioView> studio = VideoStudioView::present(services(), *f->older, u"Brief"_s, {}, {}, toComposer,
                                                                &composer);
    QVERIFY(studio);
    // While the first sheet is open a second present() on the same composer returns null, so
    // repeated clicks open one sheet.
    QVERIFY(!VideoStudioView::present(services(), *f->older, u"Brief"_s, {}, {}, toComposer, &composer));
    QCOMPARE(studio->windowModality(), Qt::WindowModal);
    studio->setStoryboard(videoTestStoryboard(u"Titre"_s));
    QSignalSpy ended(studio.data(), &VideoStudioView::renderEnded);
    studio->startRender();
    m_renderer->succeed();
    QVERIFY(ended.wait(60000));
    QSignalSpy imported(&composer, &PostComposerView::importFinished);
    // A second click after the first has started closing still leads to one import.
    studio->attachButton()->click();
    studio->attachButton()->click();
    QTRY_VERIFY(!studio); // closed and deleted
    QTRY_COMPARE_WITH_TIMEOUT(imported.size(), 1, 60000);
    QVERIFY(composer.videoData().has_value());
    QVERIFY(composer.videoData()->startsWith(QByteArray("\0\0\0\x18"
                                                        "ftyp",
                                                        8)));
    // Once closed, the studio can open again.
    QPointer<VideoStudioView> again = VideoStudioView::present(services(), *f->older, u"Brief"_s, {}, {}, toComposer,
                                                               &composer);
    QVERIFY(again);
    // reject() closes this sheet without attaching.
    again->reject();

    // The post detail sheet's tile: the bytes become one more medium of the post, of kind video, saved.
    auto *post = f->context->insert(std::make_unique<Post>(u"Titre"_s, u"Texte"_s, std::nullopt, PostStatus::draft));
    post->setProject(f->older);
    PostMediaSection media(*f->context, post->persistentModelID());
    QSignalSpy added(&media, &PostMediaSection::importFinished);
    media.addVideo(*composer.videoData());
    QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, 60000);
    QVERIFY2(media.message().isEmpty(), qPrintable(media.message()));
    QCOMPARE(post->media().size(), 1);
    QCOMPARE(post->media().first()->kind(), MediaKind::video);
    QVERIFY(!f->context->hasChanges());
}

void tst_VideoStudioView::cancelLeavesNothingAndLateReportsAreDropped()
{
    makeView();
    m_view->setStoryboard(videoTestStoryboard(u"Titre"_s));
    m_view->startRender();
    m_renderer->progress(0.3);
    // Delivers the 0.3 report so the overlay is up before the cancel.
    QCoreApplication::processEvents();
    m_view->cancelButton()->click();
    // The cancel reaches the renderer through the promise.
    QVERIFY(m_renderer->promise->isCanceled());
    QVERIFY(m_view->renderButton()->isVisible());
    QVERIFY(!m_view->cancelButton()->isVisible());
    // Reports queued by the render thread after the cancel change nothing.
    m_renderer->progress(0.6);
    QCoreApplication::processEvents();
    QVERIFY(!m_view->stage()->showsOverlay());
    QVERIFY(!m_view->cancelButton()->isVisible());
    // The renderer had finished the file just as the cancel came: it is removed, no record is made.
    QSignalSpy ended(m_view.get(), &VideoStudioView::renderEnded);
    m_renderer->writeFile();
    m_renderer->promise->addResult(m_renderer->request.outputPath);
    m_renderer->promise->finish();
    QVERIFY(ended.wait(60000));
    QVERIFY(!QFileInfo::exists(m_renderer->request.outputPath));
    QVERIFY(f->older->videoRenders().isEmpty());
    QVERIFY(m_view->error().isEmpty());
}

void tst_VideoStudioView::doubleClickDoesNotCancelTheRenderItStarted()
{
    // 400 ms is longer than the gap between the two clicks, so the cancel counts as the second
    // half of a double click and is ignored.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(400);
    makeView();
    m_view->setStoryboard(videoTestStoryboard(u"Titre"_s));
    m_view->renderButton()->click();
    // The second click of the double click lands on the button that took the place of "Générer la vidéo".
    QVERIFY(m_view->cancelButton()->isVisible());
    m_view->cancelButton()->click();
    QVERIFY(!m_renderer->promise->isCanceled());
    QVERIFY(m_view->cancelButton()->isVisible());
    // Ends the fake render so nothing is left running for cleanup.
    m_renderer->promise->finish();
}

void tst_VideoStudioView::failureShowsTheRendererMessage()
{
    makeView();
    m_view->setStoryboard(videoTestStoryboard(u"Titre"_s));
    m_view->startRender();
    QSignalSpy ended(m_view.get(), &VideoStudioView::renderEnded);
    // The renderer's own message reaches the sheet's error line.
    m_renderer->fail(u"Échec de l'encodage vidéo : disque plein"_s);
    QVERIFY(ended.wait(60000));
    QVERIFY(m_view->error().contains(u"disque plein"_s));
    QVERIFY(m_view->errorRow()->isVisible());
    QVERIFY(m_view->renderButton()->isVisible());
    QVERIFY(!m_view->stage()->showsOverlay());
    QVERIFY(f->older->videoRenders().isEmpty());
    // A new render clears the line.
    m_view->startRender();
    // The row hides as the render starts, before any result.
    QVERIFY(!m_view->errorRow()->isVisible());
    m_renderer->promise->finish();
}

void tst_VideoStudioView::closingMidRenderLeavesNoFile()
{
    makeView();
    m_view->setStoryboard(videoTestStoryboard(u"Titre"_s));
    m_view->startRender();
    m_renderer->progress(0.8);
    // Destroying the sheet mid-render cancels the promise.
    m_view.reset();
    QVERIFY(m_renderer->promise->isCanceled());
    // The render finishes anyway, after the sheet is gone.
    m_renderer->succeed();
    // Removal happens after the late success is handled, so it is awaited.
    QTRY_VERIFY(!QFileInfo::exists(m_renderer->request.outputPath));
    QCoreApplication::processEvents();
    QVERIFY(f->older->videoRenders().isEmpty());
    // Nothing reached the videos folder either.
    QVERIFY(QDir(VideoRender::videosDirectory()).entryList(QDir::Files).isEmpty());
}

void tst_VideoStudioView::unstoredVideoIsShownAndRemovedOnClose()
{
    // The videos folder cannot be made: a file stands where it should be.
    const QString folder = VideoRender::videosDirectory();
    QVERIFY(QDir(folder).removeRecursively());
    // An empty file at the folder's path keeps the folder from being created.
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    makeView();
    const QString shown = renderOnce(u"Titre"_s);
    // The video stays at its temporary output path and is shown from there.
    QCOMPARE(shown, m_renderer->request.outputPath);
    QVERIFY(QFileInfo(shown).isFile());
    // The system's reason is a sentence of its own, ended before the next one starts.
    QVERIFY2(m_view->error().endsWith(u". La vidéo n'est pas gardée dans l'historique."_s),
             qPrintable(m_view->error()));
    QVERIFY(f->older->videoRenders().isEmpty());
    // Closing the sheet removes a video that was never stored.
    m_view->reject();
    QVERIFY(!QFileInfo::exists(shown));
    // Removes the blocker so later tests can create the folder.
    QFile::remove(folder);
}

void tst_VideoStudioView::quitAtEachMomentOfTheEndLeavesNoUnrecordedFile_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("the file finished, not yet stored") << u"finished"_s;
    QTest::newRow("the file in the videos folder, its record not yet made") << u"stored"_s;
    QTest::newRow("recorded: the file stays") << u"recorded"_s;
}

// The application quits as main() ends it (the window deleted, the shared pool waited for, no more events), at each
// moment between the end of the render and its record; the next start's sweep then leaves only recorded files.
void tst_VideoStudioView::quitAtEachMomentOfTheEndLeavesNoUnrecordedFile()
{
    QFETCH(QString, moment);
    const QString videos = VideoRender::videosDirectory();
    const auto filesIn = [](const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); };
    QStringList leftByQuit;
    // -1 until the quit runs, so a quit that never happened fails the count check.
    qsizetype recordsAtQuit = -1;
    bool swept = false;
    // Nothing runs between the quit and the next start's sweep: no event is handled in between.
    const auto quitAndStartAgain = [&] {
        m_view.reset();
        QThreadPool::globalInstance()->waitForDone();
        recordsAtQuit = f->older->videoRenders().size();
        // Both folders are listed with hidden files, so a file is found wherever the quit left it.
        leftByQuit = filesIn(videos) + filesIn(m_tmp->path());
        sweepRenderLeftovers(*f->context, m_tmp->path(), std::chrono::minutes(1), QDateTime::currentDateTimeUtc());
        swept = true;
    };
    makeView();
    if (moment == u"recorded") {
        QVERIFY(!renderOnce(u"Titre"_s).isEmpty());
        quitAndStartAgain();
    } else {
        m_view->setStoryboard(videoTestStoryboard(u"Titre"_s));
        m_view->startRender();
        // The render ends but the sheet has not yet handled the result.
        m_renderer->succeed();
        if (moment == u"finished") {
            // The quit comes before any event runs, so the file is still in the temporary folder.
            quitAndStartAgain();
        } else {
            // Posted behind the render's end, whose handling posts the storing step: the quit comes once the file is
            // on its way to the videos folder, before the record that follows it.
            QMetaObject::invokeMethod(
                this,
                [this, &quitAndStartAgain] {
                    QMetaObject::invokeMethod(this, quitAndStartAgain, Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
            // QTRY handles events, letting the end's handling and the storing step run before the
            // quit.
            QTRY_VERIFY_WITH_TIMEOUT(swept, 60000);
        }
    }
    QVERIFY(swept);
    // Only the recorded moment has a record at the quit.
    QCOMPARE(recordsAtQuit, moment == u"recorded" ? 1 : 0);
    // The quit came at the moment named: the finished file still in the temporary folder, or moved into the videos
    // folder.
    const QString output = QFileInfo(m_renderer->request.outputPath).fileName();
    // Stored files are named video-….mp4, unlike the vesko-… output, which tells the two folders'
    // files apart.
    const bool inVideos = std::any_of(leftByQuit.cbegin(), leftByQuit.cend(), [](const QString &name) {
        return name.startsWith(u"video-"_s) && name.endsWith(u".mp4"_s);
    });
    QVERIFY2(leftByQuit.contains(output) == (moment == u"finished"), qPrintable(leftByQuit.join(u", "_s)));
    QVERIFY2(inVideos == (moment != u"finished"), qPrintable(leftByQuit.join(u", "_s)));

    // After the sweep the temporary folder is empty at every moment, and the videos folder holds
    // only the recorded file, if any.
    QCOMPARE(filesIn(m_tmp->path()), QStringList());
    const QList<VideoRender *> records = f->older->videoRenders();
    if (moment == u"recorded")
        QCOMPARE(filesIn(videos), QStringList{records.first()->fileName()});
    else
        QCOMPARE(filesIn(videos), QStringList());
}

void tst_VideoStudioView::historyActions()
{
    makeView();
    const QString first = renderOnce(u"Premier"_s);
    // The second render is landscape, so reopening the first shows the format coming back to
    // vertical.
    m_view->setFormat(VideoFormat::landscape);
    const QString second = renderOnce(u"Second"_s);
    QCOMPARE(f->older->videoRenders().size(), 2);
    VideoRender *older = nullptr;
    for (VideoRender *r : f->older->videoRenders()) {
        if (r->title() == u"Premier")
            older = r;
    }
    QVERIFY(older);
    const QString olderID = older->id();
    m_view->setTab(VideoStudioView::EditorTab::history);
    QCOMPARE(m_view->historyList()->rows().size(), 2);
    // Row 0 is the current record, the second render.
    QVERIFY(m_view->historyList()->rows().at(0)->isCurrent());

    // Open: storyboard and format come back, the video shows a moment later.
    m_view->openRecord(olderID);
    QCOMPARE(m_view->storyboard().scenes.first().headline, u"Premier"_s);
    QCOMPARE(m_view->format(), VideoFormat::vertical);
    // The file shows after the storyboard and format, so the ID is awaited.
    QTRY_COMPARE(m_view->currentRenderID(), olderID);
    // The first render's file is shown again, not a copy.
    QCOMPARE(m_view->column().shownFile(), first);
    QCOMPARE(m_view->tab(), VideoStudioView::EditorTab::history);

    // Deleting the shown record forgets it first; the other stays.
    m_view->deleteRecord(olderID);
    // The shown file is forgotten before the record and its file are removed.
    QVERIFY(m_view->column().shownFile().isEmpty());
    QVERIFY(!QFileInfo::exists(first));
    QCOMPARE(f->older->videoRenders().size(), 1);
    QVERIFY(m_view->error().isEmpty());

    // A record whose file is gone: the row says so, a tap reuses its storyboard and says why it cannot play.
    QVERIFY(QFile::remove(second));
    m_view->historyList()->refresh();
    // Refreshing rebuilds the rows, which appear after their animation.
    QTRY_VERIFY(m_view->historyList()->rows().size() == 1 && m_view->historyList()->rows().first()->isVisible());
    VideoHistoryRow *row = m_view->historyList()->rows().first();
    QVERIFY(row->detailsText().endsWith(u"fichier supprimé"_s));
    QMenu *menu = row->buildMenu();
    // Without a file the first and third menu actions are disabled.
    QVERIFY(!menu->actions().at(0)->isEnabled());
    QVERIFY(!menu->actions().at(2)->isEnabled());
    QSignalSpy reused(m_view->historyList(), &VideoHistoryList::reuseRequested);
    // A click inside the row reuses its storyboard and format without playing anything.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(100, 20));
    QCOMPARE(reused.size(), 1);
    QCOMPARE(m_view->storyboard().scenes.first().headline, u"Second"_s);
    QCOMPARE(m_view->format(), VideoFormat::landscape);
    // Opening it explains that the file is gone instead of playing.
    m_view->openRecord(row->recordID());
    QCOMPARE(m_view->error(),
             u"Le fichier de cette vidéo a été supprimé. Tu peux la regénérer avec les mêmes réglages."_s);
    // Deleting a record whose file is already gone removes it.
    m_view->deleteRecord(row->recordID());
    QVERIFY(f->older->videoRenders().isEmpty());
    QTRY_VERIFY(m_view->historyList()->showsEmptyState());
}

void tst_VideoStudioView::deleteThatCannotRemoveTheFileSaysWhy()
{
    makeView();
    const QString shown = renderOnce(u"Titre"_s);
    const QString id = m_view->currentRenderID();
    // A folder in place of the file cannot be removed as a video.
    QVERIFY(QFile::remove(shown));
    // A directory at the file's path makes the removal fail, so the record must stay.
    QVERIFY(QDir().mkpath(shown));
    m_view->deleteRecord(id);
    QVERIFY(m_view->error().startsWith(u"Impossible de supprimer le fichier vidéo"_s));
    QVERIFY(m_view->errorRow()->isVisible());
    QCOMPARE(f->older->videoRenders().size(), 1);
    // Removes the directory left in the file's place.
    QDir(shown).removeRecursively();
}

void tst_VideoStudioView::exportCopiesOrSaysWhy()
{
    makeView();
    const QString shown = renderOnce(u"Titre"_s);
    QFile source(shown);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    // A target in the temporary folder, named as an export would be.
    const QString target = m_tmp->filePath(u"Vélo - VeskoDesk.mp4"_s);
    QSignalSpy ended(m_view.get(), &VideoStudioView::exportEnded);
    m_view->exportTo(target);
    // The copy may end before exportTo returns.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
    QFile out(target);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), bytes);
    QVERIFY(m_view->error().isEmpty());

    // Parent folders that do not exist make the copy fail; the export does not create them.
    const QString unwritable = m_tmp->filePath(u"absent/dossier/video.mp4"_s);
    m_view->exportTo(unwritable);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 60000);
    QVERIFY(m_view->error().startsWith(u"L'export de la vidéo a échoué."_s));
    // No partial file is left at the failed target.
    QVERIFY(!QFileInfo::exists(unwritable));
    QFile::remove(shown);
}

void tst_VideoStudioView::scenesAddRemoveAndSteppers()
{
    makeView();
    VideoStoryboard storyboard = initialStudioStoryboard();
    // Seven scenes, one below the limit: one add reaches eight and turns the add button off.
    while (storyboard.scenes.size() < 7)
        storyboard.scenes.append(VideoStoryboard::Scene{});
    m_view->setStoryboard(storyboard);
    QVERIFY(m_view->addSceneButton()->isEnabled());
    m_view->addSceneButton()->click();
    QCOMPARE(m_view->storyboard().scenes.size(), 8);
    QVERIFY(!m_view->addSceneButton()->isEnabled());
    // Card numbers are two digits from 1: index 3 shows 04.
    QCOMPARE(m_view->sceneCards().at(3)->numberText(), u"04"_s);

    // A storyboard of one scene offers no deletion; two offer it on each card.
    VideoStoryboard two = initialStudioStoryboard();
    two.scenes.removeLast();
    two.scenes[1].headline = u"Deuxième"_s;
    m_view->setStoryboard(two);
    // The delete button shows once the card's animation has run.
    QTRY_VERIFY(m_view->sceneCards().at(0)->deleteButton()->isVisible());
    m_view->sceneCards().at(0)->deleteButton()->click();
    QCOMPARE(m_view->storyboard().scenes.size(), 1);
    QCOMPARE(m_view->storyboard().scenes.first().headline, u"Deuxième"_s);
    QTRY_COMPARE(m_view->sceneCards().size(), 1);
    QTRY_VERIFY(m_view->sceneCards().at(0)->isVisible());
    // A single remaining scene hides deletion.
    QVERIFY(!m_view->sceneCards().at(0)->deleteButton()->isVisible());

    // Showing a duration outside the stepper's range changes nothing; a press moves it into the range.
    VideoStoryboard odd = initialStudioStoryboard();
    // 10, 1.5 and 8 are set without any stepper, including 10 and 1.5, which lie outside its
    // range.
    odd.scenes[0].duration = 10;
    odd.scenes[0].kind = VideoStoryboard::SceneKind::screenshot;
    odd.scenes[0].screenshotIndex = 5;
    odd.scenes[1].duration = 1.5;
    odd.scenes[2].duration = 8;
    m_view->setStoryboard(odd);
    // The sheet keeps the values as given until a stepper is pressed.
    QCOMPARE(m_view->storyboard(), odd);
    SceneEditorCard *card = m_view->sceneCards().at(0);
    QVERIFY(!card->screenshotStepper()->isVisibleTo(m_view.get())); // no screenshots at all
    card->durationStepper()->downButton()->click();
    // Down from 10 lands on 8, the top of the range, not on 9.
    QCOMPARE(m_view->storyboard().scenes[0].duration, 8.0);
    // 1.5 already lies below the range, so down is off; 8 is its top, so up is off.
    QVERIFY(!m_view->sceneCards().at(1)->durationStepper()->downButton()->isEnabled());
    QVERIFY(!m_view->sceneCards().at(2)->durationStepper()->upButton()->isEnabled());
    m_view->sceneCards().at(1)->durationStepper()->upButton()->click();
    // Up from 1.5 moves into the range at 2.0.
    QCOMPARE(m_view->storyboard().scenes[1].duration, 2.0);
    // A kind chip changes the kind only.
    const VideoStoryboard::Scene before = m_view->storyboard().scenes[0];
    card->kindChip(VideoStoryboard::SceneKind::stat)->click();
    VideoStoryboard::Scene expected = before;
    expected.kind = VideoStoryboard::SceneKind::stat;
    QCOMPARE(m_view->storyboard().scenes[0], expected);
    // A stat scene shows its stat field once the card has updated.
    QTRY_VERIFY(card->statField()->isVisible());
    // Typing reaches the storyboard and enables rendering.
    QVERIFY(!m_view->renderButton()->isEnabled());
    QTest::keyClicks(card->headlineField(), u"Nouveau"_s);
    QCOMPARE(m_view->storyboard().scenes[0].headline, u"Nouveau"_s);
    QVERIFY(m_view->renderButton()->isEnabled());

    // The screenshot stepper counts from 1 and shows an index of -1 as the first.
    SceneEditorCard lone(0, VideoStoryboard::Scene{u"x"_s, {}, 3, VideoStoryboard::SceneKind::screenshot, {}, -1}, 3,
                         false);
    QVERIFY(lone.screenshotStepper()->isVisibleTo(&lone));
    // Index -1 shows as the first of three.
    QCOMPARE(lone.screenshotStepper()->label(), u"📸 1/3"_s);
    QVERIFY(!lone.deleteButton()->isVisibleTo(&lone));
}

void tst_VideoStudioView::motionEditorWritesOneField()
{
    VideoStyle style;
    style.primaryHex = u"FF0000"_s;
    style.secondaryHex = u"00FF00"_s;
    // An accent that is not a hex colour.
    style.accentHex = u"zz"_s;
    VideoMotion motion;
    // Palette 7 matches no swatch, so none starts selected.
    motion.palette = 7;
    MotionEditor editor(motion, style);
    for (PaletteSwatch *swatch : editor.swatches())
        QVERIFY(!swatch->isSelected());
    // Swatch 1 is green, black and red, drawn from the style's secondary and primary hexes.
    QCOMPARE(editor.swatches().at(1)->colors(), (QList<QColor>{Qt::green, Qt::black, Qt::red}));
    QSignalSpy edited(&editor, &MotionEditor::motionEdited);
    editor.swatches().at(2)->click();
    QCOMPARE(editor.motion().palette, 2);
    // Clicking the chip that is already selected emits nothing: the only edit so far is the
    // swatch's.
    editor.transitionChips()->chips().at(0)->click(); // already selected
    QCOMPARE(edited.size(), 1);
    editor.backdropChips()->chips().at(3)->click();
    QCOMPARE(editor.motion().backdrop, VideoMotion::Backdrop::stripes);
    const VideoMotion beforeSeed = editor.motion();
    // The seed button changes only the seed, and never to 0.
    editor.seedButton()->click();
    VideoMotion expected = beforeSeed;
    expected.seed = editor.motion().seed;
    QCOMPARE(editor.motion(), expected);
    QVERIFY(editor.motion().seed != 0);

    // A generator that only ever draws the largest value would give 0: it draws again.
    QRandomGenerator fixed(42);
    for (int i = 0; i < 1000; ++i)
        QVERIFY(randomBackdropSeed(fixed) != 0);
    // Worked widths: 396 fits three columns, 242 two and 117 one.
    QCOMPARE(FlowChips::columnsFor(396), 3);
    QCOMPARE(FlowChips::columnsFor(117), 1);
    QCOMPARE(FlowChips::columnsFor(242), 2);
}

void tst_VideoStudioView::aiStoryboardReplacesEverything()
{
    serveAI(uR"({"scenes":[{"headline":"Un","subtext":"a","duration":3,"kind":"title"},)"
            uR"({"headline":"Deux","subtext":"b","duration":2.5,"kind":"stat","stat":"+37 %"}],)"
            uR"("callToAction":"Essayez","motion":{"text":"zoom","seed":1}})"_s);
    makeView();
    // A time of 3 s, which the AI storyboard resets to 1.2.
    m_view->setPreviewTime(3.0);
    QVERIFY(m_view->aiButton()->isEnabled());
    QSignalSpy written(m_view.get(), &VideoStudioView::storyboardWritten);
    m_view->aiButton()->click();
    QVERIFY(written.wait(60000));
    QVERIFY2(m_view->error().isEmpty(), qPrintable(m_view->error()));
    QCOMPARE(m_view->storyboard().scenes.size(), 2);
    QCOMPARE(m_view->storyboard().scenes.at(1).headline, u"Deux"_s);
    QCOMPARE(m_view->storyboard().callToAction, u"Essayez"_s);
    QCOMPARE(m_view->callToActionField()->text(), u"Essayez"_s);
    // The answer's seed of 1 is not kept.
    QVERIFY(m_view->storyboard().motion.seed != 1);
    QCOMPARE(m_view->previewTime(), 1.2);
    // The cards follow the new storyboard, two of them.
    QCOMPARE(m_view->sceneCards().size(), 2);
}

void tst_VideoStudioView::aiFailureKeepsTheStoryboard()
{
    f->keys.save(u"k"_s, u"ai.apikey.claude"_s);
    // A server error from the AI service.
    f->server.route("POST", u"/v1/messages"_s).reply(FakeResponse::text("boom", 500));
    makeView();
    const VideoStoryboard before = m_view->storyboard();
    QSignalSpy written(m_view.get(), &VideoStudioView::storyboardWritten);
    m_view->aiButton()->click();
    QVERIFY(written.wait(60000));
    QVERIFY(!m_view->error().isEmpty());
    QVERIFY(m_view->errorRow()->isVisible());
    // On failure the storyboard is left exactly as it was.
    QCOMPARE(m_view->storyboard(), before);
}

void tst_VideoStudioView::closingMidAIIsSafe()
{
    serveAI(uR"({"scenes":[{"headline":"Un"}],"callToAction":""})"_s);
    // The route holds its reply until release(), so the sheet is destroyed while the request
    // waits.
    f->server.route("POST", u"/v1/messages"_s).hold();
    makeView();
    m_view->aiButton()->click();
    QTRY_COMPARE(f->server.requests().size(), 1);
    m_view.reset();
    f->server.release();
    // Once released, the AI service ends its generation even with the sheet gone.
    QTRY_VERIFY(!f->ai->isGenerating());
}

void tst_VideoStudioView::previewReusesThePlanWhileOnlyTheTimeChanges()
{
    VideoPreviewCache cache;
    const VideoStoryboard storyboard = videoTestStoryboard(u"Titre"_s);
    VideoStyle style;
    style.brandName = u"Vélo"_s;
    style.primaryHex = u"FF7A59"_s;
    // The same storyboard, style and format at another time reuse the one plan.
    QVERIFY(!cache.frame(storyboard, style, VideoFormat::square, 0.5).isNull());
    const QImage later = cache.frame(storyboard, style, VideoFormat::square, 2.0);
    QCOMPARE(later.size(), QSize(1080, 1080));
    QCOMPARE(cache.plansBuilt(), 1);
    // A new headline, then a style change, each build a new plan.
    cache.frame(videoTestStoryboard(u"Autre"_s), style, VideoFormat::square, 2.0);
    QCOMPARE(cache.plansBuilt(), 2);
    style.accentHex = u"000000"_s;
    cache.frame(videoTestStoryboard(u"Autre"_s), style, VideoFormat::square, 2.0);
    QCOMPARE(cache.plansBuilt(), 3);
    // Worked values: 20 s in a 10 s video clamps to 9.95, 1.2 stays, and a zero length gives 0.
    QCOMPARE(clampedPreviewTime(20, 10), 9.95);
    QCOMPARE(clampedPreviewTime(1.2, 10), 1.2);
    QCOMPARE(clampedPreviewTime(1.2, 0), 0.0);
    // The percent is not rounded up: 0.995 shows 99%.
    QCOMPARE(VideoPreviewStage::percentText(0.995), u"99%"_s);
}

void tst_VideoStudioView::realRenderDecodes()
{
    VideoStudioServices services{*f->context, *f->ai};
    services.render = [](VideoRenderRequest request, std::function<void(double)> progress) {
        request.fps = 2; // a few frames are enough to prove the file
        return renderVideo(std::move(request), std::move(progress));
    };
    m_view = std::make_unique<VideoStudioView>(std::move(services), *f->older, QString(), QList<QByteArray>{},
                                               QList<QByteArray>{}, nullptr);
    m_view->show();
    VideoStoryboard storyboard = videoTestStoryboard(u"Vélo cargo"_s);
    // One scene of 1.5 s keeps the real encode short.
    storyboard.scenes.resize(1);
    storyboard.scenes[0].duration = 1.5;
    m_view->setFormat(VideoFormat::square);
    m_view->setStoryboard(storyboard);
    QSignalSpy ended(m_view.get(), &VideoStudioView::renderEnded);
    m_view->startRender();
    QVERIFY(ended.wait(120000));
    QVERIFY2(m_view->error().isEmpty(), qPrintable(m_view->error()));
    QCOMPARE(f->older->videoRenders().size(), 1);
    const QString file = f->older->videoRenders().first()->fileURL();
    VideoPlayerView player;
    QSignalSpy shown(&player, &VideoPlayerView::firstFrameShown);
    player.play(file);
    // The stored file decodes to at least one frame.
    QVERIFY(shown.wait(60000));
    QVERIFY(player.hasFrame());
    player.play({});
    QFile::remove(file);
}

VESKO_GUI_TEST_MAIN(tst_VideoStudioView)
#include "tst_VideoStudioView.moc"

void tst_VideoStudioView::motionEndsInTheLastStateAsked()
{
    makeView();
    // Motion runs only while the sheet is shown, so the window must be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    VideoPreviewStage *stage = m_view->stage();

    // Tabs: the page changes at once; a second change during the fade ends on the last page, drawn without effect.
    m_view->setTab(VideoStudioView::EditorTab::motion);
    QVERIFY(m_view->motionEditor()->isVisible());
    QVERIFY(m_view->motionEditor()->graphicsEffect());
    // leavingPictures lists pictures of pages or cards still leaving over their old place.
    QCOMPARE(leavingPictures(m_view.get()).size(), 1); // the storyboard page's picture
    m_view->setTab(VideoStudioView::EditorTab::history);
    QVERIFY(!m_view->motionEditor()->isVisible());
    QVERIFY(m_view->historyList()->isVisible());
    QCOMPARE(m_view->tab(), VideoStudioView::EditorTab::history);
    QTRY_VERIFY(!isMovingWithin(m_view.get()));
    QTRY_VERIFY(!m_view->historyList()->graphicsEffect());
    QTRY_VERIFY(!m_view->motionEditor()->graphicsEffect());
    // No picture outlives its motion.
    QVERIFY(leavingPictures(m_view.get()).isEmpty());

    // Scenes: a removal during the new card's fade leaves the right cards, opaque; the replaced cards are deleted.
    m_view->setTab(VideoStudioView::EditorTab::storyboard);
    // A card added while its page fades in comes with the page, without a fade of its own.
    m_view->addScene();
    QVERIFY(!m_view->sceneCards().last()->graphicsEffect());
    QTRY_VERIFY(!isMovingWithin(m_view.get()));
    QTRY_VERIFY(m_view->addSceneButton()->isVisible());
    const qsizetype scenes = m_view->storyboard().scenes.size();
    QPointer<SceneEditorCard> oldCard = m_view->sceneCards().first();
    m_view->addScene();
    QCOMPARE(m_view->sceneCards().size(), scenes + 1);
    auto *entering = qobject_cast<MotionEffect *>(m_view->sceneCards().last()->graphicsEffect());
    QVERIFY(entering);
    // The new card comes in from the leading edge.
    QVERIFY(entering->travel().x() < 0); // from the leading edge
    // The removed card leaves as a picture over its place while the card list is already the new one.
    const QRect removedPlace = m_view->sceneCards().first()->geometry();
    m_view->removeScene(0);
    QCOMPARE(m_view->storyboard().scenes.size(), scenes);
    QCOMPARE(m_view->sceneCards().size(), scenes);
    QCOMPARE(leavingPictures(m_view.get()).size(), 1);
    // The picture stands exactly where the removed card was.
    QCOMPARE(leavingPictures(m_view.get()).first()->geometry(), removedPlace);
    // A second removal while the first picture leaves: both leave, the cards are the storyboard's.
    m_view->addScene();
    m_view->removeScene(1);
    QCOMPARE(leavingPictures(m_view.get()).size(), 2);
    QCOMPARE(m_view->sceneCards().size(), scenes);
    // The replaced card is deleted once its motion ends.
    QTRY_VERIFY(oldCard.isNull());
    QTRY_VERIFY(!isMovingWithin(m_view.get()));
    QVERIFY(leavingPictures(m_view.get()).isEmpty());
    for (SceneEditorCard *card : m_view->sceneCards()) {
        QTRY_VERIFY(card->isVisible());
        QTRY_VERIFY(!card->graphicsEffect());
    }
    // Numbering starts again at 01 after the removals.
    QCOMPARE(m_view->sceneCards().first()->numberText(), u"01"_s);

    // Format: the frame's place is the new format's at once; two changes in a row end on the second's shape.
    m_view->setFormat(VideoFormat::square);
    // contentRect is the target shape, set at once; the drawn shape follows it.
    QCOMPARE(stage->contentRect().width(), stage->contentRect().height());
    m_view->setFormat(VideoFormat::landscape);
    QVERIFY(stage->contentRect().width() > stage->contentRect().height());
    QVERIFY(isMovingWithin(stage));
    QTRY_VERIFY(!isMovingWithin(stage));
    // Once the motion ends, the drawn shape equals the target.
    QCOMPARE(stage->shownContentRect().toAlignedRect(), stage->contentRect().toAlignedRect());

    // A render that starts and is cancelled while its overlay comes in: the frame under it never fades (no blink),
    // and the overlay ends gone.
    m_view->setStoryboard(videoTestStoryboard(u"Titre"_s));
    QTRY_VERIFY(!isMovingWithin(m_view.get()));
    m_view->startRender();
    QVERIFY(stage->showsOverlay());
    // The overlay is still coming in while the frame under it stays fully shown.
    QVERIFY(stage->overlayAmount() < 1);
    QCOMPARE(stage->revealAmount(), 1.0);
    m_view->cancelButton()->click();
    QVERIFY(!stage->showsOverlay());
    QCOMPARE(stage->revealAmount(), 1.0);
    QTRY_VERIFY(!isMovingWithin(m_view.get()));
    // After the cancel the overlay ends fully gone and the frame never faded.
    QCOMPARE(stage->overlayAmount(), 0.0);
    QCOMPARE(stage->revealAmount(), 1.0);
}

void tst_VideoStudioView::nothingMovesWhileHidden()
{
    makeView();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    VideoPreviewStage *stage = m_view->stage();

    // Hiding mid-motion ends every spring at its final value.
    m_view->setFormat(VideoFormat::landscape);
    m_view->setTab(VideoStudioView::EditorTab::motion);
    QVERIFY(isMovingWithin(m_view.get()));
    // Hiding ends every running motion at its final value at once.
    m_view->hide();
    QVERIFY(!isMovingWithin(m_view.get()));
    QCOMPARE(stage->shownContentRect().toAlignedRect(), stage->contentRect().toAlignedRect());

    // Changes while hidden start nothing.
    m_view->setFormat(VideoFormat::square);
    m_view->setTab(VideoStudioView::EditorTab::storyboard);
    m_view->addScene();
    m_view->removeScene(0);
    QVERIFY(!isMovingWithin(m_view.get()));
    QVERIFY(leavingPictures(m_view.get()).isEmpty());
    QCOMPARE(stage->shownContentRect().toAlignedRect(), stage->contentRect().toAlignedRect());
    // The card added while hidden carries no effect.
    QVERIFY(!m_view->sceneCards().last()->graphicsEffect());
}
