/*
 * Widget tests for StudioView, built on ComposerFixture's store, AI client and fake HTTP server.
 * makeView replaces every outside dependency through StudioServices. StudioTestClock and
 * StudioTestDebounce turn the render pause into time that moves only when the test advances it.
 * StudioTestDrawer records drawings made on worker threads and can block one headline on a
 * semaphore. StudioTestCapture is a coroutine that the test ends by emitting finish. Tests drive
 * the view through its widgets or public slots, then wait for renderer idleness, the end of an
 * operation or a composer opening. cleanup unblocks held drawings, destroys the view and drains
 * the thread pool before freeing what the services point to.
 */
#include "ui/composer/ComposerFixture.h"

#include "model/BrandKit.h"
#include "support/TestMain.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/studio/StudioPanels.h"
#include "ui/studio/StudioPreview.h"
#include "ui/studio/StudioShotsPanel.h"
#include "ui/studio/StudioView.h"
#include "ui/theme/EmptyStateView.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include <QApplication>
#include <QCoroSignal>
#include <QLineEdit>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// The debounce under the test's hand: time passes only when the test advances it.
struct StudioTestClock {
    // Starts at zero and moves only through advance.
    std::chrono::milliseconds now{0};
    // Set only by restart; empty when nothing is pending.
    std::optional<std::chrono::milliseconds> deadline;
    std::function<void()> fire;

    // Fires the pending callback at most once, when now reaches the deadline. Every debounce built
    // on this clock shares the single deadline, so the latest restart wins.
    void advance(std::chrono::milliseconds step)
    {
        now += step;
        if (deadline && now >= *deadline) {
            // Cleared before firing, so a callback that restarts the debounce leaves its new
            // deadline in place.
            deadline.reset();
            // Calls a copy, because a restart from inside the callback replaces fire while it
            // runs.
            const auto shot = fire;
            shot();
        }
    }
};

// Each restart overwrites the clock's deadline and callback, so a burst of restarts fires once, a
// full delay after the last one.
class StudioTestDebounce final : public Debounce {
public:
    explicit StudioTestDebounce(StudioTestClock &clock)
        : m_clock(clock)
    {
    }
    void restart(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        m_clock.deadline = m_clock.now + delay;
        m_clock.fire = std::move(fire);
    }

private:
    StudioTestClock &m_clock;
};

// Records every drawing (on worker threads) and can hold drawings of a given headline until released.
struct StudioTestDrawer {
    struct Call {
        VisualTemplate visualTemplate;
        VisualFormat format;
        QString headline;
    };
    // Guards calls and the held-headline check against concurrent drawings on pool threads.
    QMutex mutex;
    QList<Call> calls;
    QString heldHeadline;
    // Held drawings wait on gate until the test releases permits; entered gets one permit each
    // time a held drawing starts, so the test can wait for that moment.
    QSemaphore gate;
    QSemaphore entered;

    // Records the call, then blocks if the headline matches the held one; the check is done under
    // the lock, the wait outside it.
    QImage draw(VisualTemplate t, const VisualContent &content, VisualFormat format)
    {
        bool hold = false;
        {
            QMutexLocker lock(&mutex);
            calls.append({t, format, content.headline});
            hold = !heldHeadline.isEmpty() && content.headline == heldHeadline;
        }
        if (hold) {
            entered.release();
            gate.acquire();
        }
        // A small image, the format's pixel size divided by 60; the text keys let tests tell which
        // content and template a shown image came from.
        const QSize size = pixelSize(format) / 60;
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkCyan);
        image.setText(u"headline"_s, content.headline);
        image.setText(u"template"_s, rawValue(t));
        return image;
    }
    QList<Call> take()
    {
        QMutexLocker lock(&mutex);
        // Returns the recorded calls and empties the list.
        return std::exchange(calls, {});
    }
};

