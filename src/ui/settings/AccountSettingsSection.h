#pragma once
// "Compte": whether a VeskoDesk server is configured; signed out, the account form; signed in, who is signed in,
// the display name, the password, the store's message, "Se déconnecter" and the account's deletion after the
// e-mail address is typed again. All work goes through the account store; the page keeps only what is typed.
//
// Signing out first takes back from the cloud the posts mirrored there (the button disabled, the page saying what it
// does meanwhile), then signs out; posts that stayed with the backend are counted in an orange banner. Both are said
// above the two layouts, so they show on the signed-out one the user is left on. The sign-out is the process's one
// (SettingsServices::signOut): it goes on when the page is gone, and a page opened meanwhile shows it running.
#include "ui/settings/SettingsServices.h"

#include <QPointer>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class AccountFormView;
class SharedSignOut;
class SignOutNotice;
class StatusBanner;
class ThemedButton;

// The dot and the kicker saying whether a server is configured; no request is made.
class ServerStatusRow : public QWidget {
    Q_OBJECT
public:
    explicit ServerStatusRow(bool remote, QWidget *parent = nullptr);
    QString text() const;
    bool isRemote() const { return m_remote; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_remote;
    QLabel *m_label;
};

class AccountSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit AccountSettingsSection(const SettingsServices &services, QWidget *parent = nullptr);

    bool isSignedIn() const;
    ServerStatusRow *statusRow() const { return m_status; }
    AccountFormView *form() const { return m_form; }
    QLineEdit *nameField() const { return m_name; }
    ThemedButton *saveNameButton() const { return m_saveName; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *confirmationField() const { return m_confirmation; }
    ThemedButton *changePasswordButton() const { return m_changePassword; }
    StatusBanner *messageBanner() const { return m_message; }
    SignOutNotice *signOutNotice() const { return m_signOutNotice; }
    ThemedButton *signOutButton() const { return m_signOut; }
    ThemedButton *showDeleteButton() const { return m_showDelete; }
    QWidget *deletePanel() const { return m_deletePanel; }
    QLineEdit *deleteField() const { return m_deleteField; }
    ThemedButton *cancelDeleteButton() const { return m_cancelDelete; }
    QAbstractButton *deleteButton() const { return m_delete; }
    QLabel *headerName() const { return m_headerName; }
    QLabel *avatarLabel() const { return m_avatar; }
    bool isSigningOut() const;

private:
    QWidget *buildSignedOut();
    QWidget *buildSignedIn();
    QWidget *buildDangerZone(QWidget *parent);
    void sessionChanged();
    void refresh();
    void signOut();
    void signOutStarted();
    void signOutFinished(int failures, const QStringList &titles);

    SettingsServices m_services;
    QString m_lastSessionName;
    SharedSignOut *m_signOutRun = nullptr;
    ServerStatusRow *m_status = nullptr;
    QStackedLayout *m_layouts = nullptr;
    QWidget *m_signedOut = nullptr;
    QWidget *m_signedIn = nullptr;
    AccountFormView *m_form = nullptr;
    QLabel *m_avatar = nullptr;
    QLabel *m_headerName = nullptr;
    QLabel *m_headerEmail = nullptr;
    QLabel *m_headerSince = nullptr;
    QLineEdit *m_name = nullptr;
    ThemedButton *m_saveName = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirmation = nullptr;
    ThemedButton *m_changePassword = nullptr;
    StatusBanner *m_message = nullptr;
    SignOutNotice *m_signOutNotice = nullptr;
    ThemedButton *m_signOut = nullptr;
    ThemedButton *m_showDelete = nullptr;
    QWidget *m_deletePanel = nullptr;
    QLabel *m_deletePrompt = nullptr;
    QLineEdit *m_deleteField = nullptr;
    ThemedButton *m_cancelDelete = nullptr;
    QAbstractButton *m_delete = nullptr;
};

} // namespace vesko
