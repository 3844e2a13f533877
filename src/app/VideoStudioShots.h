#pragma once
// The video studio's pictures for "--shot": "video-studio" (three filled scenes and a preview frame),
// "video-studio-motion", "video-studio-history" (records with and without thumbnail, one whose file is gone),
// "video-studio-rendering" (the overlay at 42 %), "video-studio-showing" (a rendered video playing) and
// "video-studio-error", each also "-dark". Drawn with the real renderer; files go to a private data folder.
#include <QStringList>

namespace vesko {

class AppContainer;

QStringList videoStudioShotNames();
// Returns the process exit status; prints the file written.
int drawVideoStudioShot(AppContainer &container, const QString &name);

} // namespace vesko