// A capture the test ends by hand.
class StudioTestCapture : public QObject {
    Q_OBJECT
public:
    int started = 0;
    QList<QByteArray> images{"c1", "c2", "c3"};
    bool failing = false;

    // Counts starts and suspends until finish is emitted. If this object is gone by then, it
    // returns an empty list; otherwise it throws when failing is set, else returns images.
    QCoro::Task<QList<QByteArray>> capture(QUrl, int)
    {
        ++started;
        QPointer<StudioTestCapture> self(this);
        co_await qCoro(this, &StudioTestCapture::finish);
        if (!self)
            co_return {};
        if (self->failing)
            throw AIProviderError::invalidResponse(u"site"_s); // any Error
        co_return self->images;
    }

Q_SIGNALS:
    void finish();
};

// PNG bytes of one colour, for screenshots the view can decode.
QByteArray studioTestPng(QColor color)
{
    return ComposerFixture::imageBytes("PNG", color);
}

} // namespace

class tst_StudioView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void noProjectShowsTheEmptyState();
    void opensOnTheEarliestProjectAndDrawsEverything();
    void burstOfEditsDrawsOnce();
    void templateAndFormatChanges();
    void staleDrawingsAreNeverShown();
    void keysAreHandledWhileADrawingRuns();
    void aiButtonsFollowTheRule();
    void copyReplacesTextsAndIsDroppedAfterASwitch();
    void copyFailureShowsTheErrorAndKeepsTexts();
    void fullPostStylesWithTheProjectOfTheClick();
    void fullPostDoesNotWriteIntoAnotherProject();
    void captureAppendsAndReturnWaitsForIdleness();
    void importShowsRefusedFiles();
    void oneComposerPerDoubleClick();
    void exportWritesThePngOrSaysWhy();
    void closingMidOperationIsSafe();

private:
    void makeView();
    void settle();
    void type(GrowingTextEdit *field, const QString &text);
    void serveAI();

    std::unique_ptr<ComposerFixture> f;
    std::unique_ptr<StudioTestClock> m_clock;
    // Shared so that the drawer lambda keeps its own copy and the drawer stays alive for drawings
    // still running on the pool.
    std::shared_ptr<StudioTestDrawer> m_drawer;
    std::unique_ptr<StudioTestCapture> m_capture;
    // Every seed handed to makeComposer, in order.
    QList<StudioComposerSeed> m_seeds;
    std::unique_ptr<StudioView> m_view;
};

void tst_StudioView::init()
{
    f = std::make_unique<ComposerFixture>();
    m_clock = std::make_unique<StudioTestClock>();
    m_drawer = std::make_shared<StudioTestDrawer>();
    m_capture = std::make_unique<StudioTestCapture>();
    m_seeds.clear();
}

void tst_StudioView::cleanup()
{
    // Frees any drawing still blocked on gate, so waitForDone below can return.
    m_drawer->gate.release(100);
    m_view.reset();
    // Waits for pool threads, then delivers their queued results while the capture and fixture
    // still exist.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_capture.reset();
    f.reset();
}

void tst_StudioView::makeView()
{
    // Context and AI client come from the fixture; the remaining services are assigned below.
    StudioServices services{*f->context, *f->ai, {}, {}, {}};
    std::shared_ptr<StudioTestDrawer> drawer = m_drawer;
    // The style is ignored, so drawings depend only on template, content and format.
    services.drawer = [drawer](VisualTemplate t, const VisualContent &content, const VisualStyle &,
                               VisualFormat format) { return drawer->draw(t, content, format); };
    StudioTestClock *clock = m_clock.get();
    services.makeDebounce = [clock] { return std::make_unique<StudioTestDebounce>(*clock); };
    StudioTestCapture *capture = m_capture.get();
    services.capture = [capture](QUrl url, int count) { return capture->capture(std::move(url), count); };
    // Records the seed and returns a bare dialog parented to the view, so no real composer is
    // built.
    services.makeComposer = [this](const StudioComposerSeed &seed, QWidget *parent) -> QDialog * {
        m_seeds.append(seed);
        return new QDialog(parent);
    };
    m_view = std::make_unique<StudioView>(std::move(services));
    m_view->resize(1180, 800);
    // Shown, so the visibility checks reflect the widgets' real state.
    m_view->show();
}

