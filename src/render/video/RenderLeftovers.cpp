#include "render/video/RenderLeftovers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vesko {

bool isAbandonedRenderFileName(const QString &fileName)
{
    // "." + the output's base name + "-" + the six characters QTemporaryFile puts in place of XXXXXX + ".mp4".
    static const QRegularExpression pattern(
        u"^\\.vesko-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}-[A-Za-z0-9]{6}\\.mp4$"_s);
    return pattern.match(fileName).hasMatch();
}

int removeAbandonedRenderFiles(const QString &folder, std::chrono::seconds idle)
{
    const QDateTime writtenBefore = QDateTime::currentDateTimeUtc().addSecs(-idle.count());
    int removed = 0;
    const QFileInfoList files = QDir(folder).entryInfoList({u".vesko-*.mp4"_s}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        if (isAbandonedRenderFileName(file.fileName()) && file.lastModified().toUTC() < writtenBefore
            && QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

} // namespace vesko
