/*
 * Builds the account page: a server status row on top and, when an account store exists, a
 * sign-out notice above a stacked layout. That layout switches between a signed-out page (the
 * account form) and a signed-in page (header, name, password, message banner, sign-out button and
 * danger zone). Store signals, field edits and sign-out events all lead to refresh, which picks
 * the page from the session and recomputes each button's enabled state through
 * AccountSettingsRules. Sign-out runs through one SharedSignOut, either handed in or created here,
 * and its started and finished signals drive the notice.
 */
#include "ui/settings/AccountSettingsSection.h"

#include "assistant/CalendarContext.h"
#include "backend/AccountService.h"
#include "backend/AccountStore.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "ui/common/SharedSignOut.h"
#include "ui/common/SignOutNotice.h"
#include "ui/onboarding/AccountFormView.h"
#include "ui/settings/AccountSettingsRules.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsKit.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Shared by the danger frame, its title and the delete button. It is resolved against the current
// scheme at each call, so a repaint after a theme change picks up the new red.
QColor accountSectionRed()
{
    return StatusBanner::statusColor(StatusBanner::Tint::red, Theme::instance().scheme());
}

QLineEdit *accountSectionField(const QString &accessibleName, bool secret, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setAccessibleName(accessibleName);
    field->setFixedWidth(200);
    if (secret)
        field->setEchoMode(QLineEdit::Password);
    return field;
}

// Lays the given widgets side by side with no margins. Adding them to the box's layout reparents
// them to the box, which is why callers pass them without a parent.
QWidget *accountSectionRow(const QList<QWidget *> &items, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget *item : items)
        row->addWidget(item);
    return box;
}