// Lets the pause end and every drawing asked for arrive.
void tst_StudioView::settle()
{
    // Advancing by the renderer's own pause fires any pending debounce; polling then lets the
    // worker drawings arrive.
    m_clock->advance(StudioRenderer::pause);
    QTRY_VERIFY(m_view->renderer().isIdle());
}

void tst_StudioView::type(GrowingTextEdit *field, const QString &text)
{
    // Focuses first so the keys go through the field's own editing and signals.
    field->setFocus();
    QTest::keyClicks(field, text);
}

void tst_StudioView::serveAI()
{
    // A key saved under the default provider's name, which is what enables the AI buttons.
    f->keys.save(u"k"_s, u"ai.apikey.claude"_s);
    f->server.route("POST", u"/v1/messages"_s).handle([](const FakeRequest &request) {
        const QString system = request.json()[u"system"_s].toString();
        // Requests whose system prompt contains this phrase get a copy reply with the content
        // fields; all others get a post draft with four platform variants and no tiktok.
        if (system.contains(u"directeur artistique"_s)) {
            return FakeResponse::json(ComposerFixture::claudeReply(
                uR"({"eyebrow":"IA","headline":"Titre IA","subtext":"Sous-titre IA","stat":"","callToAction":"Go"})"_s));
        }
        return FakeResponse::json(ComposerFixture::claudeReply(
            uR"({"title":"Lancement","variants":[{"platform":"facebook","text":"fb"},{"platform":"instagram","text":"ig"},)"
            uR"({"platform":"linkedin","text":"li"},{"platform":"x","text":"tw"}],"hashtags":[],"imagePrompt":""})"_s));
    });
}

void tst_StudioView::noProjectShowsTheEmptyState()
{
    // With both fixture projects deleted, the view has nothing to open.
    f->context->deleteObject(f->older);
    f->context->deleteObject(f->newer);
    makeView();
    QVERIFY(m_view->emptyState()->isVisible());
    QCOMPARE(m_view->emptyState()->title(), u"Crée un projet pour utiliser le Studio"_s);
    QVERIFY(!m_view->modeSwitch()->videoSegment()->isEnabled());
    // With no project, even a second of elapsed time draws nothing.
    m_clock->advance(std::chrono::seconds(1));
    QCOMPARE(m_drawer->take().size(), 0);

    // A project created meanwhile brings the page to life.
    f->context->insert(std::make_unique<Project>(u"Nouveau"_s, QString(), u"✨"_s, u"123456"_s));
    // Delivers the insertion to the view, which opens the new project and seeds the headline from
    // its name, as it has no tagline or kit.
    f->context->processPendingChanges();
    QVERIFY(!m_view->emptyState()->isVisible());
    QCOMPARE(m_view->state().content().headline, u"Nouveau"_s);
}

void tst_StudioView::opensOnTheEarliestProjectAndDrawsEverything()
{
    makeView();
    // The view opens on the fixture's older project.
    QCOMPARE(m_view->state().projectID(), std::optional(f->older->persistentModelID()));
    // No drawing has arrived yet, so the spinner shows and export and post creation are off.
    QVERIFY(m_view->previewArea()->showsSpinner());
    QVERIFY(!m_view->exportButton()->isEnabled());
    QVERIFY(!m_view->createPostButton()->isEnabled());
    settle();
    const QList<StudioTestDrawer::Call> calls = m_drawer->take();
    // One preview plus one thumbnail for each of the ten templates; the preview comes first, in
    // the default announcement template.
    QCOMPARE(calls.size(), 11);
    QCOMPARE(calls.first().visualTemplate, VisualTemplate::announcement);
    QVERIFY(!m_view->previewArea()->showsSpinner());
    QVERIFY(m_view->exportButton()->isEnabled());
    for (VisualTemplate t : allVisualTemplates())
        QVERIFY(m_view->templateStrip()->card(t)->hasThumbnail());
    // Thumbnails are kept at twice the tile.
    QVERIFY(m_view->renderer().thumbnail(VisualTemplate::quote).width() <= 2 * StudioTemplateStrip::tileSize);
}

