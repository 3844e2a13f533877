#pragma once
// The guide's account step: the account form while nobody is signed in (a sign-in from it marks the step and moves
// on), the signed-in user's card once somebody is (the step is marked each time the card comes on screen), and the
// way on without an account. It follows the account store's session in both directions.
#include "ui/onboarding/GuideSteps.h"

#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QPushButton;
QT_END_NAMESPACE

namespace vesko {

class AccountFormView;
class SharedSignOut;
class SignOutNotice;
class StepScaffold;
struct UserSession;

// The signed-in user: an avatar with the name's first letter, the name (the e-mail without one) and the e-mail,
// and "Se déconnecter".
class SignedInCard : public QWidget {
    Q_OBJECT
public:
    explicit SignedInCard(QWidget *parent = nullptr);
    void setSession(const UserSession &session);
    QString nameText() const;
    QString initial() const { return m_initial; }
    QPushButton *signOutButton() const { return m_signOut; }

private:
    void paintAvatar();

    QString m_initial;
    QLabel *m_avatar;
    QLabel *m_name;
    QLabel *m_email;
    QPushButton *m_signOut;
};

class AccountStepView : public QWidget {
    Q_OBJECT
public:
    AccountStepView(OnboardingServices services, GuideCallback onContinue, GuideCallback onSkip, GuideCallback onBack,
                    QWidget *parent = nullptr);

    AccountFormView *form() const { return m_form; }
    SignedInCard *signedInCard() const { return m_card; }
    // The orange notice of posts the cloud kept after a sign-out; empty when hidden.
    QString withdrawalText() const;
    // What the sign-out says while it works and once it ended, above the form and the card.
    SignOutNotice *signOutNotice() const { return m_signOutNotice; }
    StepScaffold *scaffold() const { return m_scaffold; }
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *skipButton() const { return m_skip; }
    // "Se déconnecter": takes the mirrored posts back from the cloud, then signs out; the button is off and the step
    // says what it does meanwhile. The sign-out is the process's one (OnboardingServices::signOut) and goes on when
    // the step is gone.
    void signOut();

private:
    void refresh();
    void signOutStarted();
    void signOutFinished(int failures, const QStringList &titles);

    OnboardingServices m_services;
    SharedSignOut *m_signOutRun = nullptr;
    AccountFormView *m_form = nullptr;
    StepScaffold *m_scaffold;
    SignedInCard *m_card;
    SignOutNotice *m_signOutNotice;
    QPushButton *m_continue;
    QPushButton *m_skip;
};

} // namespace vesko
