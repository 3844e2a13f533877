/*
 * Builds the guide's account step inside a scaffold: a sign-out notice, then either the account
 * form (with an account store) or a note that the step works without one, then the signed-in card,
 * and Retour, Continuer sans compte and Continuer in the footer. refresh() reads the store's
 * session and, from it alone, picks which of form, card, skip and continue are shown and where
 * focus goes; it runs once at construction and again on each sessionChanged. Signing out goes
 * through a SharedSignOut, the services' one or one the step owns, whose started and finished
 * signals turn the card's button off and on and drive the notice.
 */
#include "ui/onboarding/AccountStep.h"

#include "backend/AccountStore.h"
#include "publishing/PublishingCollaborators.h"
#include "ui/common/SharedSignOut.h"
#include "ui/common/SignOutNotice.h"
#include "ui/onboarding/AccountFormView.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/onboarding/StepScaffold.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

SignedInCard::SignedInCard(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new CardFrame(18, false, this);
    outer->addWidget(card);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    m_avatar = new QLabel(card);
    m_avatar->setFixedSize(44, 44);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_name = guideLabel(QString(), 14, QFont::DemiBold, ColorToken::ink, card);
    m_email = guideLabel(QString(), 12, QFont::Normal, ColorToken::inkMuted, card);
    texts->addWidget(m_name);
    texts->addWidget(m_email);
    row->addLayout(texts, 1);
    m_signOut = new ThemedButton(u"Se déconnecter"_s, ButtonKind::secondary, true, card);
    row->addWidget(m_signOut, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(row);
    // The avatar is a pixmap baked with the theme's colours, so a theme change has to paint it
    // again; setSession paints it for a new user.
    connect(&Theme::instance(), &Theme::changed, this, &SignedInCard::paintAvatar);
}

void SignedInCard::setSession(const UserSession &session)
{
    // No letter without a display name.
    m_initial = session.displayName.isEmpty() ? QString() : session.displayName.left(1).toUpper();
    // A name opening with a surrogate pair, such as an emoji, keeps both UTF-16 units, since
    // left(1) would keep half a character; that initial is not upper-cased.
    if (!session.displayName.isEmpty() && session.displayName.at(0).isHighSurrogate())
        m_initial = session.displayName.left(2);
    m_name->setText(session.displayName.isEmpty() ? session.email : session.displayName);
    m_email->setText(session.email);
    paintAvatar();
}

QString SignedInCard::nameText() const
{
    return m_name->text();
}

void SignedInCard::paintAvatar()
{
    // The pixmap is sized in device pixels and drawn in logical ones, so the disc stays sharp:
    // with a ratio of 2 it is 88 × 88 pixels painted as 44 × 44.
    const qreal dpr = devicePixelRatioF();
    QPixmap disc(QSize(44, 44) * dpr);
    disc.setDevicePixelRatio(dpr);
    disc.fill(Qt::transparent);
    QPainter p(&disc);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(themeColor(ColorToken::brandSoft));
    p.drawEllipse(QRectF(0, 0, 44, 44));
    p.setPen(themeColor(ColorToken::brand));
    p.setFont(Theme::systemFont(18, QFont::Bold));
    // With an empty initial only the disc shows.
    p.drawText(QRectF(0, 0, 44, 44), Qt::AlignCenter, m_initial);
    p.end();
    m_avatar->setPixmap(disc);
}

AccountStepView::AccountStepView(OnboardingServices services, GuideCallback onContinue, GuideCallback onSkip,
                                 GuideCallback onBack, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new StepScaffold(u"Étape 1 sur 5"_s, u"Crée ton compte"_s,
                                      u"Ton compte sert à retrouver tes réglages. Ni les données de tes réseaux ni "
                                      u"tes clés IA ne quittent cet ordinateur."_s,
                                      this);
    layout->addWidget(scaffold);
    m_scaffold = scaffold;
    // Above the form that replaces the card once signed out, so that the form, taller, never pushes it out of view.
    m_signOutNotice = new SignOutNotice(scaffold);
    scaffold->contentLayout()->addWidget(m_signOutNotice);

    // Without an account store m_form stays null; refresh and its focus choice test for that.
    if (m_services.account) {
        m_form = new AccountFormView(
            *m_services.account,
            [this, onContinue] {
                m_services.progress.markCompleted(OnboardingStep::account);
                onContinue();
            },
            scaffold);
        scaffold->contentLayout()->addWidget(m_form);
        // Only the step follows the session here; the form follows the store on its own.
        connect(m_services.account, &AccountStore::sessionChanged, this, &AccountStepView::refresh);
    } else {
        scaffold->contentLayout()->addWidget(guideLabel(
            u"Tu peux continuer sans compte : tout reste sur cet ordinateur. Tu pourras te connecter plus tard "
            u"depuis les réglages."_s,
            13, QFont::Normal, ColorToken::inkMuted, scaffold));
    }
    // The card exists even without an account store; refresh then keeps it hidden, as the session
    // is always empty.
    m_card = new SignedInCard(scaffold);
    scaffold->contentLayout()->addWidget(m_card);
    connect(m_card->signOutButton(), &QPushButton::clicked, this, &AccountStepView::signOut);
    // Without an account store m_signOutRun stays null and signOut does nothing.
    if (m_services.account) {
        // The process's one sign-out when the application hands it; otherwise the step's own.
        m_signOutRun = m_services.signOut;
        // A step-made sign-out is parented to the step and is destroyed with it.
        if (!m_signOutRun)
            m_signOutRun = new SharedSignOut(*m_services.account, m_services.store, m_services.cloud,
                                             SharedSignOut::defaultConfirmFor(), this);
        connect(m_signOutRun, &SharedSignOut::started, this, &AccountStepView::signOutStarted);
        connect(m_signOutRun, &SharedSignOut::finished, this, &AccountStepView::signOutFinished);
    }

    auto *back = new ThemedButton(u"Retour"_s, ButtonKind::ghost, false, scaffold);
    connect(back, &QPushButton::clicked, this, [onBack] { onBack(); });
    m_skip = new ThemedButton(u"Continuer sans compte"_s, ButtonKind::ghost, false, scaffold);
    connect(m_skip, &QPushButton::clicked, this, [onSkip] { onSkip(); });
    m_continue = new ThemedButton(u"Continuer"_s, ButtonKind::primary, false, scaffold);
    m_continue->setFocusPolicy(Qt::StrongFocus);
    scaffold->setMainButton(m_continue);
    connect(m_continue, &QPushButton::clicked, this, [onContinue] { onContinue(); });
    scaffold->footerLayout()->addWidget(back);
    scaffold->footerLayout()->addStretch(1);
    scaffold->footerLayout()->addWidget(m_skip);
    scaffold->footerLayout()->addWidget(m_continue);
    // refresh must come after the footer buttons exist, as it shows and hides m_skip and
    // m_continue.
    refresh();
    // Shown while a sign-out started elsewhere runs: the step says so too.
    if (m_signOutRun && m_signOutRun->isRunning())
        signOutStarted();
}

QString AccountStepView::withdrawalText() const
{
    // isHidden, unlike isVisible, ignores the parents, so the text is reported even while the step
    // itself is off screen.
    return m_signOutNotice->banner()->isHidden() ? QString() : m_signOutNotice->banner()->text();
}

void AccountStepView::refresh()
{
    // No store counts as signed out.
    const std::optional<UserSession> session = m_services.account ? m_services.account->session()
                                                                  : std::optional<UserSession>();
    if (m_form)
        m_form->setVisible(!session);
    m_card->setVisible(session.has_value());
    m_skip->setVisible(!session);
    m_continue->setVisible(session.has_value());
    // Focus given to the step goes to the first field, or to "Continuer" (Return) once signed in.
    if (session)
        setFocusProxy(m_continue);
    else if (!m_form)
        setFocusProxy(m_skip);
    else
        setFocusProxy(m_form->nameField()->isVisibleTo(m_form) ? m_form->nameField() : m_form->emailField());
    if (session) {
        // Signed in again, the withdrawals are asked again: the last sign-out's banner no longer holds.
        const bool signingOut = m_signOutRun && m_signOutRun->isRunning();
        if (!signingOut)
            m_signOutNotice->end(0, {});
        m_card->setSession(*session);
        m_card->signOutButton()->setEnabled(!signingOut);
        // Runs on every refresh that finds a session, including the one at construction.
        m_services.progress.markCompleted(OnboardingStep::account);
    }
}

void AccountStepView::signOut()
{
    if (m_signOutRun)
        m_signOutRun->start();
}

void AccountStepView::signOutStarted()
{
    m_card->signOutButton()->setEnabled(false);
    // When nothing is withdrawn first, end with no failures and no titles clears whatever the
    // notice showed.
    if (m_signOutRun->withdrawsFirst())
        m_signOutNotice->begin();
    else
        m_signOutNotice->end(0, {});
}

void AccountStepView::signOutFinished(int failures, const QStringList &titles)
{
    // The button comes back whatever the outcome; the notice gets the count of failures and the
    // titles as handed over.
    m_card->signOutButton()->setEnabled(true);
    m_signOutNotice->end(failures, titles);
}

QWidget *makeAccountStep(OnboardingServices services, GuideCallback onContinue, GuideCallback onSkip,
                         GuideCallback onBack)
{
    // The view has no parent; whoever receives it owns it.
    return new AccountStepView(services, std::move(onContinue), std::move(onSkip), std::move(onBack));
}

} // namespace vesko
