/*
 * Sweeps the leftovers of renders at start-up. Each remover lists a folder by a glob, keeps only
 * names matching an exact pattern, and decides by modification time. Temporary files must have
 * been idle longer than `idle`, while finished files and marks must predate `startedAt`.
 * storeUnrecordedVideo writes a hidden mark before moving the file into the videos folder.
 * markVideoRecorded drops the mark once the record is saved, and discardUnrecordedVideo removes
 * both file and mark when no record will come.
 */
#include "render/video/RenderLeftovers.h"

#include "model/VideoRender.h"
#include "model/store/ModelContext.h"
#include "render/visual/RenderLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString markSuffix = u".unrecorded"_s;

// The hidden mark of a stored file whose record is not saved yet.
QString markPath(const QString &folder, const QString &fileName)
{
    // For folder "/v" and file "video-<uuid>.mp4", the mark is "/v/.video-<uuid>.mp4.unrecorded".
    // The capture group in removeUnrecordedVideos recovers the file name from it.
    return folder + u"/."_s + fileName + markSuffix;
}

// Whether the entry was last written to before `writtenBefore`.
bool isIdle(const QFileInfo &file, const QDateTime &writtenBefore)
{
    return file.lastModified().toUTC() < writtenBefore;
}

// Whether the entry was last written to after `moment`.
bool isLater(const QFileInfo &file, const QDateTime &moment)
{
    return file.lastModified().toUTC() > moment;
}

QDateTime idleSince(std::chrono::seconds idle)
{
    return QDateTime::currentDateTimeUtc().addSecs(-idle.count());
}

} // namespace

bool isAbandonedRenderFileName(const QString &fileName)
{
    // "." + the output's base name + "-" + the six characters QTemporaryFile puts in place of XXXXXX + ".mp4".
    static const QRegularExpression pattern(
        u"^\\.vesko-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}-[A-Za-z0-9]{6}\\.mp4$"_s);
    return pattern.match(fileName).hasMatch();
}

bool isFinishedRenderFileName(const QString &fileName)
{
    static const QRegularExpression pattern(
        u"^vesko-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mp4$"_s);
    return pattern.match(fileName).hasMatch();
}

int removeAbandonedRenderFiles(const QString &folder, std::chrono::seconds idle)
{
    const QDateTime writtenBefore = idleSince(idle);
    int removed = 0;
    // The glob only narrows the listing; the exact UUID pattern decides, so ".vesko-notes.mp4"
    // stays. QDir::Hidden is needed because these names start with a dot.
    const QFileInfoList files = QDir(folder).entryInfoList({u".vesko-*.mp4"_s}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        if (isAbandonedRenderFileName(file.fileName()) && isIdle(file, writtenBefore)
            && QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

int removeFinishedRenderFiles(const QString &folder, const QDateTime &startedAt)
{
    int removed = 0;
    const QFileInfoList files = QDir(folder).entryInfoList({u"vesko-*.mp4"_s}, QDir::Files);
    for (const QFileInfo &file : files) {
        // !isLater also removes a file written exactly at startedAt. A file finished after this
        // run started belongs to this run and stays.
        if (isFinishedRenderFileName(file.fileName()) && !isLater(file, startedAt)
            && QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

QString storeUnrecordedVideo(const QString &finishedPath)
{
    const QString name = VideoRender::newFileName();
    const QString mark = markPath(VideoRender::videosDirectory(), name);
    // Without its mark the file is only never swept, as a deleted project's file is not.
    QFile markFile(mark);
    // NewOnly makes the open fail if a mark of that name already exists. A failure is only logged,
    // and storing goes on.
    if (!markFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        qCWarning(lcRender) << "the mark of an unrecorded video could not be written:" << markFile.errorString();
    markFile.close();
    try {
        return VideoRender::storeFile(finishedPath, name);
    } catch (...) {
        QFile::remove(mark);
        throw;
    }
}

void markVideoRecorded(const QString &fileName)
{
    if (!fileName.isEmpty())
        QFile::remove(markPath(VideoRender::videosDirectory(), fileName));
}

void discardUnrecordedVideo(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    const QString folder = VideoRender::videosDirectory();
    // The mark goes when the file was removed or is already gone. A file that exists but cannot be
    // removed keeps its mark, so a later sweep tries again.
    if (QFile::remove(folder + u'/' + fileName) || !QFileInfo::exists(folder + u'/' + fileName))
        QFile::remove(markPath(folder, fileName));
}

int removeUnrecordedVideos(const QString &folder, const QSet<QString> &recorded, const QDateTime &startedAt)
{
    static const QRegularExpression pattern(
        u"^\\.(video-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.mp4)\\.unrecorded$"_s);
    int removed = 0;
    const QFileInfoList marks = QDir(folder).entryInfoList({u".video-*.mp4.unrecorded"_s},
                                                           QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &mark : marks) {
        const QRegularExpressionMatch match = pattern.match(mark.fileName());
        // A mark written after startedAt belongs to a store made during this run, and is skipped.
        if (!match.hasMatch() || isLater(mark, startedAt))
            continue;
        const QString name = match.captured(1);
        if (!recorded.contains(name)) {
            const QFileInfo video(folder + u'/' + name);
            // isSymLink is checked because exists() follows the link and is false for a dangling
            // one.
            if (video.exists() || video.isSymLink()) {
                // Only the regular file stored here goes; anything else put in its place stays, with its mark.
                if (!video.isFile() || video.isSymLink() || !QFile::remove(video.absoluteFilePath())) {
                    qCWarning(lcRender) << "an unrecorded video stays:" << name;
                    continue;
                }
                ++removed;
            }
        }
        // Reached for a recorded name, a missing file or a removed file; the mark goes in each
        // case.
        QFile::remove(mark.absoluteFilePath());
    }
    return removed;
}

int sweepRenderLeftovers(ModelContext &store, const QString &tempFolder, std::chrono::seconds idle,
                         const QDateTime &startedAt)
{
    int removed = removeAbandonedRenderFiles(tempFolder, idle) + removeFinishedRenderFiles(tempFolder, startedAt);
    QSet<QString> recorded;
    for (const VideoRender *record : store.fetch<VideoRender>())
        recorded.insert(record->fileName());
    if (!store.lastReadError().isEmpty() || store.refusal()) {
        qCWarning(lcRender) << "the videos folder is not swept: the store could not read all its rows";
        return removed;
    }
    removed += removeUnrecordedVideos(VideoRender::videosDirectory(), recorded, startedAt);
    return removed;
}

} // namespace vesko
