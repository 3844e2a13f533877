#pragma once
// The frame every connection sheet shares: the platform header, a content area whose pages the sheet adds, the red
// error banner, and a row with the close button ("Annuler", "Fermer" once linked) and the sheet's primary button.
// It runs the browser part of a hand-off: opens the start address, waits for the callback with the same state, and
// withdraws the wait when the sheet closes (closing is how a login is cancelled), so nothing is linked after close.
// The project is chosen once per presentation: the preselected one, else the oldest.
#include "model/store/PersistentIdentifier.h"
#include "publishing/platforms/OAuthHandoff.h"
#include "ui/networks/ConnectServices.h"
#include "ui/theme/Motion.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class HandoffRegistry;
class Project;
class ProjectMenuPicker;
class StatusBanner;
class SupabaseClient;
class ThemedButton;

class ConnectSheet : public QDialog {
    Q_OBJECT
public:
    using LinkedCallback = std::function<void()>;

    ~ConnectSheet() override;

    ThemedButton *closeButton() const { return m_close; }
    ThemedButton *primaryButton() const { return m_primary; }
    StatusBanner *errorBanner() const { return m_error; }
    // The intro's orange notice; null until the sheet made it.
    StatusBanner *signInBanner() const { return m_signIn; }
    std::optional<PersistentIdentifier> chosenProject() const;
    // The pages of the content area, in the order the sheet added them.
    QStackedWidget *pages() const { return m_pages; }

Q_SIGNALS:
    // The sheet linked its accounts (after the confirmation is on screen).
    void linked();

protected:
    // `symbols`: the header's platform symbols with their colours (one, or Facebook's and Instagram's pair).
    ConnectSheet(ConnectServices services, QList<std::pair<QString, QColor>> symbols, const QString &title,
                 std::optional<PersistentIdentifier> preselectedProject, LinkedCallback onLinked, QSize size,
                 QWidget *parent);

    const ConnectServices &services() const { return m_services; }
    SupabaseClient *backend() const;
    bool isSignedIn() const;
    // The orange notice of the intro when the hand-off cannot start, or nothing.
    std::optional<QString> signInNotice() const;
    // Makes the banner that shows that notice on the intro page.
    StatusBanner *makeSignInBanner(QWidget *intro);
    // Shows the notice in its banner, or hides it; returns it.
    std::optional<QString> showSignInNotice();

    // A project picker over every project, oldest first, set to the chosen project; it writes the choice back.
    ProjectMenuPicker *makeProjectPicker();
    Project *project() const;

    int addPage(QWidget *page);
    // Shows a page; with `entrance`, it comes in from there with the gentle spring (a phase change).
    void showPage(int index, std::optional<MotionStart> entrance = std::nullopt);
    void setPrimary(const QString &text, bool visible);
    void showError(const QString &text);
    void clearError();
    // Connected once the accounts are written: the close button reads "Fermer" and `onLinked` runs.
    // `registerInCloud`: the accounts are then registered with the cloud in the background, one after the other.
    void finishLinking(const QList<PersistentIdentifier> &accounts, bool registerInCloud = true);

    // Opens `start` in the browser and waits for its callback; nothing when the sheet closed or the wait timed out.
    // Throws SocialError::oauth when no browser could be opened.
    QCoro::Task<std::optional<QUrl>> waitForBrowser(HandoffStart start);
    // Said when the browser's answer never came: the login can be started again.
    void showLoginExpired();
    // The primary button turns a small spinner in front of its text while `busy`.
    void setPrimaryBusy(bool busy);

    virtual void primaryClicked() = 0;
    // Refreshes the primary button's state and the intro's notice.
    virtual void refreshState() = 0;

private:
    ConnectServices m_services;
    LinkedCallback m_onLinked;
    std::optional<PersistentIdentifier> m_project;
    QPointer<HandoffRegistry> m_registry;
    QString m_waitingState;

    QVBoxLayout *m_column = nullptr;
    QStackedWidget *m_pages = nullptr;
    StatusBanner *m_error = nullptr;
    StatusBanner *m_signIn = nullptr;
    ThemedButton *m_close = nullptr;
    ThemedButton *m_primary = nullptr;
    QTimer *m_spinner = nullptr;
    qreal m_spinnerAngle = 0;
};

} // namespace vesko
