/*
 * Connects Facebook Pages and their Instagram accounts through ChoosingConnectSheet. The
 * constructor adds a card of facts to the intro. claimAndKeep and showHandoff both go through
 * keep, which stores the hand-off and picks default ids into m_page and m_instagram. fillChoices
 * builds one card per Page whose rows are bound by addExclusiveChoice to one of those two fields.
 * m_exclusive pairs each row with the field it drives, so tickChosen can re-tick every row from
 * the current ids. currentPlan passes the hand-off and both ids to AccountLinking::metaPlan.
 * registrations lists the project's Facebook and Instagram records.
 */
#include "ui/networks/MetaConnectSheet.h"

#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"
#include "ui/networks/ConnectPieces.h"
#include "ui/theme/CardColumnLayout.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// These brand colours serve both the header badges and the rows of each platform, so the two stay
// alike.
const QColor kFacebookBlue = QColor(0x18, 0x77, 0xF2);
const QColor kInstagramPink = QColor(0xE1, 0x30, 0x6C);

} // namespace

MetaConnectSheet::MetaConnectSheet(ConnectServices services, std::optional<PersistentIdentifier> preselectedProject,
                                   LinkedCallback onLinked, QWidget *parent)
    : ChoosingConnectSheet(std::move(services),
                           {{u"f.circle.fill"_s, kFacebookBlue}, {u"camera.circle.fill"_s, kInstagramPink}},
                           u"Facebook et Instagram"_s,
                           u"VeskoDesk te redirige vers Facebook pour autoriser la publication sur tes Pages et tes "
                           u"comptes Instagram professionnels. Tu choisis ensuite lesquels relier à quel projet."_s,
                           u"Continuer avec Facebook"_s, u"Connecté en tant que "_s, std::move(preselectedProject),
                           std::move(onLinked), QSize(560, 560), parent)
{
    // The card's face, not its shadow's room, lines up with the text above it and the banners below.
    auto *facts = new QWidget(this);
    // The layout's margin is the card's shadow room and its spacing is 0.
    auto *column = new CardColumnLayout(CardFrame::shadowRoom(), 0, facts);
    auto *card = new CardFrame(16, false, facts);
    column->addWidget(card);
    card->contentLayout()->setSpacing(10);
    card->contentLayout()->addWidget(connectFactRow(
        u"lock.shield"_s, u"Les jetons d'accès restent dans le trousseau de clés de cet ordinateur."_s, card));
    card->contentLayout()->addWidget(
        connectFactRow(u"camera"_s, u"Instagram doit être un compte professionnel lié à une Page Facebook."_s, card));
    card->contentLayout()->addWidget(
        connectFactRow(u"checkmark.seal"_s, u"Tu peux déconnecter un compte à tout moment dans les réglages."_s, card));
    // Index 1 places the facts card right after the intro column's first item.
    introColumn()->insertWidget(1, facts);
}

HandoffStart MetaConnectSheet::startHandoff(SupabaseClient &client) const
{
    return MetaServerAuth::start(client);
}

QCoro::Task<> MetaConnectSheet::claimAndKeep(QUrl callback, QString state, SupabaseClient &client)
{
    // This guard lets the coroutine stop without touching a destroyed sheet after the wait.
    QPointer<MetaConnectSheet> self(this);
    MetaHandoff handoff = co_await MetaServerAuth::handleCallback(std::move(callback), std::move(state), client);
    if (!self)
        co_return;
    keep(std::move(handoff));
}

void MetaConnectSheet::keep(MetaHandoff handoff)
{
    // Both ids are cleared first, so no id from an earlier hand-off survives.
    m_page.reset();
    m_instagram.reset();
    // Example: Pages A (no Instagram), B (Instagram i1) and C (Instagram i2) give m_page = A and
    // m_instagram = i1. With no Pages, both stay empty.
    for (const MetaPage &page : handoff.pages) {
        if (!m_page)
            m_page = page.id;
        if (!m_instagram && page.instagram)
            m_instagram = page.instagram->id;
    }
    // The hand-off is moved only after the loop has read its Pages.
    m_handoff = std::move(handoff);
}

void MetaConnectSheet::showHandoff(MetaHandoff handoff)
{
    keep(std::move(handoff));
    presentChoices();
}

