/*
 * Base dialog of the connection sheets. It builds a header of platform symbols and title, a stack
 * of pages that subclasses add, an error banner and a cancel and primary button row. It holds the
 * chosen project, which defaults to a preselection that still exists or else to the oldest
 * project, and the state of the pending browser hand-off. waitForBrowser records that state, opens
 * the browser and awaits the registry's callback; the destructor withdraws any state still
 * recorded. finishLinking informs the caller and emits linked, then may start a cloud registration
 * that runs unawaited.
 */
#include "ui/networks/ConnectSheet.h"

#include "backend/AccountStore.h"
#include "model/Project.h"
#include "model/social/SocialError.h"
#include "model/store/ModelContext.h"
#include "publishing/PublishingCollaborators.h"
#include "publishing/platforms/HandoffRegistry.h"
#include "ui/designsystem/ProjectMenuPicker.h"
#include "ui/theme/ReadableTint.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr int kSheetPadding = 24;
constexpr int kHeaderSymbolSize = 30;

QList<Project *> projectsOldestFirst(const ModelContext &context)
{
    // An empty filter fetches every project, ordered by creation time with the oldest first.
    return context.fetch<Project>({}, [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
}

// The registration with the cloud runs on its own; its outcome is the service's.
QCoro::Task<> registerConnections(QPointer<CloudPublishing> cloud, QList<PersistentIdentifier> accounts)
{
    // Accounts sync one after another. The cloud is checked before each one, since it may be
    // destroyed while an earlier sync is awaited.
    for (const PersistentIdentifier &account : accounts) {
        if (!cloud)
            co_return;
        try {
            // A failed sync is ignored and the next account is still tried.
            co_await cloud->syncConnection(account);
        } catch (...) {
        }
    }
}

// A quarter arc at `angle` over a faint ring; the primary button draws it in its label's colour.
QIcon spinnerIcon(qreal angle, qreal ratio)
{
    constexpr int size = 14;
    QPixmap frame(QSize(size, size) * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5-pixel margin keeps the 2-pixel stroke inside the 14-pixel frame.
    const QRectF box(1.5, 1.5, size - 3, size - 3);
    painter.setPen(QPen(QColor(255, 255, 255, 70), 2));
    painter.drawEllipse(box);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree; negating the angle makes the 90-degree arc move
    // clockwise as the angle grows.
    painter.drawArc(box, int(-angle * 16), 90 * 16);
    painter.end();
    QIcon icon;
    icon.addPixmap(frame, QIcon::Normal);
    // A Disabled pixmap is set too, so the spinner is not greyed out while the busy button is
    // disabled.
    icon.addPixmap(frame, QIcon::Disabled);
    return icon;
}

// The header's platform symbols side by side, each overlapping the one before it by 8 pixels on a disc of the
// sheet's colour, so that the pair reads as two marks.
QPixmap headerSymbols(const QList<std::pair<QString, QColor>> &symbols, qreal ratio)
{
    constexpr int overlap = 8;
    const int count = int(symbols.size());
    // For example, two symbols give 2 × 30 − 8 = 52 pixels; an empty list gives a zero width.
    const int width = count == 0 ? 0 : count * kHeaderSymbolSize - (count - 1) * overlap;
    QPixmap out(QSize(width, kHeaderSymbolSize) * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal x = 0;
    for (int i = 0; i < count; ++i) {
        const auto &[symbol, color] = symbols[i];
        if (i > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(themeColor(ColorToken::surface));
            // A disc 2 pixels larger, in the surface colour, is painted before each later symbol.
            // It cuts a gap into the one before, so the overlap reads as two marks.
            painter.drawEllipse(QRectF(x - 1, -1, kHeaderSymbolSize + 2, kHeaderSymbolSize + 2));
        }
        // Each symbol is drawn in readableTint of its colour, not the raw colour.
        painter.drawPixmap(QPointF(x, 0), Symbols::pixmap(symbol, kHeaderSymbolSize, readableTint(color), ratio));
        x += kHeaderSymbolSize - overlap;
    }
    return out;
}

} // namespace

ConnectSheet::ConnectSheet(ConnectServices services, QList<std::pair<QString, QColor>> symbols, const QString &title,
                           std::optional<PersistentIdentifier> preselectedProject, LinkedCallback onLinked, QSize size,
                           QWidget *parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_onLinked(std::move(onLinked))
    , m_registry(m_services.handoffs)
{
    setWindowTitle(title);
    setFixedSize(size);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, themeColor(ColorToken::surface));
    setPalette(palette);

    // A preselected project that no longer exists is ignored in favour of the oldest one.
    if (preselectedProject && m_services.context.model<Project>(*preselectedProject)) {
        m_project = preselectedProject;
    } else {
        const QList<Project *> projects = projectsOldestFirst(m_services.context);
        if (!projects.isEmpty())
            m_project = projects.first()->persistentModelID();
    }

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
    m_column->setSpacing(18);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *icons = new QLabel(this);
    icons->setPixmap(headerSymbols(symbols, devicePixelRatioF()));
    header->addWidget(icons);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new SectionLabel(u"Réseaux sociaux"_s, std::nullopt, this));
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(Theme::systemFont(22, QFont::Bold));
    titles->addWidget(titleLabel);
    header->addLayout(titles, 1);
    m_column->addLayout(header);

    m_pages = new QStackedWidget(this);
    m_column->addWidget(m_pages, 1);

    m_error = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red, this);
    m_error->hide();
    m_column->addWidget(m_error);

    auto *actions = new QHBoxLayout;
    m_close = new ThemedButton(u"Annuler"_s, ButtonKind::ghost, false, this);
    m_close->setShortcut(QKeySequence(Qt::Key_Escape));
    // Cancel and Escape reject the dialog, which also ends a pending hand-off through the
    // destructor.
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    actions->addWidget(m_close);
    actions->addStretch(1);
    m_primary = new ThemedButton(QString(), ButtonKind::primary, false, this);
    m_primary->setDefault(true);
    connect(m_primary, &QAbstractButton::clicked, this, [this]() {
        if (m_primary->isEnabled())
            primaryClicked();
    });
    actions->addWidget(m_primary);
    m_column->addLayout(actions);

    // Turns only while the sheet is on screen: a hidden button's timer stops with it.
    m_spinner = new QTimer(m_primary);
    // 30-degree steps every 70 ms make one turn in 12 steps, or 840 ms.
    m_spinner->setInterval(70);
    connect(m_spinner, &QTimer::timeout, this, [this]() {
        if (!m_primary->isVisible())
            return;
        // fmod keeps the angle within 0 to 360.
        m_spinnerAngle = std::fmod(m_spinnerAngle + 30, 360.0);
        m_primary->setIcon(spinnerIcon(m_spinnerAngle, devicePixelRatioF()));
    });

    if (m_services.account)
        connect(m_services.account, &AccountStore::sessionChanged, this, [this]() { refreshState(); });
}

ConnectSheet::~ConnectSheet()
{
    // Closing the sheet cancels its login: the hand-off's wait ends with nothing and its callback is dropped.
    if (m_registry && !m_waitingState.isEmpty())
        m_registry->withdraw(m_waitingState);
}

std::optional<PersistentIdentifier> ConnectSheet::chosenProject() const
{
    return m_project;
}

Project *ConnectSheet::project() const
{
    // Looked up on each call, so a project deleted meanwhile gives null.
    return m_project ? m_services.context.model<Project>(*m_project) : nullptr;
}

SupabaseClient *ConnectSheet::backend() const
{
    return m_services.account ? m_services.account->supabase() : nullptr;
}

bool ConnectSheet::isSignedIn() const
{
    return m_services.account && m_services.account->session().has_value();
}

std::optional<QString> ConnectSheet::signInNotice() const
{
    // A missing backend is reported before the sign-in state.
    if (!backend())
        return u"Le serveur VeskoDesk n'est pas configuré."_s;
    if (!isSignedIn())
        return u"Connecte-toi à ton compte VeskoDesk pour relier tes réseaux."_s;
    return std::nullopt;
}

StatusBanner *ConnectSheet::makeSignInBanner(QWidget *intro)
{
    // showSignInNotice writes to this banner, so a subclass must create it before its first
    // refreshState.
    m_signIn = new StatusBanner(QString(), u"person.crop.circle.badge.exclamationmark"_s, StatusBanner::Tint::orange,
                                intro);
    return m_signIn;
}

std::optional<QString> ConnectSheet::showSignInNotice()
{
    const std::optional<QString> notice = signInNotice();
    m_signIn->setVisible(notice.has_value());
    if (notice) {
        m_signIn->setText(*notice);
        // The warning triangle marks an unconfigured server; the person badge marks a missing
        // sign-in.
        m_signIn->setSymbol(backend() ? u"person.crop.circle.badge.exclamationmark"_s
                                      : u"exclamationmark.triangle.fill"_s);
    }
    return notice;
}

ProjectMenuPicker *ConnectSheet::makeProjectPicker()
{
    QList<PersistentIdentifier> ids;
    // Listed in the same oldest-first order that chose the default project.
    for (const Project *p : projectsOldestFirst(m_services.context))
        ids.append(p->persistentModelID());
    auto *picker = new ProjectMenuPicker(m_services.context, ids, this);
    picker->setSelection(m_project);
    connect(picker, &ProjectMenuPicker::selectionChanged, this, [this, picker]() {
        const Project *chosen = picker->selection();
        // Clearing the picker clears m_project, which disables linking.
        m_project = chosen ? std::optional(chosen->persistentModelID()) : std::nullopt;
        refreshState();
    });
    return picker;
}

int ConnectSheet::addPage(QWidget *page)
{
    return m_pages->addWidget(page);
}

void ConnectSheet::showPage(int index, std::optional<MotionStart> entrance)
{
    m_pages->setCurrentIndex(index);
    // Without an entrance the page switches at once.
    if (entrance)
        enterWithSpring(m_pages->currentWidget(), *entrance, Spring::gentle);
}

void ConnectSheet::setPrimary(const QString &text, bool visible)
{
    m_primary->setText(text);
    m_primary->setVisible(visible);
}

void ConnectSheet::showError(const QString &text)
{
    m_error->setText(text);
    setVisibleWithMotion(m_error, true, MotionStart{0}, Spring::app);
}

void ConnectSheet::clearError()
{
    setVisibleWithMotion(m_error, false, MotionStart{0}, Spring::app);
}

void ConnectSheet::finishLinking(const QList<PersistentIdentifier> &accounts, bool registerInCloud)
{
    // Once something is linked, Cancel becomes Close.
    m_close->setText(u"Fermer"_s);
    if (m_onLinked)
        m_onLinked();
    Q_EMIT linked();
    if (registerInCloud)
        registerConnections(m_services.cloud, accounts);
}

QCoro::Task<std::optional<QUrl>> ConnectSheet::waitForBrowser(HandoffStart start)
{
    // Without a registry there is nothing to wait on, and authorize reports this as an expired
    // login.
    if (!m_registry)
        co_return std::nullopt;
    // Copied to a local so that, after the suspension below, the sheet is never read.
    HandoffRegistry *registry = m_registry;
    // Recorded before the browser opens, so closing the sheet during the wait withdraws it.
    m_waitingState = start.state;
    if (!m_services.openInBrowser(start.address)) {
        // Forgotten first, so the destructor does not withdraw a wait that never began.
        m_waitingState.clear();
        // The exception reaches the awaiting authorize, which shows its text.
        throw SocialError::oauth(u"le navigateur n'a pas pu être ouvert"_s);
    }
    // The registry outlives the sheet; after this wait only the result may be read, not the sheet.
    co_return co_await registry->waitForCallback(start.state, m_services.handoffTimeout);
}

void ConnectSheet::showLoginExpired()
{
    // Forgets the expired state, so the destructor does not withdraw it again.
    m_waitingState.clear();
    showError(u"La connexion dans le navigateur a expiré. Tu peux la relancer."_s);
}

void ConnectSheet::setPrimaryBusy(bool busy)
{
    // Repeated calls with the same value do nothing, so refreshState can call this freely.
    if (busy == m_spinner->isActive())
        return;
    if (!busy) {
        m_spinner->stop();
        m_primary->setIcon(QIcon());
        return;
    }
    // The first frame is drawn at once instead of after the first 70-ms tick.
    m_spinnerAngle = 0;
    m_primary->setIcon(spinnerIcon(m_spinnerAngle, devicePixelRatioF()));
    m_spinner->start();
}

} // namespace vesko