// The round avatar with the user's letter.
class AccountSectionAvatar : public QLabel {
public:
    explicit AccountSectionAvatar(QWidget *parent)
        : QLabel(parent)
    {
        setFixedSize(60, 60);
        setAlignment(Qt::AlignCenter);
        setTextFormat(Qt::PlainText);
        setFont(Theme::systemFont(24, QFont::Bold));
        // Repaints on theme change, because paintEvent reads the brand colors at paint time.
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    // Paints the disc and the letter itself without calling QLabel's painting, so only these two
    // theme colors show.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorToken::brandSoft));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(themeColor(ColorToken::brand));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The danger zone's frame: red at 5 % with a red hairline at 25 %, radius 18.
class AccountSectionDangerFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor red = accountSectionRed();
        painter.setBrush(withOpacity(red, 0.05));
        painter.setPen(QPen(withOpacity(red, 0.25), 1));
        // Inset by half a pixel so the 1px hairline falls on whole pixels and is not clipped at
        // the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

// "Supprimer définitivement": white on red, pale until the address matches.
class AccountSectionDeleteButton : public QAbstractButton {
public:
    explicit AccountSectionDeleteButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(u"Supprimer définitivement"_s);
        setFont(Theme::systemFont(12, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
    }
    // Changes only the look. Whether the button can be clicked is set separately by refresh.
    void setMatching(bool matching)
    {
        m_matching = matching;
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The text's width plus 12 on each side, and its height plus 7 above and below.
        return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 14};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Full red when the address matches, 35 % red otherwise.
        painter.setBrush(withOpacity(accountSectionRed(), m_matching ? 1.0 : 0.35));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_matching = false;
};

} // namespace

ServerStatusRow::ServerStatusRow(bool remote, QWidget *parent)
    : QWidget(parent)
    , m_remote(remote)
{
    auto *row = new QHBoxLayout(this);
    // Room for the dot, starting where the cards' faces below do.
    row->setContentsMargins(CardFrame::shadowMargin + 16, 0, 0, 0);
    row->setSpacing(8);
    const QString text = remote ? u"Serveur VeskoDesk connecté"_s : u"Mode local : serveur VeskoDesk non configuré"_s;
    // The label shows the text upper-cased, while the accessible name keeps it as written. text()
    // returns that accessible name.
    m_label = SettingsKit::label(text.toUpper(), 11, QFont::DemiBold, ColorToken::inkMuted, this);
    QFont kicker = Theme::font(FontToken::appKicker);
    kicker.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_label->setFont(kicker);
    m_label->setAccessibleName(text);
    row->addWidget(m_label);
    row->addStretch(1);
    // The dot's color comes from the theme, so the row repaints when the theme changes.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QString ServerStatusRow::text() const
{
    return m_label->accessibleName();
}

void ServerStatusRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_remote ? themeColor(ColorToken::success)
                              : StatusBanner::statusColor(StatusBanner::Tint::orange, Theme::instance().scheme()));
    // An 8px dot starting at the shadow margin and centred vertically. The label starts 16px
    // further in, which leaves 8px between them.
    painter.drawEllipse(QRectF(CardFrame::shadowMargin, height() / 2.0 - 4, 8, 8));
}

AccountSettingsSection::AccountSettingsSection(const SettingsServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    QVBoxLayout *column = SettingsKit::pageColumn(this);
    AccountStore *account = m_services.account;
    // Without a store, the row shows the not-remote state.
    m_status = new ServerStatusRow(account && account->service().isRemote(), this);
    column->addWidget(m_status);
    // Without a store the page stops here. None of the other widgets are built, and nothing is
    // connected to refresh, which relies on them.
    if (!account) {
        column->addWidget(SettingsKit::wrappingLabel(u"Aucun service de compte n'est disponible."_s, 13, QFont::Normal,
                                                     ColorToken::inkMuted, this));
        return;
    }
    m_signOutNotice = new SignOutNotice(this);
    column->addWidget(m_signOutNotice);
    auto *holder = new QWidget(this);
    m_layouts = new QStackedLayout(holder);
    // Both pages are built before the first refresh, because refresh touches widgets on both pages
    // whichever one is shown.
    m_signedOut = buildSignedOut();
    m_signedIn = buildSignedIn();
    m_layouts->addWidget(m_signedOut);
    m_layouts->addWidget(m_signedIn);
    column->addWidget(holder);

    // The process's one sign-out when the application hands it; otherwise the page's own.
    m_signOutRun = m_services.signOut;
    if (!m_signOutRun)
        m_signOutRun = new SharedSignOut(*account, m_services.store, m_services.cloud.data(),
                                         SharedSignOut::defaultConfirmFor(), this);
    connect(m_signOutRun, &SharedSignOut::started, this, &AccountSettingsSection::signOutStarted);
    connect(m_signOutRun, &SharedSignOut::finished, this, &AccountSettingsSection::signOutFinished);
    // Opened while a sign-out started elsewhere runs: the page says so too.
    if (m_signOutRun->isRunning())
        signOutStarted();

    connect(account, &AccountStore::sessionChanged, this, &AccountSettingsSection::sessionChanged);
    // Busy, error and info changes only need the banner and the enabled states redone. Session
    // changes go through sessionChanged, which also handles the name field.
    for (auto signal :
         {&AccountStore::isBusyChanged, &AccountStore::lastErrorChanged, &AccountStore::infoMessageChanged})
        connect(account, signal, this, &AccountSettingsSection::refresh);
    // Seeds the field and m_lastSessionName with the same value, so a later session change that
    // keeps that name leaves any typing alone.
    m_name->setText(account->session() ? account->session()->displayName : QString());
    m_lastSessionName = m_name->text();
    refresh();
}

bool AccountSettingsSection::isSignedIn() const
{
    // Signed in means the store holds a session. With no store, the page counts as signed out.
    return m_services.account && m_services.account->session().has_value();
}

QWidget *AccountSettingsSection::buildSignedOut()
{
    auto *page = new QWidget;
    QVBoxLayout *column = SettingsKit::pageColumn(page);
    column->addWidget(
        SettingsKit::wrappingLabel(u"Connecte-toi pour synchroniser tes réglages et relier tes réseaux sociaux."_s, 13,
                                   QFont::Normal, ColorToken::inkMuted, page));
    // Nothing to do on success: the session change brings the signed-in layout.
    m_form = new AccountFormView(
        *m_services.account, [] {}, page);
    column->addWidget(m_form);
    column->addStretch(1);
    return page;
}

QWidget *AccountSettingsSection::buildSignedIn()
{
    auto *page = new QWidget;
    QVBoxLayout *column = SettingsKit::pageColumn(page);

    auto *header = new CardFrame(18, false, page);
    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(16);
    m_avatar = new AccountSectionAvatar(header);
    headerRow->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_headerName = SettingsKit::label(QString(), 17, QFont::DemiBold, ColorToken::ink, header);
    m_headerName->setFont(Theme::font(FontToken::appHeadline));
    m_headerEmail = SettingsKit::label(QString(), 12, QFont::Normal, ColorToken::inkMuted, header);
    m_headerSince = SettingsKit::label(QString(), 11, QFont::Normal, ColorToken::inkMuted, header);
    texts->addWidget(m_headerName);
    texts->addWidget(m_headerEmail);
    texts->addWidget(m_headerSince);
    headerRow->addLayout(texts, 1);
    header->contentLayout()->addLayout(headerRow);
    column->addWidget(header);

    column->addWidget(SettingsKit::sectionLabel(u"Profil"_s, page));
    // Created without a parent, because accountSectionRow's layout adopts them.
    m_name = accountSectionField(u"Prénom ou nom affiché"_s, false, nullptr);
    m_saveName = new ThemedButton(u"Enregistrer"_s, ButtonKind::secondary, true);
    column->addWidget(SettingsKit::dividedCard(
        {new SettingRow(u"Prénom ou nom affiché"_s, QString(), accountSectionRow({m_name, m_saveName}, nullptr))},
        page));
    connect(m_name, &QLineEdit::textChanged, this, &AccountSettingsSection::refresh);
    connect(m_saveName, &QAbstractButton::clicked, this,
            [this] { QCoro::connect(m_services.account->updateProfile(m_name->text()), this, [](bool) {}); });

    column->addWidget(SettingsKit::sectionLabel(u"Sécurité"_s, page));
    m_password = accountSectionField(u"Nouveau mot de passe"_s, true, nullptr);
    m_confirmation = accountSectionField(u"Confirmation"_s, true, nullptr);
    m_changePassword = new ThemedButton(u"Modifier"_s, ButtonKind::secondary, true);
    column->addWidget(SettingsKit::dividedCard(
        {new SettingRow(u"Nouveau mot de passe"_s, u"8 caractères minimum"_s, m_password),
         new SettingRow(u"Confirmation"_s, QString(), accountSectionRow({m_confirmation, m_changePassword}, nullptr))},
        page));
    connect(m_password, &QLineEdit::textChanged, this, &AccountSettingsSection::refresh);
    connect(m_confirmation, &QLineEdit::textChanged, this, &AccountSettingsSection::refresh);
    connect(m_changePassword, &QAbstractButton::clicked, this, [this] {
        // Only a successful change clears both fields. The clears emit textChanged, so refresh
        // disables the button again because the password is now empty.
        QCoro::connect(m_services.account->changePassword(m_password->text()), this, [this](bool changed) {
            if (!changed)
                return;
            m_password->clear();
            m_confirmation->clear();
        });
    });

    // One banner for the store's message. refresh picks its text, icon and tint, or hides it.
    m_message = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red, page);
    m_message->alignWithCards();
    column->addWidget(m_message);

