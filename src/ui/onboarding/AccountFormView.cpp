/*
 * Shows a sign-up or sign-in form and, while the account store has an address awaiting
 * confirmation, a confirmation card in its place, both pages in one stacked layout. refresh
 * derives everything shown from the store (pending address, busy flag, error, information) and
 * from the chosen mode, and runs on each of the store's signals and each edit. submit starts the
 * store's sign-up or sign-in task; a success reaches reportSignIn either from that task or from
 * the store's session change, and m_reportedUser makes m_onSuccess run once per signed-in user id.
 */
#include "ui/onboarding/AccountFormView.h"

#include "backend/AccountService.h"
#include "backend/AccountStore.h"
#include "model/Graphemes.h"
#include "ui/common/FieldRow.h"
#include "ui/common/SegmentedControl.h"
#include "ui/onboarding/GuideSteps.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The small turning arc shown while the account store works; it turns only while visible.
class AccountFormSpinner : public QWidget {
public:
    explicit AccountFormSpinner(QWidget *parent)
        : QWidget(parent)
    {
        // Each 60-millisecond tick turns the arc 30 degrees, a full turn every 12 ticks or 720
        // milliseconds; fmod keeps the angle in [0, 360).
        setFixedSize(16, 16);
        m_timer.setInterval(60);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = std::fmod(m_angle + 30, 360.0);
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = themeColor(ColorToken::inkMuted);
        // Inset by 2 so the 2-pixel pen stays inside the 16-pixel widget.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        // A faint full circle is the track the arc turns on.
        painter.setPen(QPen(withOpacity(colour, 0.2), 2));
        painter.drawEllipse(box);
        painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree; a negative start turns the 100-degree arc
        // clockwise as the angle grows.
        painter.drawArc(box, int(-m_angle * 16), 100 * 16);
    }
    // The timer runs only while shown, so a hidden spinner costs nothing.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }

private:
    QTimer m_timer;
    qreal m_angle = 0;
};

} // namespace

QString AccountFormView::confirmationSentence(const QString &email)
{
    // A word joiner after each hyphen takes away the only break the address offers.
    QString address = email;
    address.replace(u'-', u"-\u2060"_s);
    return u"Un lien de confirmation a été envoyé à "_s + address
           + u". Ouvre-le sur cet ordinateur : VeskoDesk se connectera automatiquement."_s;
}

bool AccountFormView::canSubmit(bool signUp, const QString &name, const QString &email, const QString &password)
{
    // graphemeCount counts perceived characters, so an "é" written as two code points counts once;
    // the name is required only when signing up. In sign-in mode an empty name, "a@b" and an
    // 8-character password can be submitted.
    return !email.isEmpty() && graphemeCount(password) >= 8 && (!signUp || !name.isEmpty());
}

