#pragma once
// What the connection sheets, the link menu and the accounts tab are handed by the composition root. References
// outlive the views; a null pointer is a service that does not exist (no backend: the sheets say so and offer no
// hand-off; no cloud: nothing is registered).
#include "publishing/PublishingCollaborators.h"
#include "publishing/platforms/HandoffRegistry.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class AccountStore;
class HandoffRegistry;
class ModelContext;
class PublishingActivity;
class SecretStore;

struct ConnectServices {
    // Opens a window-modal sheet unless one is open; false when refused, the sheet then being deleted by it.
    using SheetPresenter = std::function<bool(QDialog *)>;
    // Opens an address in the user's browser; false when none could be started.
    using BrowserOpener = std::function<bool(const QUrl &)>;

    ModelContext &context;
    SecretStore &secrets; // where social tokens live
    AccountStore *account = nullptr;
    HandoffRegistry *handoffs = nullptr;
    QPointer<CloudPublishing> cloud;
    const PublishingActivity *publishing = nullptr;
    QNetworkAccessManager *network = nullptr; // account pictures; none: symbols only
    SheetPresenter presentSheet;
    BrowserOpener openBrowser; // empty: the desktop's default browser
    // How long a sheet waits for the browser's answer before it says the login expired.
    std::chrono::milliseconds handoffTimeout = HandoffRegistry::defaultTimeout;

    bool openInBrowser(const QUrl &url) const;
};

} // namespace vesko
