/*
 * Builds the networks settings page: a precondition banner, a grid of platform tiles and one card
 * per project listing its linked accounts. refresh() recomputes the gate, updates the banner and
 * tiles, discards every card and re-reads the project list. buildCards then adds cards in steps,
 * so a long list grows only as the enclosing scroll area nears its end. Account or project changes
 * trigger refresh, while post changes only re-evaluate the disconnect buttons through
 * refreshPublishing. Lookups by project name read only the cards built so far.
 */
#include "ui/settings/NetworksSettingsSection.h"

#include "backend/AccountService.h"
#include "backend/AccountStore.h"
#include "model/Color.h"
#include "model/Post.h"
#include "model/Project.h"
#include "model/PublishingActivity.h"
#include "model/SocialAccount.h"
#include "model/store/ChangeSet.h"
#include "model/store/ModelContext.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/networks/AvatarView.h"
#include "ui/networks/ConnectPieces.h"
#include "ui/networks/LinkNetworkButton.h"
#include "ui/networks/NetworkAccounts.h"
#include "ui/settings/Divided.h"
#include "ui/settings/PlatformConnectTile.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/SettingsServices.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Pill.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QAbstractScrollArea>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

NetworksSettingsSection::NetworksSettingsSection(ConnectServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    QVBoxLayout *column = SettingsKit::pageColumn(this);
    // The banner starts empty; the refresh at the end of construction shows or hides it.
    m_banner = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::orange, this);
    m_banner->alignWithCards();
    column->addWidget(m_banner);

    // Tiles are placed in the grid by layTiles, and resizeEvent lays them out again when the
    // column count for the width changes.
    m_tileGrid = new QGridLayout;
    m_tileGrid->setSpacing(NetworksSettingsRules::tileSpacing);
    for (const NetworkTile &tile : NetworksSettingsRules::tiles()) {
        auto *made = new PlatformConnectTile(tile, this);
        const NetworkConnectTarget target = tile.target;
        // The sheet lets the user choose the project; nothing to do here once it has linked.
        connect(made, &QAbstractButton::clicked, this,
                [this, target]() { NetworkConnectTargets::present(target, m_services, std::nullopt, window()); });
        m_tiles.append(made);
    }
    // Starts with every tile in one row until a resize picks the column count.
    layTiles(int(m_tiles.size()));
    column->addLayout(m_tileGrid);

    column->addWidget(SettingsKit::sectionLabel(u"Comptes reliés par projet"_s, this));
    m_noProject = SettingsKit::wrappingLabel(NetworksSettingsRules::noProjectText, 12, QFont::Normal,
                                             ColorToken::inkMuted, this);
    column->addWidget(m_noProject);
    // Hidden until an unlink fails; unlinkAccountShowingErrors is handed this banner to report
    // into.
    m_error = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red, this);
    m_error->hide();
    m_error->alignWithCards();
    column->addWidget(m_error);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(16);
    column->addLayout(m_cards);

    // Account or project changes rebuild the whole page; a change to posts alone only updates the
    // disconnect buttons.
    connect(&m_services.context, &ModelContext::didChange, this, [this](const ChangeSet &changes) {
        if (changes.touches(SocialAccount::entityDescriptor().name)
            || changes.touches(Project::entityDescriptor().name))
            refresh();
        else if (changes.touches(Post::entityDescriptor().name))
            refreshPublishing();
    });
    // Without an account store there is no session to follow, and gate() reports neither remote
    // nor signed in.
    if (m_services.account)
        connect(m_services.account, &AccountStore::sessionChanged, this, &NetworksSettingsSection::refresh);
    refresh();
}

ConnectServices NetworksSettingsSection::servicesFrom(const SettingsServices &services)
{
    // Token secrets are used instead of the general secrets when the services provide them.
    ConnectServices made{services.store, services.tokenSecrets ? *services.tokenSecrets : services.secrets};
    made.account = services.account;
    made.handoffs = services.handoffs;
    made.cloud = services.cloud.data();
    made.publishing = services.publishing;
    made.network = services.network;
    made.presentSheet = services.presentSheet;
    made.openBrowser = services.openUrl;
    return made;
}