void tst_StudioView::burstOfEditsDrawsOnce()
{
    makeView();
    settle();
    m_drawer->take();
    // Ten keys, 50 ms apart; each edit restarts the debounce before its deadline.
    GrowingTextEdit *headline = m_view->textsPanel()->headlineField();
    headline->setFocus();
    headline->moveCursor(QTextCursor::End);
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(headline, Qt::Key_A);
        m_clock->advance(std::chrono::milliseconds(50));
    }
    QCOMPARE(m_drawer->take().size(), 0);
    // The trace shows a pause of 160 ms: 50 + 109 ms after the last key draws nothing, and one
    // more ms reaches the deadline.
    m_clock->advance(std::chrono::milliseconds(109));
    QCOMPARE(m_drawer->take().size(), 0);
    m_clock->advance(std::chrono::milliseconds(1));
    QTRY_VERIFY(m_view->renderer().isIdle());
    const QList<StudioTestDrawer::Call> calls = m_drawer->take();
    QCOMPARE(calls.size(), 11); // the preview, then the ten thumbnails
    // A single drawing pass carries all ten letters, so the burst was not drawn in pieces.
    QCOMPARE(calls.first().headline, u"Vélo Urbain"_s + u"aaaaaaaaaa"_s);
    QCOMPARE(m_view->state().content().headline, calls.first().headline);
}

void tst_StudioView::templateAndFormatChanges()
{
    makeView();
    settle();
    m_drawer->take();
    // The cache key tells whether the stat thumbnail image is replaced.
    const qint64 before = m_view->renderer().thumbnail(VisualTemplate::stat).cacheKey();

    QTest::mouseClick(m_view->templateStrip()->card(VisualTemplate::quote), Qt::LeftButton);
    QCOMPARE(m_view->state().visualTemplate(), VisualTemplate::quote);
    QVERIFY(m_view->templateStrip()->card(VisualTemplate::quote)->isCurrent());
    settle();
    QList<StudioTestDrawer::Call> calls = m_drawer->take();
    // A template change redraws only the preview; thumbnails already show every template, so the
    // stat one keeps its key.
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().visualTemplate, VisualTemplate::quote);
    QCOMPARE(m_view->renderer().thumbnail(VisualTemplate::stat).cacheKey(), before);

    QTest::mouseClick(m_view->formatPanel()->button(VisualFormat::story), Qt::LeftButton);
    settle();
    calls = m_drawer->take();
    // A format change redraws the preview and all ten thumbnails, in template order and in the new
    // format.
    QCOMPARE(calls.size(), 11);
    QCOMPARE(calls.first().visualTemplate, VisualTemplate::quote);
    const QList<VisualTemplate> all = allVisualTemplates();
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(calls.at(i + 1).visualTemplate, all.at(i));
        QCOMPARE(calls.at(i + 1).format, VisualFormat::story);
    }
    QCOMPARE(m_view->renderer().previewFormat(), VisualFormat::story);
}