void MetaConnectSheet::addExclusiveChoice(ChoiceRow *row, QBoxLayout *group, const QString &id,
                                          std::optional<QString> &chosen)
{
    // The surrounding card frames the group, so the row draws no frame of its own.
    row->setFramed(false);
    addChoice(row, group);
    // The id rides on the row as a property, so tickChosen can compare it without a separate map.
    row->setProperty("choiceID", id);
    // The stored pointer targets m_page or m_instagram. These are members, so the pointer lives as
    // long as the sheet.
    m_exclusive.append({row, &chosen});
    // Ticking a row makes its id the chosen one. Unticking clears the choice only when this row
    // held it, so the field may end up empty, leaving that platform unchosen.
    connect(row, &QAbstractButton::toggled, this, [this, &chosen, id](bool on) {
        if (on)
            chosen = id;
        else if (chosen == id)
            chosen.reset();
        // tickChosen re-ticks every row from both ids, so ticking one row unticks the other row of
        // its platform. refreshState then lets the base react.
        tickChosen();
        refreshState();
    });
}

void MetaConnectSheet::tickChosen()
{
    for (const auto &[row, chosen] : std::as_const(m_exclusive)) {
        // Signals are blocked so that setChecked does not re-enter the toggled handler.
        const QSignalBlocker quiet(row);
        // An empty optional equals no id, so every row of that platform ends up unticked.
        row->setChecked(*chosen == row->property("choiceID").toString());
    }
}

void MetaConnectSheet::fillChoices()
{
    // Old pairs are dropped before the rows are rebuilt.
    m_exclusive.clear();
    // The heading shows the Facebook user's name, or just its prefix when there is no hand-off.
    choiceHeading()->setText(u"Connecté en tant que "_s + (m_handoff ? m_handoff->user.name : QString()));
    // Without Pages, only an orange banner is shown at the top, and no rows are made.
    if (!m_handoff || m_handoff->pages.isEmpty()) {
        choiceColumn()->insertWidget(
            0, new StatusBanner(u"Aucune Page trouvée. Vérifie que tu as bien sélectionné tes Pages dans la fenêtre "
                                u"Facebook."_s,
                                u"questionmark.circle"_s, StatusBanner::Tint::orange, this));
        return;
    }
    // The cards' faces, not their shadows' room, line up with the heading and stand 10 apart.
    auto *cards = new QWidget(this);
    // The layout's margin is the shadow room, and the cards stand 10 apart.
    auto *column = new CardColumnLayout(CardFrame::shadowRoom(), 10, cards);
    choiceColumn()->insertWidget(0, cards);
    for (const MetaPage &page : m_handoff->pages) {
        // One card per Page: its row, then its Instagram account under an inset rule.
        auto *group = new CardFrame(6, false, cards);
        group->contentLayout()->setSpacing(0);
        column->addWidget(group);
        auto *pageRow = new ChoiceRow(page.name, u"Page Facebook"_s, page.pictureURL, u"f.circle.fill"_s, kFacebookBlue,
                                      services().network, group);
        addExclusiveChoice(pageRow, group->contentLayout(), page.id, m_page);
        // A Page without an Instagram account gets only its own row and no rule.
        if (!page.instagram)
            continue;
        const MetaPage::Instagram &instagram = *page.instagram;
        group->contentLayout()->addWidget(new InsetRule(48, group));
        // The label is "@" plus the username, or "@" plus the account id when there is no
        // username.
        auto *instagramRow = new ChoiceRow(u"@"_s + instagram.username.value_or(instagram.id),
                                           u"Instagram professionnel"_s, instagram.profilePictureURL,
                                           u"camera.circle.fill"_s, kInstagramPink, services().network, group);
        addExclusiveChoice(instagramRow, group->contentLayout(), instagram.id, m_instagram);
    }
    // The first ticks come from the defaults that keep chose.
    tickChosen();
}

LinkPlan MetaConnectSheet::currentPlan() const
{
    if (!m_handoff)
        return {};
    // Either id may be empty here, when nothing of that platform is chosen or the hand-off has
    // none.
    return AccountLinking::metaPlan(*m_handoff, m_page, m_instagram);
}

// The given list is ignored; the result comes only from the sheet's project, and it is empty when
// there is no project.
QList<PersistentIdentifier> MetaConnectSheet::registrations(const QList<PersistentIdentifier> &) const
{
    // Every Facebook and Instagram account of the project, those kept from an earlier link included.
    QList<PersistentIdentifier> out;
    if (const Project *linked = project()) {
        for (const SocialAccount *account : linked->accounts()) {
            const SocialPlatform platform = account->platform();
            if (platform == SocialPlatform::facebook || platform == SocialPlatform::instagram)
                out.append(account->persistentModelID());
        }
    }
    return out;
}

QString MetaConnectSheet::successTitle() const
{
    return u"Comptes reliés"_s;
}

QString MetaConnectSheet::successSentence(const QString &projectName) const
{
    return u"Tes prochaines publications de "_s + projectName + u" partiront sur ces comptes."_s;
}

} // namespace vesko
