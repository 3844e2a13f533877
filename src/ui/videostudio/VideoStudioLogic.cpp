/*
 * Pure helpers for the video studio. They build the renderer's style and screenshot list from a
 * project, decide when the render and AI buttons may act, and format history rows and export
 * names. They also copy a finished video through a temporary file and hold the preview column's
 * render state. VideoRenderColumn moves between editing, rendering and showing: start hands out a
 * fresh tag, and report, succeed and fail act only while that tag is live and the stage is
 * rendering. Succeed, fail and cancel clear the tag, so any later callback from the same render is
 * dropped. VideoProgressMailbox is the piece used across threads: its mutex guards the latest tag
 * and progress and a pending flag that merges deliveries.
 */
#include "ui/videostudio/VideoStudioLogic.h"

#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/VideoRender.h"
#include "render/video/RenderPlan.h"
#include "render/video/VideoFrame.h"
#include "render/visual/ImageDecoding.h"
#include "render/visual/ImageEncoding.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace vesko {

QList<QByteArray> videoStudioScreenshots(const Project &project, const QList<QByteArray> &callerScreenshots)
{
    // A non-empty caller list wins as a whole: the kit's screenshots are not merged in, so they
    // are ignored whenever the caller passes any.
    if (!callerScreenshots.isEmpty())
        return callerScreenshots;
    QList<QByteArray> result;
    if (const BrandKit *kit = project.brandKit()) {
        // Each asset's raw bytes are appended in the order the kit returns them; a project without
        // a kit yields an empty list.
        for (const BrandAsset *asset : kit->screenshots())
            result.append(asset->data());
    }
    return result;
}

VideoStyle makeVideoStudioStyle(const Project &project, const QList<QByteArray> &images, bool useImages,
                                const QList<QByteArray> &callerScreenshots)
{
    VideoStyle style;
    style.brandName = project.name();
    // With a kit, every colour, both fonts and the logo come from the kit even when a value is
    // empty; the project's own colour is not consulted.
    if (const BrandKit *kit = project.brandKit()) {
        style.primaryHex = kit->primaryColorHex();
        style.secondaryHex = kit->secondaryColorHex();
        style.accentHex = kit->accentColorHex();
        style.backgroundHex = kit->backgroundColorHex();
        style.headlineFontName = kit->headlineFont();
        style.bodyFontName = kit->bodyFont();
        style.logoData = kit->logoData();
    } else {
        // Without a kit, only the primary colour is the project's. The other three colours and
        // both fonts get fixed values, and logoData keeps its default.
        style.primaryHex = project.colorHex();
        style.secondaryHex = QStringLiteral("1F1B16");
        style.accentHex = QStringLiteral("FFD166");
        style.backgroundHex = QStringLiteral("141210");
        style.headlineFontName = QStringLiteral("SF Pro Display");
        style.bodyFontName = QStringLiteral("SF Pro Text");
    }
    // When useImages is false, imageData keeps its default, so the images never reach the
    // renderer.
    if (useImages)
        style.imageData = images;
    // Screenshots are filled regardless of useImages.
    style.screenshots = videoStudioScreenshots(project, callerScreenshots);
    return style;
}

bool canRenderStoryboard(const VideoStoryboard &storyboard)
{
    // One non-blank headline is enough; an empty scene list gives false.
    return std::any_of(storyboard.scenes.cbegin(), storyboard.scenes.cend(), [](const VideoStoryboard::Scene &scene) {
        return !trimmedHorizontalSpace(scene.headline).isEmpty();
    });
}

bool canWriteStoryboard(const QString &brief, bool providerConfigured, bool generating)
{
    return providerConfigured && !generating && !trimmedHorizontalSpace(brief).isEmpty();
}

VideoStoryboard initialStudioStoryboard()
{
    VideoStoryboard storyboard;
    storyboard.scenes = {VideoStoryboard::Scene{}, VideoStoryboard::Scene{}, VideoStoryboard::Scene{}};
    return storyboard;
}

double videoThumbnailTime(double total)
{
    // Half the total, capped at 2.2 s: a 3 s video gives 1.5 s, a 9 s video gives 2.2 s, and a
    // zero total gives 0.
    return std::min(total * 0.5, 2.2);
}

std::optional<QByteArray> makeVideoThumbnail(const VideoStoryboard &storyboard, const VideoStyle &style,
                                             VideoFormat format)
{
    // The plan is built from the same storyboard, style and format the render uses, so the
    // thumbnail shows that video's frame at this time.
    const RenderPlan plan = RenderPlan::init(storyboard, style, format);
    const QImage frame = renderVideoFrame(plan, videoThumbnailTime(plan.timeline.total));
    if (frame.isNull())
        return std::nullopt;
    const QByteArray jpeg = encodeImage(resizeImage(frame, 320), ImageFileType::jpeg, 0.8, false);
    // An encoding failure gives an empty array, which is treated like a null frame and yields no
    // thumbnail.
    if (jpeg.isEmpty())
        return std::nullopt;
    return jpeg;
}

QList<VideoRender *> sortedVideoRenders(const Project &project)
{
    QList<VideoRender *> records = project.videoRenders();
    // stable_sort with a greater-than comparison on createdAt puts the newest first while keeping
    // ties in project order; std::sort would not keep them.
    std::stable_sort(records.begin(), records.end(),
                     [](const VideoRender *a, const VideoRender *b) { return a->createdAt() > b->createdAt(); });
    return records;
}

QString videoRowTitle(const VideoRender &record)
{
    const QString title = record.title();
    return title.isEmpty() ? QStringLiteral("Vidéo sans titre") : title;
}