    m_signOut = new ThemedButton(u"Se déconnecter"_s, ButtonKind::secondary, false, page);
    auto *signOutRow = new QHBoxLayout;
    // The button's face, not its shadow's room, lines up with the cards'.
    signOutRow->setContentsMargins(CardFrame::shadowMargin - buttonShadowMargins.left(), 0, 0, 0);
    signOutRow->addWidget(m_signOut);
    signOutRow->addStretch(1);
    column->addLayout(signOutRow);
    connect(m_signOut, &QAbstractButton::clicked, this, &AccountSettingsSection::signOut);

    column->addWidget(SettingsKit::sectionLabel(u"Zone sensible"_s, page));
    column->addWidget(buildDangerZone(page));
    column->addStretch(1);
    return page;
}

QWidget *AccountSettingsSection::buildDangerZone(QWidget *parent)
{
    auto *zone = new AccountSectionDangerFrame(parent);
    auto *column = new QVBoxLayout(zone);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *top = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *title = SettingsKit::label(u"Supprimer mon compte"_s, 13, QFont::DemiBold, ColorToken::ink, zone);
    // Sets the title's red now and again on each theme change. The connection's context is the
    // title, so it ends with the title.
    const auto red = [title] { SettingsKit::setLabelColor(title, accountSectionRed()); };
    red();
    connect(&Theme::instance(), &Theme::changed, title, red);
    texts->addWidget(title);
    texts->addWidget(SettingsKit::wrappingLabel(
        u"Ton compte, les comptes reliés dans le cloud, les publications confiées au cloud et les médias hébergés "
        u"sont supprimés pour de bon. Tes projets restent sur cet ordinateur."_s,
        12, QFont::Normal, ColorToken::inkMuted, zone));
    top->addLayout(texts, 1);
    m_showDelete = new ThemedButton(u"Supprimer…"_s, ButtonKind::secondary, true, zone);
    top->addWidget(m_showDelete, 0, Qt::AlignTop);
    column->addLayout(top);

    m_deletePanel = new QWidget(zone);
    auto *panel = new QVBoxLayout(m_deletePanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(8);
    m_deletePrompt = SettingsKit::wrappingLabel(QString(), 12, QFont::Normal, ColorToken::ink, m_deletePanel);
    panel->addWidget(m_deletePrompt);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_deleteField = new QLineEdit(m_deletePanel);
    m_deleteField->setAccessibleName(u"Adresse e-mail de confirmation"_s);
    row->addWidget(m_deleteField, 1);
    m_cancelDelete = new ThemedButton(u"Annuler"_s, ButtonKind::ghost, true, m_deletePanel);
    row->addWidget(m_cancelDelete);
    m_delete = new AccountSectionDeleteButton(m_deletePanel);
    row->addWidget(m_delete);
    panel->addLayout(row);
    // Hidden until the user presses "Supprimer…".
    m_deletePanel->hide();
    column->addWidget(m_deletePanel);

    // The panel slides in from its top edge and back; only its picture moves, the field takes the focus at once.
    connect(m_showDelete, &QAbstractButton::clicked, this, [this] {
        setVisibleWithMotion(m_deletePanel, true, MotionStart::fromEdge(Qt::TopEdge), Spring::app);
        m_showDelete->hide();
        m_deleteField->setFocus();
        refresh();
    });
    connect(m_cancelDelete, &QAbstractButton::clicked, this, [this] {
        // Clearing the field first turns the delete button pale and disabled through textChanged,
        // so it is not left matching when the panel opens again.
        m_deleteField->clear();
        setVisibleWithMotion(m_deletePanel, false, MotionStart::fromEdge(Qt::TopEdge), Spring::app);
        m_showDelete->show();
    });
    connect(m_deleteField, &QLineEdit::textChanged, this, &AccountSettingsSection::refresh);
    // The address is sent as typed. The button is only enabled once confirmsDeletion accepts it
    // and the store is not busy.
    connect(m_delete, &QAbstractButton::clicked, this,
            [this] { QCoro::connect(m_services.account->deleteAccount(m_deleteField->text()), this, [](bool) {}); });
    return zone;
}

void AccountSettingsSection::sessionChanged()
{
    // Signed in again, the withdrawals are asked again: the last sign-out's banner no longer holds.
    if (isSignedIn() && !isSigningOut())
        m_signOutNotice->end(0, {});
    // The field follows the session's name when that changes; typing alone never does.
    const QString name = isSignedIn() ? m_services.account->session()->displayName : QString();
    // Example: if the store renames the session, the field takes the new name. A session change
    // that keeps the same name leaves the user's unsaved typing in the field.
    if (name != m_lastSessionName) {
        m_lastSessionName = name;
        m_name->setText(name);
    }
    refresh();
}

bool AccountSettingsSection::isSigningOut() const
{
    // False when there is no runner, which happens only on a page built without a store.
    return m_signOutRun && m_signOutRun->isRunning();
}

void AccountSettingsSection::signOut()
{
    // The page's visible reaction comes through the runner's started signal, connected in the
    // constructor, not from this call.
    m_signOutRun->start();
}

void AccountSettingsSection::signOutStarted()
{
    // A sign-out that withdraws from the cloud first shows the notice as running. Otherwise any
    // earlier notice is ended with zero failures.
    if (m_signOutRun->withdrawsFirst())
        m_signOutNotice->begin();
    else
        m_signOutNotice->end(0, {});
    refresh();
}

void AccountSettingsSection::signOutFinished(int failures, const QStringList &titles)
{
    // Hands the failure count and titles to the notice. refresh then re-reads isSigningOut for the
    // sign-out button.
    m_signOutNotice->end(failures, titles);
    refresh();
}

void AccountSettingsSection::refresh()
{
    AccountStore *account = m_services.account;
    const bool signedIn = isSignedIn();
    // The page is chosen from the session on every call, so signing in and out switch layouts
    // here.
    m_layouts->setCurrentWidget(signedIn ? m_signedIn : m_signedOut);
    const bool busy = account->isBusy();

    // The store's message, under the password card, in both layouts' lifetimes.
    if (account->lastError()) {
        m_message->show(*account->lastError(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red);
    } else if (account->infoMessage()) {
        m_message->show(*account->infoMessage(), u"checkmark.circle.fill"_s, ColorToken::success);
    } else {
        m_message->hide();
    }
    // The sign-out button follows only the running sign-out, not the store's busy flag.
    m_signOut->setEnabled(!isSigningOut());
    // When signed out, the action buttons are disabled even though their page is hidden.
    if (!signedIn) {
        m_saveName->setEnabled(false);
        m_changePassword->setEnabled(false);
        m_delete->setEnabled(false);
        return;
    }
    // signedIn guarantees a session here.
    const UserSession &session = *account->session();
    m_avatar->setText(AccountSettingsRules::avatarLetter(session));
    m_headerName->setText(AccountSettingsRules::shownName(session));
    m_headerEmail->setText(session.email);
    // Builds a calendar context from the current zone and the system locale's name at each
    // refresh.
    m_headerSince->setText(AccountSettingsRules::memberSince(
        session.createdAt, CalendarContext(CalendarContext::current().zoneId(), QLocale().name())));
    m_saveName->setEnabled(AccountSettingsRules::canSaveName(m_name->text(), session, busy));
    m_changePassword->setEnabled(
        AccountSettingsRules::canChangePassword(m_password->text(), m_confirmation->text(), busy));
    m_deletePrompt->setText(u"Pour confirmer, tape ton adresse e-mail : "_s + session.email);
    m_deleteField->setPlaceholderText(session.email);
    const bool matching = AccountSettingsRules::confirmsDeletion(m_deleteField->text(), session);
    static_cast<AccountSectionDeleteButton *>(m_delete)->setMatching(matching);
    // The look and the enabled state differ: a matching address shows full red even while the
    // store is busy, but clicking stays disabled until the store is idle.
    m_delete->setEnabled(matching && !busy);
}

} // namespace vesko