void tst_StudioView::staleDrawingsAreNeverShown()
{
    makeView();
    settle();
    // Drawings of "ancien" will block on the gate, keeping one preview in flight.
    m_drawer->heldHeadline = u"ancien"_s;
    VisualContent content = m_view->state().content();
    content.headline = u"ancien"_s;
    m_view->state().setContent(content);
    m_clock->advance(StudioRenderer::pause);
    QVERIFY(m_drawer->entered.tryAcquire(1, 5000)); // the old preview is being drawn

    // The new content is set and its pause passed while the old drawing is still blocked.
    content.headline = u"nouveau"_s;
    m_view->state().setContent(content);
    m_clock->advance(StudioRenderer::pause);
    // The newer preview is shown although the older drawing has not finished.
    QTRY_COMPARE(m_view->renderer().preview().text(u"headline"_s), u"nouveau"_s);
    m_drawer->gate.release();
    QTRY_VERIFY(m_view->renderer().isIdle());
    // Drains the pool and the queued results, so any late delivery of the old drawing has landed
    // before the final checks.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(m_view->renderer().preview().text(u"headline"_s), u"nouveau"_s);
    for (VisualTemplate t : allVisualTemplates())
        QCOMPARE(m_view->renderer().thumbnail(t).text(u"headline"_s), u"nouveau"_s);
}

void tst_StudioView::keysAreHandledWhileADrawingRuns()
{
    makeView();
    settle();
    // A drawing of "lent" is held on a worker thread while keys are typed.
    m_drawer->heldHeadline = u"lent"_s;
    VisualContent content = m_view->state().content();
    content.headline = u"lent"_s;
    m_view->state().setContent(content);
    m_clock->advance(StudioRenderer::pause);
    QVERIFY(m_drawer->entered.tryAcquire(1, 5000));

    QLineEdit *stat = m_view->textsPanel()->statField();
    stat->setFocus();
    QTest::keyClicks(stat, u"+37 %"_s);
    // The edit reaches the state at once, so a running drawing does not hold up the GUI thread.
    QCOMPARE(m_view->state().content().stat, u"+37 %"_s);
    // Lets the held "lent" drawings finish; cleanup releases more permits if any are left.
    m_drawer->gate.release(20);
}

void tst_StudioView::aiButtonsFollowTheRule()
{
    makeView();
    StudioBriefPanel *brief = m_view->briefPanel();
    // A one-space brief is accepted as typed, so only the key decides here.
    type(brief->briefField(), u" "_s);
    QCOMPARE(m_view->state().brief(), u" "_s);
    QVERIFY(!brief->writeButton()->isEnabled()); // no key for the default provider

    f->keys.save(u"k"_s, u"ai.apikey.openai"_s); // another provider does not count
    // refresh is needed to re-read the saved keys; a key for another provider does not enable the
    // buttons.
    brief->refresh();
    QVERIFY(!brief->writeButton()->isEnabled());

    f->keys.save(u"k"_s, u"ai.apikey.claude"_s);
    brief->refresh();
    QVERIFY(brief->writeButton()->isEnabled());
    QVERIFY(brief->fullPostButton()->isEnabled());

    // During a capture both are off.
    m_view->state().setSiteURL(u"velo.fr"_s);
    // A capture is running until finish is emitted, and any running operation turns both AI
    // buttons off.
    m_view->captureScreenshots();
    QVERIFY(!brief->writeButton()->isEnabled());
    QVERIFY(!brief->fullPostButton()->isEnabled());
    Q_EMIT m_capture->finish();
    QTRY_VERIFY(!m_view->state().working());
    QVERIFY(brief->writeButton()->isEnabled());
}