QString videoDurationText(double seconds)
{
    // %.0f rounds rather than truncates: 11.6 gives "12 s" and 0.4 gives "0 s".
    return QString::asprintf("%.0f s", seconds);
}

QString videoFormatName(VideoFormat format)
{
    switch (format) {
    case VideoFormat::vertical:
        return QStringLiteral("Vertical");
    case VideoFormat::square:
        return QStringLiteral("Carré");
    case VideoFormat::landscape:
        return QStringLiteral("Paysage");
    }
    // Reached only for a value outside the three enumerators; it yields an empty string.
    return {};
}

QString videoExportFileName(const QString &projectName)
{
    QString safe;
    safe.reserve(projectName.size());
    for (const QChar c : projectName)
        safe.append(c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7F ? QChar(u'-') : c);
    qsizetype dots = 0;
    // Leading dots are counted after the replacement: "..Demo" keeps "Demo", and a name made only
    // of dots leaves just the fixed suffix.
    while (dots < safe.size() && safe.at(dots) == u'.')
        ++dots;
    return safe.mid(dots) + QStringLiteral(" - VeskoDesk.mp4");
}

QString copyVideoFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("La vidéo n'a pas pu être lue : %1").arg(in.errorString());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so every early
    // return below leaves the target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("Le fichier « %1 » n'a pas pu être créé : %2")
            .arg(QFileInfo(target).fileName(), out.errorString());
    QByteArray chunk;
    while (!in.atEnd()) {
        // Reads in 4 MiB chunks (4 << 20 bytes), so a long video is never held in memory whole.
        chunk = in.read(4 << 20);
        // An empty chunk counts as a failure only when the device reports an error; cancelWriting
        // discards the temporary file.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return QStringLiteral("La vidéo n'a pas pu être lue : %1").arg(in.errorString());
        }
        // A short write counts as a failure. The reason is taken before cancelWriting so the
        // message describes the write itself.
        if (out.write(chunk) != chunk.size()) {
            const QString reason = out.errorString();
            out.cancelWriting();
            return QStringLiteral("Le fichier « %1 » n'a pas pu être écrit : %2")
                .arg(QFileInfo(target).fileName(), reason);
        }
    }
    // commit performs the final rename; if it fails, the target is still untouched.
    if (!out.commit())
        return QStringLiteral("Le fichier « %1 » n'a pas pu être écrit : %2")
            .arg(QFileInfo(target).fileName(), out.errorString());
    // An empty string means success; callers test it with isEmpty.
    return {};
}

int VideoRenderColumn::start(qint64 nowMs)
{
    // Pre-incrementing from 0 makes the first tag 1 and each later one distinct, so tag 0 never
    // names a render and isLive(0) is false.
    m_liveTag = ++m_nextTag;
    m_stage = Stage::rendering;
    m_progress = 0.0;
    m_shownFile.clear();
    m_error.clear();
    // The moment the cancel button appeared; cancel measures the double-click window from here.
    m_cancelShownAtMs = nowMs;
    return m_liveTag;
}

bool VideoRenderColumn::report(int tag, double progress)
{
    if (tag != m_liveTag || m_stage != Stage::rendering)
        return false;
    // Progress is clamped to 0..1: a report of 1.3 is stored as 1.0 and one of -0.2 as 0.
    m_progress = std::clamp(progress, 0.0, 1.0);
    return true;
}

bool VideoRenderColumn::succeed(int tag, const QString &file)
{
    if (tag != m_liveTag || m_stage != Stage::rendering)
        return false;
    // Clearing the live tag makes every later report, success or failure of this render return
    // false.
    m_liveTag = 0;
    m_progress.reset();
    m_stage = Stage::showing;
    m_shownFile = file;
    return true;
}

bool VideoRenderColumn::fail(int tag, const QString &message)
{
    if (tag != m_liveTag || m_stage != Stage::rendering)
        return false;
    m_liveTag = 0;
    m_progress.reset();
    // A failure returns to editing with the message for the error line and no shown file.
    m_stage = Stage::editing;
    m_error = message;
    return true;
}

bool VideoRenderColumn::cancel(qint64 nowMs, qint64 doubleClickIntervalMs)
{
    // Example with a 400 ms interval: a press 300 ms after start returns false, one at 450 ms
    // cancels. Cancel leaves the error line unchanged.
    if (m_stage != Stage::rendering || nowMs - m_cancelShownAtMs < doubleClickIntervalMs)
        return false;
    m_liveTag = 0;
    m_progress.reset();
    m_stage = Stage::editing;
    return true;
}

void VideoRenderColumn::show(const QString &file)
{
    m_shownFile = file;
    // A running render keeps its stage, so showing a record mid-render only sets the file.
    if (m_stage != Stage::rendering)
        m_stage = Stage::showing;
}

void VideoRenderColumn::reset()
{
    m_shownFile.clear();
    // Only the showing stage falls back to editing; a render in progress is left as it is.
    if (m_stage == Stage::showing)
        m_stage = Stage::editing;
}

bool VideoProgressMailbox::post(int tag, double progress)
{
    QMutexLocker lock(&m_mutex);
    // The latest values always overwrite the stored ones, even when a delivery is pending, so the
    // pending delivery carries the newest report.
    m_tag = tag;
    m_progress = progress;
    // Only the first post since the last take returns true, so at most one queued delivery exists.
    if (m_pending)
        return false;
    m_pending = true;
    return true;
}

std::pair<int, double> VideoProgressMailbox::take()
{
    QMutexLocker lock(&m_mutex);
    // Clearing the flag under the same lock as the read means any post after this one queues a new
    // delivery.
    m_pending = false;
    return {m_tag, m_progress};
}

} // namespace vesko
