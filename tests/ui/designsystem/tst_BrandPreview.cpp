/*
 * Tests BrandPreview's debounce and off-thread drawing with a clock the test advances by hand and
 * a drawer that can block. BrandPreviewTestDebounce keeps one deadline and callback on the shared
 * BrandPreviewClock, each restart replacing the last, and advance fires the callback once the
 * deadline is reached. The drawer records each headline it is asked to draw and, for the headline
 * named in held, releases entered then waits on gate, so a test can keep a drawing in progress on
 * a pool thread while it schedules more or destroys the preview. cleanup opens the gate and waits
 * for the global thread pool, so no drawing carries over into the next test.
 */
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/TestMain.h"
#include "ui/designsystem/BrandPreview.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// Time passes only when the test says so.
struct BrandPreviewClock {
    std::chrono::milliseconds now{0};
    std::optional<std::chrono::milliseconds> deadline;
    std::function<void()> fire;
    void advance(std::chrono::milliseconds step)
    {
        now += step;
        // The deadline is cleared and the callback copied before it runs, so a callback that
        // restarts the debounce can set a new deadline and function without being fired again here
        // or destroyed while it runs.
        if (deadline && now >= *deadline) {
            deadline.reset();
            const auto shot = fire;
            shot();
        }
    }
};

class BrandPreviewTestDebounce final : public Debounce {
public:
    explicit BrandPreviewTestDebounce(BrandPreviewClock &clock)
        : m_clock(clock)
    {
    }
    void restart(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        // Each restart replaces the deadline and callback, so in a burst only the last schedule
        // can fire.
        m_clock.deadline = m_clock.now + delay;
        m_clock.fire = std::move(fire);
    }

private:
    BrandPreviewClock &m_clock;
};

struct BrandPreviewDrawer {
    // The mutex guards drawn and the comparison with held, since draw runs on pool threads while
    // the test reads them.
    QMutex mutex;
    QStringList drawn;
    QString held;
    QSemaphore gate;
    QSemaphore entered;
    QImage draw(const VisualContent &content)
    {
        bool hold = false;
        {
            QMutexLocker lock(&mutex);
            drawn.append(content.headline);
            hold = content.headline == held;
        }
        // The lock is released before blocking, so a drawing held at the gate does not stop others
        // from recording.
        if (hold) {
            entered.release();
            gate.acquire();
        }
        // A tiny red image tagged with its headline lets the assertions tell which content
        // produced the shown image.
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        image.setText(u"headline"_s, content.headline);
        return image;
    }
};

VisualContent brandPreviewContent(const QString &headline)
{
    VisualContent content;
    content.headline = headline;
    return content;
}

} // namespace

class tst_BrandPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void aBurstDrawsOnce();
    void aLateDrawingIsDropped();
    void goneBeforeTheDrawingEnds();
    void contentFallsBackToTheTagline();

private:
    std::unique_ptr<BrandPreview> make();

    std::unique_ptr<BrandPreviewClock> m_clock;
    std::shared_ptr<BrandPreviewDrawer> m_drawer;
};

void tst_BrandPreview::init()
{
    m_clock = std::make_unique<BrandPreviewClock>();
    m_drawer = std::make_shared<BrandPreviewDrawer>();
}

void tst_BrandPreview::cleanup()
{
    // Ten permits free any drawing still blocked at the gate before the pool is drained.
    m_drawer->gate.release(10);
    QThreadPool::globalInstance()->waitForDone();
}

std::unique_ptr<BrandPreview> tst_BrandPreview::make()
{
    // The lambda holds the drawer by shared pointer, so a drawing still running on a pool thread
    // keeps it alive.
    std::shared_ptr<BrandPreviewDrawer> drawer = m_drawer;
    return std::make_unique<BrandPreview>(
        [drawer](const VisualStyle &, const VisualContent &content) { return drawer->draw(content); },
        std::make_unique<BrandPreviewTestDebounce>(*m_clock));
}

