#pragma once
// The hidden files a render writes before its video is complete, when the process ended mid-render (a crash, a
// kill): `.vesko-<UUID>-XXXXXX.mp4` beside a `vesko-<UUID>.mp4` output, as the video studio names its renders.
// Nothing else in the folder is touched, and a file written to within `idle` may belong to a render still running
// in another copy of the application, so it stays.
#include <QString>

#include <chrono>

namespace vesko {

// Whether `fileName` (no folder) is the temporary file of a `vesko-<UUID>.mp4` render.
bool isAbandonedRenderFileName(const QString &fileName);
// Deletes such files in `folder` last written to more than `idle` ago; returns how many went.
int removeAbandonedRenderFiles(const QString &folder, std::chrono::seconds idle);

} // namespace vesko
