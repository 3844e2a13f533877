/*
 * Builds the preview's style and content from a project and its kit. schedule() debounces
 * requests, and run() draws on a QtConcurrent worker, awaiting the future as a coroutine on the
 * main thread. A generation counter, bumped on every schedule, lets only the newest finished
 * drawing reach m_image and imageChanged.
 */
#include "ui/designsystem/BrandPreview.h"

#include "model/BrandKit.h"
#include "model/Project.h"
#include "render/visual/BrandVisualRendererError.h"
#include "render/visual/VisualCanvas.h"
#include "render/visual/VisualOutput.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace vesko {

QImage BrandPreview::drawAnnouncement(const VisualStyle &style, const VisualContent &content)
{
    try {
        const VisualCanvas canvas(style, VisualFormat::square, VisualTemplate::announcement);
        // Only BrandVisualRendererError is caught and turned into a null image; any other
        // exception passes through.
        return renderCanvasImage(canvas, VisualTemplate::announcement, content);
    } catch (const BrandVisualRendererError &) {
        return {};
    }
}

VisualStyle BrandPreview::style(const Project &project, const BrandKit &kit)
{
    VisualStyle out;
    out.brandName = project.name();
    out.primaryHex = kit.primaryColorHex();
    out.secondaryHex = kit.secondaryColorHex();
    out.accentHex = kit.accentColorHex();
    out.backgroundHex = kit.backgroundColorHex();
    out.headlineFontName = kit.headlineFont();
    out.bodyFontName = kit.bodyFont();
    // Without a logo the style carries empty bytes.
    out.logoData = kit.logoData().value_or(QByteArray());
    return out;
}

VisualContent BrandPreview::content(const Project &project, const BrandKit &kit)
{
    VisualContent out;
    out.eyebrow = project.name().toUpper();
    if (!kit.slogans().isEmpty())
        out.headline = kit.slogans().first();
    else if (!project.tagline().isEmpty())
        out.headline = project.tagline();
    else
        out.headline = project.name();
    if (!kit.valueProps().isEmpty())
        out.subtext = kit.valueProps().first();
    if (!kit.callsToAction().isEmpty())
        out.callToAction = kit.callsToAction().first();
    return out;
}

BrandPreview::BrandPreview(Drawer drawer, std::unique_ptr<Debounce> debounce, QObject *parent)
    : QObject(parent)
    , m_drawer(std::move(drawer))
    , m_debounce(debounce ? std::move(debounce) : makeTimerDebounce())
{
}

void BrandPreview::schedule(const VisualStyle &style, const VisualContent &content)
{
    // The number is taken before the debounce restarts. If run(1) is already drawing when schedule
    // raises the counter to 2, the first result is dropped when it arrives.
    const quint64 generation = ++m_generation;
    // The lambda captures style and content by value, so the caller's objects may change or go
    // away before the pause ends.
    m_debounce->restart(pause, [this, generation, style, content] { run(generation, style, content); });
}

QCoro::Task<> BrandPreview::run(quint64 generation, VisualStyle style, VisualContent content)
{
    // The object may be destroyed while the worker draws. It is checked through this guard before
    // any member is touched after the await.
    QPointer<BrandPreview> self(this);
    // Copying the drawer means the worker never reads a member of this object.
    const Drawer drawer = m_drawer;
    QFuture<QImage> drawing = QtConcurrent::run([drawer, style, content] { return drawer(style, content); });
    QImage image = co_await drawing;
    // Only the latest request of a live preview is shown.
    if (!self || self->m_generation != generation)
        co_return;
    m_image = std::move(image);
    Q_EMIT imageChanged();
}

} // namespace vesko
