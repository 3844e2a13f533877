#pragma once
// What the settings tests share: an in-memory store, a settings file and an in-memory keyring of their own, and
// the services a settings page is handed.
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/InMemorySecretStore.h"
#include "support/TemporarySettings.h"
#include "ui/settings/SettingsServices.h"
#include "ui/theme/Motion.h"

#include <QWidget>
#include <memory>

namespace vesko::test {

struct SettingsFixture {
    SettingsFixture()
        : store(ModelContext::openInMemory(veskoSchema()))
        , settings(temporary.settings())
    {
    }

    SettingsServices services()
    {
        SettingsServices made{*store, settings, secrets};
        made.openUrl = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        made.startProcess = [this](const QString &program, const QStringList &arguments) {
            started.append(QStringList{program} + arguments);
            return true;
        };
        made.findExecutable = [this](const QString &program) {
            return programs.contains(program) ? QStringLiteral("/usr/bin/") + program : QString();
        };
        return made;
    }

    std::unique_ptr<ModelContext> store;
    TemporarySettings temporary;
    Settings settings;
    InMemorySecretStore secrets;
    QList<QUrl> opened;
    QList<QStringList> started;
    QStringList programs; // found in PATH
};

// The leaving pictures of transitions still drawn under `root`.
inline int movingPictures(const QWidget *root)
{
    return int(leavingPictures(root).size());
}

} // namespace vesko::test