void NetworksSettingsSection::setGate(std::optional<NetworksGate> gate)
{
    // An explicit gate replaces the flags read from the account store, and nullopt goes back to
    // reading them; the project count is always read from the context.
    m_gate = gate;
    refresh();
}

NetworksGate NetworksSettingsSection::gate() const
{
    NetworksGate made;
    if (m_gate) {
        made = *m_gate;
    } else {
        made.remote = m_services.account && m_services.account->service().isRemote();
        made.signedIn = m_services.account && m_services.account->session().has_value();
    }
    made.projectCount = m_services.context.fetchCount<Project>();
    return made;
}

void NetworksSettingsSection::refresh()
{
    const NetworksGate current = gate();
    if (const auto banner = NetworksSettingsRules::banner(current)) {
        m_banner->show(banner->text, banner->symbol, StatusBanner::Tint::orange);
    } else {
        m_banner->hide();
    }

    // One fetch of all accounts, oldest connection first, feeds every tile's deduplicated list.
    const QList<SocialAccount *> all = NetworkAccounts::allByConnectionDate(m_services.context);
    const bool tilesEnabled = NetworksSettingsRules::tilesEnabled(current);
    for (PlatformConnectTile *tile : std::as_const(m_tiles)) {
        tile->setConnected(NetworksSettingsRules::connectedOn(tile->tile(), all), m_services.network);
        tile->setEnabled(tilesEnabled);
    }

    // Later: a card's own button may be the one whose press brought this refresh. As many cards as were built are
    // built again, so the page keeps its length under the user's eyes.
    const int built = std::max(int(m_cardList.size()), buildStep);
    // Each old card is hidden at once so nothing stale shows before deleteLater removes it when
    // control returns to the event loop.
    for (const Card &card : std::as_const(m_cardList)) {
        m_cards->removeWidget(card.widget);
        card.widget->hide();
        card.widget->deleteLater();
    }
    m_cardList.clear();
    // Stored before building, since makeCard reads it to enable each card's link button.
    m_current = current;
    // Projects in creation order; the ids and names captured here stay fixed until the next
    // refresh, and later steps of buildCards read from them.
    const QList<Project *> projects = m_services.context.fetch<Project>(
        {}, [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
    m_noProject->setVisible(projects.isEmpty());
    m_projects.clear();
    m_projectNames.clear();
    for (const Project *project : projects) {
        m_projects.append(project->persistentModelID());
        m_projectNames.append(project->name());
    }
    // The first refresh, with no cards yet, builds buildStep cards; if 12 cards existed and
    // buildStep is smaller, 12 are built again.
    buildCards(built);
}

void NetworksSettingsSection::buildCards(int count)
{
    // Adds up to `count` cards after those already built, capped at the project count: with 5
    // projects, 3 built and a count of 4, end is 5, so two cards are added.
    const int end = std::min(int(m_projects.size()), int(m_cardList.size()) + count);
    for (int index = int(m_cardList.size()); index < end; ++index) {
        Project *project = m_services.context.model<Project>(m_projects[index]);
        Card card;
        if (project) {
            card = makeCard(*project);
        } else {
            // Deleted since the list was read: the refresh that follows the deletion takes its name away.
            card.name = m_projectNames[index];
            card.project = m_projects[index];
            // An empty placeholder keeps m_cardList indexes aligned with m_projects.
            card.widget = new QWidget(this);
        }
        m_cards->addWidget(card.widget);
        m_cardList.append(card);
    }
    // Newly built cards get their disconnect buttons set to the current publishing state.
    refreshPublishing();
}

void NetworksSettingsSection::layTiles(int columns)
{
    // Does nothing when the column count is unchanged, so resizes within one band cause no
    // re-layout.
    if (columns == m_tileColumns)
        return;
    m_tileColumns = columns;
    for (PlatformConnectTile *tile : std::as_const(m_tiles))
        m_tileGrid->removeWidget(tile);
    // Stretch is cleared on every old column before it is set on the new ones, so going from four
    // columns to two leaves no stretched empty columns.
    for (int c = 0; c < m_tileGrid->columnCount(); ++c)
        m_tileGrid->setColumnStretch(c, 0);
    // Row-major placement: with two columns the third tile (index 2) goes to row 1, column 0.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tileGrid->addWidget(m_tiles[i], i / columns, i % columns);
    for (int c = 0; c < columns; ++c)
        m_tileGrid->setColumnStretch(c, 1);
}

void NetworksSettingsSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layTiles(NetworksSettingsRules::tileColumns(width()));
}

void NetworksSettingsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The scroll bar is wired once; later shows return here without doing anything more.
    if (m_bar)
        return;
    QAbstractScrollArea *area = nullptr;
    // Walks up the parents to the nearest scroll area, whose vertical bar then drives the lazy
    // building.
    for (QWidget *up = parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(up);
    if (!area) {
        // Nothing scrolls this section: every card shows at once.
        buildCards(int(m_projects.size()));
        return;
    }
    m_bar = area->verticalScrollBar();
    connect(m_bar, &QScrollBar::valueChanged, this, &NetworksSettingsSection::buildNearTheEnd);
    // Range changes count too: new cards lengthen the page, and if the end is still near, another
    // step is built.
    connect(m_bar, &QScrollBar::rangeChanged, this, &NetworksSettingsSection::buildNearTheEnd);
    buildNearTheEnd();
}

void NetworksSettingsSection::buildNearTheEnd()
{
    // Less than a screen left below what shows: the next cards, whose height lengthens the page once laid out (a
    // change of range that comes back here while the end is still near). A focus moved by the keyboard scrolls too.
    if (!m_bar || !isVisible() || m_cardList.size() >= m_projects.size())
        return;
    // Near the end means at most one page step, and at least 1 px, left to scroll: with maximum
    // 900, value 500 and page step 400, 400 ≤ 400, so the next step is built.
    if (m_bar->maximum() - m_bar->value() <= std::max(m_bar->pageStep(), 1))
        buildCards(buildStep);
}

NetworksSettingsSection::Card NetworksSettingsSection::makeCard(Project &project)
{
    Card card;
    card.name = project.name();
    card.project = project.persistentModelID();
    // The card is parented to the section, and the next refresh removes it from the layout and
    // deletes it.
    auto *frame = new CardFrame(16, false, this);
    card.widget = frame;
    QVBoxLayout *column = frame->contentLayout();
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new ProjectBadge(m_services.context, project, 28, 8, frame), 0, Qt::AlignVCenter);
    header->addWidget(SettingsKit::label(project.name(), 14, QFont::DemiBold, ColorToken::ink, frame));
    header->addStretch(1);
    // The count shown covers all of the project's accounts in row order, not the deduplicated tile
    // list.
    const QList<SocialAccount *> rows = NetworksSettingsRules::rowsOf(project);
    card.count = SettingsKit::label(NetworksSettingsRules::accountCountText(rows.size()), 11, QFont::DemiBold,
                                    ColorToken::inkMuted, frame);
    card.count->setFont(Theme::font(FontToken::appKicker));
    header->addWidget(card.count);
    card.link = new LinkNetworkButton(m_services, card.project, false, frame);
    // The link button follows the gate stored by the refresh in progress.
    card.link->setEnabled(NetworksSettingsRules::linkButtonsEnabled(m_current));
    header->addWidget(card.link);
    column->addLayout(header);

    // A project without accounts gets a one-line note instead of a list, and its card has no row
    // names or disconnect buttons.
    if (rows.isEmpty()) {
        column->addWidget(
            SettingsKit::label(NetworksSettingsRules::noAccountText, 12, QFont::Normal, ColorToken::inkMuted, frame));
        return card;
    }
    auto *list = new Divided(frame);
    for (SocialAccount *account : rows)
        list->addView(makeRow(*account, card));
    column->addWidget(list);
    return card;
}

