/*
 * Builds the guide's networks step inside a StepScaffold, with one row per selectable platform. It
 * resolves a target project, either the guide's own or else the oldest one. refresh recomputes
 * every row, the notice and the main button's label from the store, the account session and the
 * project's accounts. It runs on store changes, theme changes and session changes. Rows can only
 * link when canConnect holds. connectPlatform then opens at most one connection sheet,
 * window-modal over the guide. That sheet, and a project that already has accounts at
 * construction, are what mark the step completed.
 */
#include "ui/onboarding/NetworksStepView.h"

#include "backend/AccountStore.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"
#include "ui/common/PlatformChip.h"
#include "ui/networks/ConnectSheet.h"
#include "ui/onboarding/GuideSteps.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/onboarding/StepScaffold.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Pill.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

NetworksStepView::NetworksStepView(OnboardingServices services, std::optional<PersistentIdentifier> project,
                                   std::function<void()> onContinue, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_project(std::move(project))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new StepScaffold(
        u"Étape 4 sur 5"_s, u"Connecte tes réseaux"_s,
        u"Relie les Pages et comptes de ton projet. VeskoDesk publiera dessus à l'heure prévue."_s, this);
    layout->addWidget(scaffold);
    QVBoxLayout *content = scaffold->contentLayout();
    content->setSpacing(12);

    auto *card = new CardFrame(18, false, scaffold);
    card->contentLayout()->setSpacing(0);
    const QList<SocialPlatform> platforms = SocialPlatforms::selectable();
    // A one-pixel rule is added after every row except the last, so the card has no trailing
    // separator.
    for (int i = 0; i < platforms.size(); ++i) {
        const SocialPlatform platform = platforms[i];
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 12, 0, 12);
        row->setSpacing(14);
        auto *icon = new QLabel(card);
        icon->setFixedWidth(30);
        icon->setAlignment(Qt::AlignCenter);
        row->addWidget(icon);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        QLabel *name = guideLabel(displayName(platform), 13, QFont::DemiBold, ColorToken::ink, card);
        lines->addWidget(name);
        QLabel *detail = guideLabel(QString(), 11, QFont::Normal, ColorToken::inkMuted, card);
        lines->addWidget(detail);
        row->addLayout(lines, 1);
        auto *linked = new Pill(u"Connecté"_s, themeColor(ColorToken::success), card);
        row->addWidget(linked);
        auto *connectButton = new ThemedButton(u"Connecter"_s, ButtonKind::secondary, true, card);
        // The platform is captured by value, so each button opens its own platform's sheet.
        connect(connectButton, &QPushButton::clicked, this, [this, platform] { connectPlatform(platform); });
        row->addWidget(connectButton);
        card->contentLayout()->addLayout(row);
        if (i + 1 < platforms.size()) {
            auto *rule = new QWidget(card);
            rule->setFixedHeight(1);
            rule->setAutoFillBackground(true);
            QPalette line = rule->palette();
            line.setColor(QPalette::Window, themeColor(ColorToken::line));
            rule->setPalette(line);
            card->contentLayout()->addWidget(rule);
        }
        // The row keeps pointers to its widgets so refresh can update them in place, without
        // rebuilding the card.
        m_rows.append(Row{platform, icon, name, detail, linked, connectButton});
    }
    content->addWidget(card);

    m_notice = new StatusBanner(QString(), u"info.circle.fill"_s, StatusBanner::Tint::orange, scaffold);
    m_notice->alignWithCards();
    content->addWidget(m_notice);

    auto *back = new ThemedButton(u"Retour"_s, ButtonKind::ghost, false, scaffold);
    connect(back, &QPushButton::clicked, this, [onBack] { onBack(); });
    m_continue = new ThemedButton(u"Plus tard"_s, ButtonKind::primary, false, scaffold);
    m_continue->setFocusPolicy(Qt::StrongFocus);
    scaffold->setMainButton(m_continue);
    connect(m_continue, &QPushButton::clicked, this, [onContinue] { onContinue(); });
    scaffold->footerLayout()->addWidget(back);
    scaffold->footerLayout()->addStretch(1);
    scaffold->footerLayout()->addWidget(m_continue);

    // The store, the theme and the session can each change what a row shows. The session is only
    // watched when an account store exists.
    connect(&m_services.store, &ModelContext::didChange, this, &NetworksStepView::refresh);
    connect(&Theme::instance(), &Theme::changed, this, &NetworksStepView::refresh);
    if (m_services.account)
        connect(m_services.account, &AccountStore::sessionChanged, this, &NetworksStepView::refresh);
    // A project that already has accounts (on any platform) completes the step at once.
    if (const Project *target = targetProject(); target && !target->accounts().isEmpty())
        m_services.progress.markCompleted(OnboardingStep::networks);
    // The first refresh gives the labels, pills and notice their initial state before the step is
    // shown.
    refresh();
}

void NetworksStepView::focusInEvent(QFocusEvent *event)
{
    // The step's focus goes to its main button. Not as a focus proxy: Tab would then go from the row before the
    // step straight to that last button, past the connect buttons and "Retour".
    QWidget::focusInEvent(event);
    m_continue->setFocus(event->reason());
}

NetworkConnectTarget NetworksStepView::targetFor(SocialPlatform platform)
{
    // Facebook and Instagram go to the same sheet. Any platform not listed, X included, falls to
    // the x sheet.
    switch (platform) {
    case SocialPlatform::facebook:
    case SocialPlatform::instagram:
        return NetworkConnectTarget::meta;
    case SocialPlatform::linkedin:
        return NetworkConnectTarget::linkedin;
    case SocialPlatform::tiktok:
        return NetworkConnectTarget::tiktok;
    default:
        return NetworkConnectTarget::x;
    }
}