void tst_StudioView::copyReplacesTextsAndIsDroppedAfterASwitch()
{
    serveAI();
    makeView();
    settle();
    type(m_view->briefPanel()->briefField(), u"annonce"_s);
    // An earlier error that starting the operation must clear from the banner.
    m_view->state().fail(u"ancienne erreur"_s);
    QTest::mouseClick(m_view->briefPanel()->writeButton(), Qt::LeftButton);
    QCOMPARE(m_view->state().working(), std::optional(StudioState::Working::writing));
    QVERIFY(m_view->errorBanner()->isHidden());
    QTRY_VERIFY(!m_view->state().working());
    QCOMPARE(m_view->state().content().headline, u"Titre IA"_s);
    QCOMPARE(m_view->textsPanel()->headlineField()->toPlainText(), u"Titre IA"_s);
    // The reply's empty stat replaces the field's text too.
    QCOMPARE(m_view->textsPanel()->statField()->text(), QString());

    // The answer for the first project never lands in the second.
    f->server.route("POST", u"/v1/messages"_s).hold();
    QSignalSpy held(&f->server, &FakeServer::answerHeld);
    QTest::mouseClick(m_view->briefPanel()->writeButton(), Qt::LeftButton);
    QVERIFY(held.wait(60000));
    m_view->state().setProject(f->newer->persistentModelID());
    const QString seeded = m_view->state().content().headline;
    f->server.release();
    QTRY_VERIFY(!m_view->state().working());
    // The late answer is dropped: the headline stays the one seeded from the newer project.
    QCOMPARE(m_view->state().content().headline, seeded);
    QCOMPARE(seeded, u"Petal Court"_s);
}

void tst_StudioView::copyFailureShowsTheErrorAndKeepsTexts()
{
    f->keys.save(u"k"_s, u"ai.apikey.claude"_s);
    f->server.route("POST", u"/v1/messages"_s)
        .reply(FakeResponse::json(ComposerFixture::claudeReply(u"{\"headline\":\"x\"}"_s)));
    makeView();
    type(m_view->briefPanel()->briefField(), u"annonce"_s);
    const QString before = m_view->state().content().headline;
    m_view->writeCopy();
    QTRY_VERIFY(!m_view->state().working());
    QVERIFY(m_view->errorBanner()->isVisibleTo(m_view.get()));
    QVERIFY2(m_view->errorBanner()->text().startsWith(u"Réponse inattendue du fournisseur : JSON invalide : "_s),
             qPrintable(m_view->errorBanner()->text()));
    QCOMPARE(m_view->state().content().headline, before);
    QVERIFY(!f->ai->isGenerating());
}

void tst_StudioView::fullPostStylesWithTheProjectOfTheClick()
{
    serveAI();
    // The kit belongs to the project active at the click, which the seed must carry.
    f->older->setBrandKit(f->context->insert(BrandKit::makeDefault(u"FF7A59"_s)));
    makeView();
    settle();
    type(m_view->briefPanel()->briefField(), u"annonce"_s);
    QSignalSpy opened(m_view.get(), &StudioView::composerOpened);
    QTest::mouseClick(m_view->briefPanel()->fullPostButton(), Qt::LeftButton);
    // One click runs the copy request, then the draft request, and opens a composer at the end.
    QCOMPARE(m_view->state().working(), std::optional(StudioState::Working::fullPost));
    QVERIFY(opened.wait(60000));
    QVERIFY(!m_view->state().working());
    QCOMPARE(m_seeds.size(), 1);
    const StudioComposerSeed &seed = m_seeds.first();
    QCOMPARE(seed.project, f->older->persistentModelID());
    QCOMPARE(seed.title, u"Lancement"_s);
    QCOMPARE(seed.texts.value(SocialPlatform::facebook), u"fb"_s);
    // tiktok has no variant in the draft, so it takes the subtext written by the copy request.
    QCOMPARE(seed.texts.value(SocialPlatform::tiktok), u"Sous-titre IA"_s);
    QCOMPARE(seed.images.size(), 1);
    QCOMPARE(seed.images.first().mimeType, u"image/jpeg"_s);
    // FF D8 opens every JPEG, so the attached image is the rendered visual encoded as JPEG.
    QVERIFY(seed.images.first().data.startsWith("\xFF\xD8"));
    QCOMPARE(m_view->state().content().headline, u"Titre IA"_s);
}