void tst_BrandPreview::aBurstDrawsOnce()
{
    auto preview = make();
    QSignalSpy changed(preview.get(), &BrandPreview::imageChanged);
    // Twenty schedules 10 ms apart, each restarting the delay.
    for (int i = 0; i < 20; ++i) {
        preview->schedule(VisualStyle{}, brandPreviewContent(QString::number(i)));
        m_clock->advance(std::chrono::milliseconds(10));
    }
    // The last schedule was at 190 ms and the clock now reads 200, so 239 more reach 439 ms, one
    // short of the 440 deadline that a 250 ms pause gives, and nothing has drawn.
    m_clock->advance(std::chrono::milliseconds(239));
    QVERIFY(m_drawer->drawn.isEmpty());
    m_clock->advance(std::chrono::milliseconds(1));
    // Drawing runs on a pool thread, so the result arrives only through the signal.
    QVERIFY(changed.wait(60000));
    QCOMPARE(m_drawer->drawn, QStringList{u"19"_s});
    QCOMPARE(preview->image().text(u"headline"_s), u"19"_s);
}

void tst_BrandPreview::aLateDrawingIsDropped()
{
    auto preview = make();
    QSignalSpy changed(preview.get(), &BrandPreview::imageChanged);
    // The first drawing is held at the gate, and entered confirms it has started before the next
    // schedule.
    m_drawer->held = u"ancien"_s;
    preview->schedule(VisualStyle{}, brandPreviewContent(u"ancien"_s));
    m_clock->advance(BrandPreview::pause);
    QVERIFY(m_drawer->entered.tryAcquire(1, 5000));
    preview->schedule(VisualStyle{}, brandPreviewContent(u"nouveau"_s));
    m_clock->advance(BrandPreview::pause);
    // The newer drawing completes and signals while the old one is still blocked.
    QVERIFY(changed.wait(60000));
    // Releasing the old drawing, draining the pool and delivering events lets its late result
    // arrive; it must neither signal again nor replace the newer image.
    m_drawer->gate.release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(preview->image().text(u"headline"_s), u"nouveau"_s);
}

void tst_BrandPreview::goneBeforeTheDrawingEnds()
{
    auto preview = make();
    m_drawer->held = u"lent"_s;
    preview->schedule(VisualStyle{}, brandPreviewContent(u"lent"_s));
    m_clock->advance(BrandPreview::pause);
    QVERIFY(m_drawer->entered.tryAcquire(1, 5000));
    // The preview is destroyed while its drawing is blocked; releasing it, draining the pool and
    // delivering events must then finish with nothing to receive the result.
    preview.reset();
    m_drawer->gate.release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

void tst_BrandPreview::contentFallsBackToTheTagline()
{
    auto store = ModelContext::openInMemory(veskoSchema());
    Project *project = store->insert(
        std::make_unique<Project>(u"Facturo"_s, u"Payé à temps"_s, u"🧾"_s, u"2B59FF"_s));
    BrandKit *kit = store->insert(BrandKit::makeDefault(u"2B59FF"_s));
    project->setBrandKit(kit);
    // With no slogan the headline falls back to the project tagline, and the eyebrow is the
    // project name in capitals.
    QCOMPARE(BrandPreview::content(*project, *kit).headline, u"Payé à temps"_s);
    QCOMPARE(BrandPreview::content(*project, *kit).eyebrow, u"FACTURO"_s);
    kit->setSlogans({u"Slogan"_s});
    // A slogan takes precedence over the tagline.
    QCOMPARE(BrandPreview::content(*project, *kit).headline, u"Slogan"_s);
    QCOMPARE(BrandPreview::style(*project, *kit).primaryHex, kit->primaryColorHex());
    // drawAnnouncement draws on the calling thread and returns a non-null image for the default
    // kit.
    QVERIFY(!BrandPreview::drawAnnouncement(BrandPreview::style(*project, *kit), BrandPreview::content(*project, *kit))
                 .isNull());
}

VESKO_GUI_TEST_MAIN(tst_BrandPreview)
#include "tst_BrandPreview.moc"