QWidget *NetworksSettingsSection::makeRow(SocialAccount &account, Card &card)
{
    auto *row = new QWidget(card.widget);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    const SocialPlatform platform = account.platform();
    auto *avatar = new AvatarView(28, symbolName(platform),
                                  NetworksSettingsRules::readableTint(Color::fromHex(colorHex(platform))), 18, row);
    avatar->setAddress(account.avatarURL(), m_services.network);
    layout->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(SettingsKit::label(account.displayName(), 13, QFont::Medium, ColorToken::ink, row));
    texts->addWidget(SettingsKit::label(displayName(platform), 11, QFont::Normal, ColorToken::inkMuted, row));
    layout->addLayout(texts, 1);
    layout->addWidget(new Pill(u"Connecté"_s, themeColor(ColorToken::success), row));
    auto *disconnect = new ThemedButton(u"Déconnecter"_s, ButtonKind::ghost, false, row);
    // Identifiers are captured instead of the account pointer, so the handler can check afterwards
    // whether the account still exists.
    const PersistentIdentifier id = account.persistentModelID();
    const PersistentIdentifier project = card.project;
    connect(disconnect, &QAbstractButton::clicked, this, [this, row, disconnect, id, project]() {
        // One press unlinks once: the button stays off until the list is drawn again.
        disconnect->setEnabled(false);
        // Once unlinked, the row fades out where it was while the list is drawn again without it.
        const QPixmap picture = row->isVisible() ? row->grab() : QPixmap();
        // The position is mapped into section coordinates so the picture fades where the row
        // stood.
        const QRect place(row->mapTo(this, QPoint(0, 0)), row->size());
        unlink(id, project);
        // Fades only when the account is really gone; a failed unlink leaves the row in place with
        // no fade.
        if (!picture.isNull() && !m_services.context.model<SocialAccount>(id))
            leaveAsPicture(picture, place, this, MotionStart{0, 0, 0.95}, Spring::app);
    });
    layout->addWidget(disconnect);
    // Names and buttons are recorded in row order for the lookups by project name.
    card.rowNames.append(account.displayName());
    card.disconnects.append(disconnect);
    return row;
}

