/*
 * Finds the shared library holding the media implementation, calls its exported entry function,
 * and caches the MediaModule it returns.
 */
#include "ui/common/MediaModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMediaModule, "vesko.media")

namespace vesko {

namespace {

QStringList mediaModuleCandidates()
{
    const QString configured = qEnvironmentVariable("VESKO_MEDIA_MODULE");
    // A set variable is the only candidate; the default locations are not tried.
    if (!configured.isEmpty())
        return {configured};
    const QString fileName = QStringLiteral("libvesko_media.so");
    const QDir executableDir(QCoreApplication::applicationDirPath());
    // VESKO_INSTALL_LIBDIR is a string-literal macro joined to the path at compile time.
    return {executableDir.filePath(fileName),
            executableDir.filePath(QStringLiteral("../" VESKO_INSTALL_LIBDIR "/veskodesk/")) + fileName};
}

MediaModule *openMediaModule()
{
    for (const QString &candidate : mediaModuleCandidates()) {
        if (!QFileInfo::exists(candidate))
            continue;
        QLibrary library(candidate);
        auto *entry = reinterpret_cast<MediaModuleEntry *>(library.resolve(mediaModuleEntryName));
        // A candidate that exists but lacks the entry ends the search with null.
        if (!entry) {
            qCWarning(lcMediaModule) << "cannot open the media module" << library.errorString();
            return nullptr;
        }
        return entry();
    }
    qCWarning(lcMediaModule) << "media module not found in" << mediaModuleCandidates();
    return nullptr;
}

} // namespace

MediaModule *MediaModule::instance()
{
    // Initialised once; a null result is cached too, so a failed open is never retried.
    static MediaModule *const module = openMediaModule();
    return module;
}

} // namespace vesko
