#pragma once
// What the video studio decides without pixels: the style handed to the renderer, when a render or the AI may
// start, the fields of a finished render's record, the history's order and texts, the export's proposed name, and
// the state of the preview column while a render runs, fails, ends or a record is shown.
#include "model/video/VideoFormat.h"
#include "model/video/VideoStoryboard.h"
#include "model/video/VideoStyle.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

namespace vesko {

class Project;
class VideoRender;

// The caller's screenshots when there are any; otherwise the brand kit's, oldest first; otherwise none.
QList<QByteArray> videoStudioScreenshots(const Project &project, const QList<QByteArray> &callerScreenshots);

// The project's name and brand kit as the renderer reads them (kit values passed unchanged, empty ones included);
// without a kit the project's colour with fixed companions. Images only when `useImages`.
VideoStyle makeVideoStudioStyle(const Project &project, const QList<QByteArray> &images, bool useImages,
                                const QList<QByteArray> &callerScreenshots);

// At least one headline that is not blank once spaces and tabs are trimmed (line breaks count as content).
bool canRenderStoryboard(const VideoStoryboard &storyboard);
// The AI may write a storyboard: a usable provider, a brief that is not blank in the same sense, and no generation
// already running.
bool canWriteStoryboard(const QString &brief, bool providerConfigured, bool generating);

// Three empty title scenes of 3 s without screenshot, no call to action, the default motion.
VideoStoryboard initialStudioStoryboard();

// The time of the thumbnail frame: min(total / 2, 2.2) s.
double videoThumbnailTime(double total);
// A JPEG (quality 0.8) of the frame at videoThumbnailTime, 320 pixels wide; nothing when it cannot be made.
std::optional<QByteArray> makeVideoThumbnail(const VideoStoryboard &storyboard, const VideoStyle &style,
                                             VideoFormat format);

// The project's records, newest first; records created at the same moment keep the project's order.
QList<VideoRender *> sortedVideoRenders(const Project &project);
// The record's title, or "Vidéo sans titre" when it is empty.
QString videoRowTitle(const VideoRender &record);
// "12 s": the seconds without decimals.
QString videoDurationText(double seconds);
// "Vertical", "Carré", "Paysage".
QString videoFormatName(VideoFormat format);

// "<project> - VeskoDesk.mp4", the project's name made safe for a file name: "/", NUL and control characters
// become "-", leading dots are dropped; the rest is kept.
QString videoExportFileName(const QString &projectName);

// Copies a video file to `target` through a temporary file beside it, renamed over the target once complete, so a
// failure leaves nothing at the target (and an earlier file there untouched). Returns a French reason on failure,
// empty on success. Any thread.
QString copyVideoFile(const QString &source, const QString &target);

// The preview column's render state. Each render gets a tag; reports, failures and successes of a render that is
// no longer the live one (cancelled, replaced, ended) are ignored, so a late report never brings the cancel button
// or the overlay back.
class VideoRenderColumn {
public:
    enum class Stage { editing, rendering, showing };

    Stage stage() const { return m_stage; }
    // Set while rendering.
    std::optional<double> progress() const { return m_progress; }
    QString shownFile() const { return m_shownFile; }
    QString error() const { return m_error; }
    void setError(const QString &error) { m_error = error; }

    // Starts a render: the error line and any shown video are cleared, progress 0. Returns the render's tag.
    int start(qint64 nowMs);
    // True while `tag` is the render running now.
    bool isLive(int tag) const { return tag != 0 && tag == m_liveTag && m_stage == Stage::rendering; }
    // False when the report was dropped.
    bool report(int tag, double progress);
    // The render ended with a video at `file`.
    bool succeed(int tag, const QString &file);
    bool fail(int tag, const QString &message);
    // The cancel button's press: ignored (false) within the double-click interval after the button appeared, so the
    // second click of a double click on "Générer la vidéo" does not cancel the render it started.
    bool cancel(qint64 nowMs, qint64 doubleClickIntervalMs);
    // Shows a stored video (a history record).
    void show(const QString &file);
    // Forgets the shown video; a running render is left alone.
    void reset();

private:
    Stage m_stage = Stage::editing;
    std::optional<double> m_progress;
    QString m_shownFile;
    QString m_error;
    int m_liveTag = 0;
    int m_nextTag = 0;
    qint64 m_cancelShownAtMs = 0;
};

// Progress reports from the render thread, handed to the main thread: a report asks for a delivery only when none
// is pending, and the delivery takes the latest value, so at most one update waits at any time.
class VideoProgressMailbox {
public:
    // True when the caller must queue a delivery.
    bool post(int tag, double progress);
    // The latest report; the next post queues a delivery again.
    std::pair<int, double> take();

private:
    QMutex m_mutex;
    bool m_pending = false;
    int m_tag = 0;
    double m_progress = 0;
};

} // namespace vesko
