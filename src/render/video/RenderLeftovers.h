#pragma once
// What a render leaves when the application stops before the studio recorded it, and the start-up sweep that
// removes it. Only files named as the studio names its renders go, and never one a record names:
// - in the temporary folder, `.vesko-<UUID>-XXXXXX.mp4` being written (a crash, a kill mid-render) and the finished
//   `vesko-<UUID>.mp4` (a quit right after the render ended, before the file was stored);
// - in the videos folder, a `video-<uuid>.mp4` stored by storeUnrecordedVideo() whose record was never saved (a
//   quit before the record, a save that failed to the end). Its mark, `.video-<uuid>.mp4.unrecorded`, is written
//   before the file arrives and goes once the record is saved: the files of a deleted project's records, which
//   the folder keeps, carry none and stay.
// A temporary file written to within `idle` may belong to a render still running in another copy of the
// application, so it stays. A finished file or a mark is never written to again: it goes when written before this
// run of the application started (`startedAt`, taken before any render of this run could end), so a start right
// after a quit sweeps what the quit left.
#include <QDateTime>
#include <QSet>
#include <QString>

#include <chrono>

namespace vesko {

class ModelContext;

// Whether `fileName` (no folder) is the temporary file of a `vesko-<UUID>.mp4` render.
bool isAbandonedRenderFileName(const QString &fileName);
// Deletes such files in `folder` last written to more than `idle` ago; returns how many went.
int removeAbandonedRenderFiles(const QString &folder, std::chrono::seconds idle);
// Whether `fileName` (no folder) is a finished render's `vesko-<UUID>.mp4` output.
bool isFinishedRenderFileName(const QString &fileName);
// Deletes such files in `folder` last written to no later than `startedAt`; returns how many went.
int removeFinishedRenderFiles(const QString &folder, const QDateTime &startedAt);

// Moves a finished render into the videos folder (VideoRender::storeFile), marked as not recorded until
// markVideoRecorded(). Returns the file's name; throws VideoFileError, the source then kept and nothing left.
QString storeUnrecordedVideo(const QString &finishedPath);
// The record naming `fileName` is saved: the file is the record's from now on.
void markVideoRecorded(const QString &fileName);
// Removes a stored file that gets no record after all (the studio closed meanwhile), with its mark.
void discardUnrecordedVideo(const QString &fileName);
// In the videos `folder`: each marked file no name of `recorded` designates goes with its mark; a recorded one
// keeps its file and loses its mark. Returns how many files went.
int removeUnrecordedVideos(const QString &folder, const QSet<QString> &recorded, const QDateTime &startedAt);

// The start-up sweep of both folders, the videos folder against the store's records. The videos folder is left
// alone while the store could not read all its rows: a record it missed would lose its file.
int sweepRenderLeftovers(ModelContext &store, const QString &tempFolder, std::chrono::seconds idle,
                         const QDateTime &startedAt);

} // namespace vesko