void tst_StudioView::fullPostDoesNotWriteIntoAnotherProject()
{
    serveAI();
    makeView();
    settle();
    type(m_view->briefPanel()->briefField(), u"annonce"_s);
    // Every request is now held, so the copy and draft calls each stop for the test.
    f->server.route("POST", u"/v1/messages"_s).hold();
    QSignalSpy held(&f->server, &FakeServer::answerHeld);
    m_view->writeFullPost();
    QVERIFY(held.wait(60000));
    m_view->state().setProject(f->newer->persistentModelID());
    f->server.release();
    // The second held request shows the operation went on for the project of the click despite the
    // switch.
    QVERIFY(held.wait(60000)); // the draft, asked for the project of the click
    // The copy reply was not written into the newer project's texts.
    QCOMPARE(m_view->state().content().headline, u"Petal Court"_s);
    QSignalSpy opened(m_view.get(), &StudioView::composerOpened);
    f->server.release();
    QVERIFY(opened.wait(60000));
    QCOMPARE(m_seeds.first().project, f->older->persistentModelID());
    QCOMPARE(m_view->state().content().headline, u"Petal Court"_s);

    // A project deleted during the calls ends the operation without a composer.
    m_seeds.clear();
    m_view->state().setProject(f->older->persistentModelID());
    type(m_view->briefPanel()->briefField(), u"x"_s);
    m_view->writeFullPost();
    QVERIFY(held.wait(60000));
    // The clicked project is deleted while its request is held, so the operation ends without a
    // composer.
    f->context->deleteObject(f->older);
    f->server.release();
    QTRY_VERIFY(!m_view->state().working());
    QVERIFY(m_seeds.isEmpty());
}

void tst_StudioView::captureAppendsAndReturnWaitsForIdleness()
{
    makeView();
    QLineEdit *address = m_view->shotsPanel()->addressField();
    QVERIFY(!m_view->shotsPanel()->captureButton()->isEnabled());
    address->setFocus();
    QTest::keyClicks(address, u"velo.fr"_s);
    QVERIFY(m_view->shotsPanel()->captureButton()->isEnabled());
    m_view->state().appendDropped({studioTestPng(Qt::red)});

    // Return in the address field starts a capture; while it runs the button is off and a second
    // Return does nothing.
    QTest::keyClick(address, Qt::Key_Return);
    QCOMPARE(m_capture->started, 1);
    QVERIFY(!m_view->shotsPanel()->captureButton()->isEnabled());
    QTest::keyClick(address, Qt::Key_Return); // nothing while one runs
    QCOMPARE(m_capture->started, 1);

    Q_EMIT m_capture->finish();
    QTRY_VERIFY(!m_view->state().working());
    // One dropped plus three captured gives four; the first captured, at 1, is selected and the
    // announcement template gives way to productDesktop.
    QCOMPARE(m_view->state().screenshots().size(), 4);
    QCOMPARE(m_view->state().selectedShot(), 1);
    QCOMPARE(m_view->state().visualTemplate(), VisualTemplate::productDesktop);
    QCOMPARE(m_view->shotsPanel()->tiles().size(), 4);
    QCOMPARE(m_view->shotsPanel()->heading()->trailing(), std::optional(u"4"_s));

    // A failing capture leaves the list as it was and sets an error.
    m_capture->failing = true;
    m_view->captureScreenshots();
    Q_EMIT m_capture->finish();
    QTRY_VERIFY(!m_view->state().working());
    QCOMPARE(m_view->state().screenshots().size(), 4);
    QVERIFY(m_view->state().error());
}