AccountFormView::AccountFormView(AccountStore &account, std::function<void()> onSuccess, QWidget *parent)
    : QWidget(parent)
    , m_account(account)
    , m_onSuccess(std::move(onSuccess))
{
    // The form is added first and the confirmation card second; refresh switches between them by
    // widget.
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    // The form.
    m_form = new CardFrame(22, false, this);
    QVBoxLayout *form = m_form->contentLayout();
    form->setSpacing(16);
    // Segment 0 means sign-up and segment 1 sign-in, matching setSignUp.
    m_toggle = new SegmentedControl({u"Créer un compte"_s, u"Se connecter"_s}, SegmentedControl::Layout::filling,
                                    m_form);
    m_toggle->setAccessibleName(u"Créer un compte ou se connecter"_s);
    connect(m_toggle, &SegmentedControl::picked, this, [this](int index) { setSignUp(index == 0); });
    form->addWidget(m_toggle);

    auto *fields = new QVBoxLayout;
    fields->setSpacing(10);
    m_name = new QLineEdit;
    m_name->setPlaceholderText(u"Camille"_s);
    m_nameRow = new FieldRow(u"Prénom"_s, m_name, m_form);
    m_email = new QLineEdit;
    m_email->setPlaceholderText(u"camille@exemple.fr"_s);
    m_password = new QLineEdit;
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(u"8 caractères minimum"_s);
    fields->addWidget(m_nameRow);
    fields->addWidget(new FieldRow(u"E-mail"_s, m_email, m_form));
    fields->addWidget(new FieldRow(u"Mot de passe"_s, m_password, m_form));
    form->addLayout(fields);

    m_message = new QWidget(m_form);
    auto *message = new QHBoxLayout(m_message);
    message->setContentsMargins(0, 0, 0, 0);
    message->setSpacing(6);
    m_messageIcon = new QLabel(m_message);
    m_messageText = guideLabel(QString(), 12, QFont::Normal, ColorToken::ink, m_message);
    m_messageText->setObjectName(u"accountMessage"_s);
    message->addWidget(m_messageIcon, 0, Qt::AlignTop);
    message->addWidget(m_messageText, 1);
    form->addWidget(m_message);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_submit = new ThemedButton(u"Créer mon compte"_s, ButtonKind::primary, false, m_form);
    m_submit->setDefault(true);
    m_spinner = new AccountFormSpinner(m_form);
    m_reset = new ThemedButton(u"Mot de passe oublié ?"_s, ButtonKind::ghost, false, m_form);
    actions->addWidget(m_submit);
    actions->addWidget(m_spinner);
    actions->addStretch(1);
    actions->addWidget(m_reset);
    form->addLayout(actions);
    connect(m_submit, &QPushButton::clicked, this, &AccountFormView::submit);
    connect(m_reset, &QPushButton::clicked, this, &AccountFormView::sendPasswordReset);
    // Return in any field submits; submit itself refuses while the button is disabled.
    for (QLineEdit *field : {m_name, m_email, m_password}) {
        connect(field, &QLineEdit::textChanged, this, &AccountFormView::refresh);
        connect(field, &QLineEdit::returnPressed, this, &AccountFormView::submit);
    }
    m_pages->addWidget(m_form);

    // The confirmation card.
    m_confirmation = new CardFrame(24, false, this);
    QVBoxLayout *card = m_confirmation->contentLayout();
    card->setSpacing(14);
    card->addStretch(1);
    auto *badge = new QLabel(m_confirmation);
    m_confirmationBadge = badge;
    badge->setFixedSize(72, 72);
    badge->setAlignment(Qt::AlignCenter);
    badge->setObjectName(u"confirmationBadge"_s);
    // The badge is one pixmap built at the device pixel ratio and rebuilt on theme changes; the
    // 30-pixel symbol at 21,21 is centred in the 72-pixel disc.
    const auto paintBadge = [badge] {
        QPixmap disc(QSize(72, 72) * badge->devicePixelRatioF());
        disc.setDevicePixelRatio(badge->devicePixelRatioF());
        disc.fill(Qt::transparent);
        QPainter p(&disc);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(themeColor(ColorToken::brandSoft));
        p.drawEllipse(QRectF(0, 0, 72, 72));
        p.drawPixmap(QPointF(21, 21), Symbols::pixmap(u"envelope.badge.fill", 30, themeColor(ColorToken::brand),
                                                      badge->devicePixelRatioF()));
        p.end();
        badge->setPixmap(disc);
    };
    paintBadge();
    connect(&Theme::instance(), &Theme::changed, badge, paintBadge);
    card->addWidget(badge, 0, Qt::AlignHCenter);
    auto *title = guideLabel(u"Vérifie ta boîte mail"_s, 20, QFont::DemiBold, ColorToken::ink, m_confirmation);
    title->setFont(Theme::font(FontToken::appHeadline));
    title->setAlignment(Qt::AlignCenter);
    card->addWidget(title);
    m_confirmationText = guideLabel(QString(), 13, QFont::Normal, ColorToken::inkMuted, m_confirmation);
    m_confirmationText->setAlignment(Qt::AlignCenter);
    // A fixed width lets the address sentence wrap to a predictable height.
    m_confirmationText->setFixedWidth(380);
    card->addWidget(m_confirmationText, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_confirmed = new ThemedButton(u"J'ai confirmé, me connecter"_s, ButtonKind::primary, true, m_confirmation);
    m_changeAddress = new ThemedButton(u"Modifier l'adresse"_s, ButtonKind::ghost, false, m_confirmation);
    buttons->addWidget(m_confirmed);
    buttons->addWidget(m_changeAddress);
    buttons->addStretch(1);
    card->addLayout(buttons);
    card->addStretch(1);
    connect(m_confirmed, &QPushButton::clicked, this, &AccountFormView::confirmedSignIn);
    connect(m_changeAddress, &QPushButton::clicked, this, &AccountFormView::changeAddress);
    m_pages->addWidget(m_confirmation);

    // Any of these four changes in the store can alter the page, buttons or message, so each
    // re-runs refresh.
    for (auto signal : {&AccountStore::isBusyChanged, &AccountStore::pendingConfirmationEmailChanged,
                        &AccountStore::lastErrorChanged, &AccountStore::infoMessageChanged})
        connect(&m_account, signal, this, &AccountFormView::refresh);
    connect(&m_account, &AccountStore::sessionChanged, this, &AccountFormView::sessionChanged);
    connect(&Theme::instance(), &Theme::changed, this, &AccountFormView::refresh);
    // The session present when the form appears is not a sign-in made here.
    if (m_account.session())
        m_reportedUser = m_account.session()->id;
    m_toggle->setCurrentIndex(0);
    refresh();
}

void AccountFormView::setSignUp(bool signUp)
{
    m_signUp = signUp;
    m_toggle->setCurrentIndex(signUp ? 0 : 1);
    refresh();
}

bool AccountFormView::isShowingConfirmation() const
{
    return m_pages->currentWidget() == m_confirmation;
}

QString AccountFormView::messageText() const
{
    return m_message->isHidden() ? QString() : m_messageText->text();
}

void AccountFormView::refresh()
{
    const std::optional<QString> &pending = m_account.pendingConfirmationEmail();
    // The page depends only on whether the store holds a pending address.
    QWidget *page = pending ? static_cast<QWidget *>(m_confirmation) : m_form;
    const bool pageChanged = m_pages->currentWidget() != page;
    m_pages->setCurrentWidget(page);
    if (pageChanged) {
        // The form fades in; the confirmation card grows in and its envelope bounces twice.
        settleMotion(pending ? m_form : static_cast<QWidget *>(m_confirmation));
        // The confirmation card grows from 94% of its size; the form only fades.
        enterWithSpring(page, pending ? MotionStart{0, 0, 0.94} : MotionStart{0, 0, 1}, Spring::gentle);
        if (pending)
            bounceOnce(m_confirmationBadge, 2);
    }
    if (pending) {
        m_confirmationText->setText(confirmationSentence(*pending));
        // The stacked pages do not ask a wrapped text for its height at a width: give it that height.
        m_confirmationText->setMinimumHeight(m_confirmationText->heightForWidth(m_confirmationText->width()));
    }

    // The name row slides in from above as it fades in, and leaves the same way.
    setVisibleWithMotion(m_nameRow, m_signUp, {0, -12, 1}, Spring::app);
    m_submit->setText(m_signUp ? u"Créer mon compte"_s : u"Me connecter"_s);
    const bool busy = m_account.isBusy();
    // Submitting is off while the store is busy, so one task runs at a time from here.
    m_submit->setEnabled(!busy && canSubmit(m_signUp, m_name->text(), m_email->text(), m_password->text()));
    m_spinner->setVisible(busy);
    // The reset link appears only in sign-in mode and with a remote account service; it needs an
    // "@" in the address.
    m_reset->setVisible(!m_signUp && m_account.service().isRemote());
    m_reset->setEnabled(!busy && m_email->text().contains(u'@'));

    // The error wins over the information.
    const std::optional<QString> &error = m_account.lastError();
    const std::optional<QString> &info = m_account.infoMessage();
    // With neither an error nor information, the old text and colour stay but the line is hidden.
    if (error || info) {
        const QColor tint = error ? StatusBanner::statusColor(StatusBanner::Tint::red, Theme::instance().scheme())
                                  : themeColor(ColorToken::success);
        m_messageIcon->setPixmap(Symbols::pixmap(error ? u"exclamationmark.triangle.fill" : u"checkmark.circle.fill",
                                                 14, tint, devicePixelRatioF()));
        m_messageText->setText(error ? *error : *info);
        QPalette p = m_messageText->palette();
        p.setColor(QPalette::WindowText, tint);
        m_messageText->setPalette(p);
    }
    // The line comes and goes with a fade.
    setVisibleWithMotion(m_message, error || info, {0}, Spring::app);
}

void AccountFormView::submit()
{
    // Return in a field calls this regardless of the button, and the confirmation card must not
    // start a sign-up.
    if (!m_submit->isEnabled() || isShowingConfirmation())
        return;
    // The texts as typed when the task starts; a change of mode or fields meanwhile does not affect it.
    QCoro::Task<bool> action = m_signUp ? m_account.signUp(m_email->text(), m_password->text(), m_name->text())
                                        : m_account.signIn(m_email->text(), m_password->text());
    // Redraws once the task exists, picking up whatever the store changed when starting it.
    refresh();
    // With this view as context, the handler does not run after the view is gone; a session change
    // may already have reported the same user, which reportSignIn ignores.
    QCoro::connect(std::move(action), this, [this](bool signedIn) {
        if (signedIn)
            reportSignIn();
    });
}

void AccountFormView::sendPasswordReset()
{
    // Guards as submit does, since the slot can be reached without a click on a shown, enabled
    // link.
    if (!m_reset->isVisible() || !m_reset->isEnabled())
        return;
    // The store reports the outcome in its messages.
    QCoro::connect(m_account.sendPasswordReset(m_email->text()), this, [](bool) {});
}

void AccountFormView::confirmedSignIn()
{
    // Signs nobody in: the form comes back to sign in with the pending address and the typed password.
    if (const std::optional<QString> pending = m_account.pendingConfirmationEmail())
        m_email->setText(*pending);
    setSignUp(false);
    m_account.clearPendingConfirmation();
}

void AccountFormView::changeAddress()
{
    m_account.clearPendingConfirmation();
}

void AccountFormView::sessionChanged()
{
    // Signing out forgets the reported user, so signing in again as the same user reports again.
    if (!m_account.session()) {
        m_reportedUser.clear();
        refresh();
        return;
    }
    reportSignIn();
}

void AccountFormView::reportSignIn()
{
    const std::optional<UserSession> &session = m_account.session();
    // A session already reported (same id) does nothing, so the task's result and the session
    // signal report a sign-in only once.
    if (!session || session->id == m_reportedUser)
        return;
    // Recorded before m_onSuccess so a session change during that call returns early.
    m_reportedUser = session->id;
    // m_onSuccess may destroy this view; the guarded pointer keeps refresh from running on a dead
    // widget.
    QPointer<AccountFormView> alive(this);
    m_onSuccess();
    if (alive)
        refresh();
}

} // namespace vesko