Project *NetworksStepView::targetProject() const
{
    // A given project that is no longer in the store falls through to the oldest project, instead
    // of leaving the step without a target.
    if (m_project)
        if (Project *given = m_services.store.model<Project>(*m_project))
            return given;
    const QList<Project *> projects = m_services.store.fetch<Project>(
        {}, [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
    return projects.isEmpty() ? nullptr : projects.first();
}

bool NetworksStepView::canConnect() const
{
    // All four are needed: a project, an account store, its backend client and a signed-in
    // session.
    return targetProject() && m_services.account && m_services.account->supabase()
           && m_services.account->session().has_value();
}

QString NetworksStepView::noticeText() const
{
    // The backend is checked before the session, so a missing server wins over a missing account.
    // An empty result makes refresh hide the notice.
    if (!m_services.account || !m_services.account->supabase())
        return u"Le serveur VeskoDesk n'est pas encore configuré : tu pourras relier tes réseaux plus tard dans les "
               u"réglages."_s;
    if (!m_services.account->session())
        return u"Crée ton compte à l'étape 1 pour relier tes réseaux."_s;
    return {};
}

const SocialAccount *NetworksStepView::linkedAccount(SocialPlatform platform) const
{
    const Project *target = targetProject();
    if (!target)
        return nullptr;
    // A stored platform that is no platform reads as Facebook, as everywhere else.
    for (const SocialAccount *account : target->accounts())
        if (account->platform() == platform)
            return account;
    return nullptr;
}

QString NetworksStepView::detailText(SocialPlatform platform) const
{
    const SocialAccount *account = linkedAccount(platform);
    return account ? account->displayName() : u"Pages et comptes professionnels"_s;
}

bool NetworksStepView::isLinked(SocialPlatform platform) const
{
    return linkedAccount(platform) != nullptr;
}

QPushButton *NetworksStepView::connectButton(SocialPlatform platform) const
{
    // A linear search over the rows, built one per selectable platform. It returns null for a
    // platform that has no row.
    for (const Row &row : m_rows)
        if (row.platform == platform)
            return row.connect;
    return nullptr;
}

Pill *NetworksStepView::linkedPill(SocialPlatform platform) const
{
    for (const Row &row : m_rows)
        if (row.platform == platform)
            return row.linked;
    return nullptr;
}

void NetworksStepView::connectPlatform(SocialPlatform platform)
{
    // m_sheet stays non-null while a sheet is open, so a second click does nothing. Since the
    // sheet deletes itself on close, the QPointer clears itself and the next click can open a
    // sheet again.
    if (!canConnect() || !m_services.connect || m_sheet)
        return;
    // Over the guide's own window (the sheet form's dialog included), not through the main window's presenter,
    // which refuses a second sheet.
    OnboardingProgress *progress = &m_services.progress;
    // The completion callback captures the progress, not the view, and marks the networks step
    // each time the sheet links an account.
    ConnectSheet *sheet = NetworkConnectTargets::makeSheet(
        targetFor(platform), *m_services.connect, targetProject()->persistentModelID(),
        [progress] { progress->markCompleted(OnboardingStep::networks); }, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_sheet = sheet;
    sheet->open();
}

void NetworksStepView::refresh()
{
    const bool connectable = canConnect();
    for (const Row &row : std::as_const(m_rows)) {
        const SocialAccount *account = linkedAccount(row.platform);
        // A row that cannot be connected (no server, no session, no project) is drawn as disabled, mark and name
        // included; a linked account keeps its row's colours.
        const bool live = connectable || account;
        row.icon->setPixmap(Symbols::pixmap(
            symbolName(row.platform), 20,
            live ? platformTint(row.platform) : withOpacity(platformTint(row.platform), 0.4), devicePixelRatioF()));
        QPalette name = row.name->palette();
        name.setColor(QPalette::WindowText, themeColor(live ? ColorToken::ink : ColorToken::inkMuted));
        row.name->setPalette(name);
        row.detail->setText(detailText(row.platform));
        QPalette p = row.detail->palette();
        p.setColor(QPalette::WindowText, themeColor(account ? ColorToken::success : ColorToken::inkMuted));
        row.detail->setPalette(p);
        // The pill grows from its centre as it fades in, and leaves the same way.
        setVisibleWithMotion(row.linked, account != nullptr, {0, 0, 0}, Spring::app);
        // A linked row swaps its "Connecter" button for the pill. The button's enabled state
        // follows canConnect alone.
        row.connect->setVisible(account == nullptr);
        row.connect->setEnabled(connectable);
    }
    const QString notice = noticeText();
    if (notice.isEmpty()) {
        m_notice->hide();
    } else {
        // With a backend, the only possible notice is the missing session, so it gets the person
        // badge. Without one it gets the info symbol.
        m_notice->show(notice,
                       m_services.account && m_services.account->supabase()
                           ? u"person.crop.circle.badge.exclamationmark"_s
                           : u"info.circle.fill"_s,
                       StatusBanner::Tint::orange);
    }
    const Project *target = targetProject();
    // The main button reads "Continuer" once the project has any account, and "Plus tard"
    // otherwise. Either way it only calls onContinue.
    m_continue->setText(target && !target->accounts().isEmpty() ? u"Continuer"_s : u"Plus tard"_s);
}

} // namespace vesko
