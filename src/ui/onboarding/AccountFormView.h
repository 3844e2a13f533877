#pragma once
// The form with which a signed-out user creates an account or signs in, asks for a password reset, and waits for
// the confirmation of a new account's address. Everything it does goes through the account store, whose state
// (pending confirmation, busy flag, messages, kind of account service) decides what it shows: the form, or the
// confirmation card while an address awaits confirmation. What is typed lives as long as the form.
//
// `onSuccess` is told once per sign-in: when a submit ends with a signed-in user, or when the session turns to a
// user while the form is shown (a confirmation link opened on this computer). A sign-in seen both ways is reported
// once. The callback may delete the form.
#include <QWidget>

#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
QT_END_NAMESPACE

namespace vesko {

class AccountStore;
class CardFrame;
class FieldRow;
class SegmentedControl;

class AccountFormView : public QWidget {
    Q_OBJECT
public:
    // `account` must outlive the form.
    AccountFormView(AccountStore &account, std::function<void()> onSuccess, QWidget *parent = nullptr);

    // The submit rule, on the texts as typed: an e-mail, a password of at least 8 visible characters and, to sign
    // up, a name (spaces count).
    static bool canSubmit(bool signUp, const QString &name, const QString &email, const QString &password);
    // The confirmation card's sentence; the address in it never breaks across lines (not even at a hyphen).
    static QString confirmationSentence(const QString &email);

    bool isSignUp() const { return m_signUp; }
    void setSignUp(bool signUp);
    bool isShowingConfirmation() const;
    // The message line as shown: the store's error, else its information, else empty.
    QString messageText() const;

    // Starts the sign-up or sign-in with the texts as typed; nothing when the rule does not hold or the store is
    // busy.
    void submit();
    void sendPasswordReset();
    // The confirmation card's buttons.
    void confirmedSignIn();
    void changeAddress();

    SegmentedControl *modeToggle() const { return m_toggle; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *passwordField() const { return m_password; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *confirmedButton() const { return m_confirmed; }
    QPushButton *changeAddressButton() const { return m_changeAddress; }
    QLabel *confirmationText() const { return m_confirmationText; }

private:
    void refresh();
    void sessionChanged();
    // Calls onSuccess unless this sign-in was already reported.
    void reportSignIn();

    AccountStore &m_account;
    std::function<void()> m_onSuccess;
    bool m_signUp = true;
    QString m_reportedUser; // the user whose sign-in was last reported; empty once signed out

    QStackedLayout *m_pages;
    CardFrame *m_form;
    CardFrame *m_confirmation;
    SegmentedControl *m_toggle;
    FieldRow *m_nameRow;
    QLineEdit *m_name;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QWidget *m_message;
    QLabel *m_messageIcon;
    QLabel *m_messageText;
    QPushButton *m_submit;
    QWidget *m_spinner;
    QPushButton *m_reset;
    QLabel *m_confirmationBadge;
    QLabel *m_confirmationText;
    QPushButton *m_confirmed;
    QPushButton *m_changeAddress;
};

} // namespace vesko