void tst_StudioView::importShowsRefusedFiles()
{
    makeView();
    QTemporaryDir dir;
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    // The text file sits between two images, so the refused file does not stop the one after it.
    const QStringList paths{write(u"a.png"_s, studioTestPng(Qt::red)), write(u"notes.txt"_s, "bonjour"),
                            write(u"b.png"_s, studioTestPng(Qt::blue))};
    const int before = int(m_view->state().screenshots().size());
    m_view->importScreenshots(paths);
    // Both images are imported, the last one selected, and the refused file is named in the error.
    QTRY_COMPARE(m_view->state().screenshots().size(), before + 2);
    QCOMPARE(m_view->state().selectedShot(), before + 1);
    QTRY_VERIFY(m_view->state().error());
    QVERIFY2(m_view->state().error()->contains(u"« notes.txt »"_s), qPrintable(*m_view->state().error()));

    // A drop adds one more screenshot without moving the selection.
    m_view->dropScreenshots({paths.first()});
    QTRY_COMPARE(m_view->state().screenshots().size(), before + 3);
    QCOMPARE(m_view->state().selectedShot(), before + 1);
}

void tst_StudioView::oneComposerPerDoubleClick()
{
    makeView();
    settle();
    QSignalSpy opened(m_view.get(), &StudioView::composerOpened);
    // A click, a direct call and a double click all request a composer; only one may open.
    QTest::mouseClick(m_view->createPostButton(), Qt::LeftButton);
    m_view->createPost();
    QTest::mouseDClick(m_view->createPostButton(), Qt::LeftButton);
    QVERIFY(opened.wait(60000));
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(m_seeds.size(), 1);
    // Each platform gets the plain post text of the current content.
    QCOMPARE(m_seeds.first().texts.value(SocialPlatform::x), StudioState::postText(m_view->state().content()));

    // Once closed, another hand-off opens a fresh composer.
    m_view->composer()->close();
    // The view forgets the composer once it closes, so the next request opens a new one with a new
    // seed id.
    QTRY_VERIFY(!m_view->composer());
    m_view->createPost();
    QVERIFY(opened.wait(60000));
    QVERIFY(m_seeds.at(0).id != m_seeds.at(1).id);
}

void tst_StudioView::exportWritesThePngOrSaysWhy()
{
    makeView();
    settle();
    QTemporaryDir dir;
    QSignalSpy exported(m_view.get(), &StudioView::exported);
    const QString path = dir.filePath(u"visuel.png"_s);
    m_view->exportPNG(path);
    QVERIFY(exported.wait(60000));
    QCOMPARE(exported.last().at(0).toBool(), true);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file starts with the PNG signature.
    QVERIFY(file.read(8).startsWith("\x89PNG"));

    // A directory that does not exist makes the write fail; the view reports false, sets the error
    // and shows the banner.
    m_view->exportPNG(dir.filePath(u"absent/visuel.png"_s));
    QVERIFY(exported.wait(60000));
    QCOMPARE(exported.last().at(0).toBool(), false);
    QVERIFY(m_view->state().error()->startsWith(u"Impossible d'enregistrer le fichier : "_s));
    QVERIFY(m_view->errorBanner()->isVisibleTo(m_view.get()));
}

void tst_StudioView::closingMidOperationIsSafe()
{
    serveAI();
    // The AI call is held so the view can be destroyed while it is pending.
    f->server.route("POST", u"/v1/messages"_s).hold();
    QSignalSpy held(&f->server, &FakeServer::answerHeld);
    makeView();
    type(m_view->briefPanel()->briefField(), u"annonce"_s);
    m_view->writeFullPost();
    QVERIFY(held.wait(60000));
    m_view.reset();
    f->server.release();
    // The answer arrives after the view is gone, and the AI client still ends its generation.
    QTRY_VERIFY(!f->ai->isGenerating());

    makeView();
    m_view->state().setSiteURL(u"velo.fr"_s);
    m_view->captureScreenshots();
    // The view is destroyed mid-capture; the capture's finish and pending events then run with
    // nothing left to receive them.
    m_view.reset();
    Q_EMIT m_capture->finish();
    QCoreApplication::processEvents();
}

VESKO_GUI_TEST_MAIN(tst_StudioView)
#include "tst_StudioView.moc"