void NetworksSettingsSection::unlink(const PersistentIdentifier &accountID, const PersistentIdentifier &projectID)
{
    // Refreshes only when the unlink succeeded; on failure the helper reports into m_error and the
    // cards are kept.
    if (unlinkAccountShowingErrors(m_services, accountID, projectID, m_error))
        refresh();
}

void NetworksSettingsSection::refreshPublishing()
{
    for (const Card &card : std::as_const(m_cardList)) {
        // With no publishing service no project counts as publishing, so every disconnect button
        // is enabled.
        const bool publishing = m_services.publishing && m_services.publishing->isProjectPublishing(card.project);
        for (ThemedButton *button : card.disconnects) {
            button->setEnabled(!publishing);
            button->setToolTip(publishing
                                   ? u"Une publication de ce projet est en cours : réessaie quand elle sera terminée."_s
                                   : QString());
        }
    }
}

const NetworksSettingsSection::Card *NetworksSettingsSection::cardNamed(const QString &name) const
{
    // Returns the first built card with that name, so a card not built yet gives null and
    // duplicate names give the earliest card.
    for (const Card &card : m_cardList) {
        if (card.name == name)
            return &card;
    }
    return nullptr;
}

QStringList NetworksSettingsSection::cardTitles() const
{
    // Titles of all projects from the last refresh, including those whose cards are not built yet.
    return m_projectNames;
}

QStringList NetworksSettingsSection::rowNames(const QString &projectName) const
{
    const Card *card = cardNamed(projectName);
    return card ? card->rowNames : QStringList();
}

QList<ThemedButton *> NetworksSettingsSection::disconnectButtons(const QString &projectName) const
{
    const Card *card = cardNamed(projectName);
    return card ? card->disconnects : QList<ThemedButton *>();
}

LinkNetworkButton *NetworksSettingsSection::linkButton(const QString &projectName) const
{
    const Card *card = cardNamed(projectName);
    return card ? card->link : nullptr;
}

QString NetworksSettingsSection::countText(const QString &projectName) const
{
    const Card *card = cardNamed(projectName);
    // Placeholder cards have no count label and give an empty string.
    return card && card->count ? card->count->text() : QString();
}

} // namespace vesko
