/*
 * Connects a LinkedIn member to a project through ChoosingConnectSheet: startHandoff and
 * claimAndKeep run the server hand-off, and claimAndKeep or showHandoff keep its record in
 * m_handoff with a default author URN in m_author. fillChoices turns that record into one row for
 * the member's profile and one per organization, and keeps exactly one row ticked. currentPlan
 * turns the record and the ticked URN into the link plan. A hand-off must be kept first: until
 * then fillChoices adds nothing and currentPlan returns an empty plan.
 */
#include "ui/networks/LinkedInConnectSheet.h"

#include "model/Color.h"
#include "ui/networks/ConnectPieces.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// An author is its id behind one of these prefixes. defaultAuthor, the row keys and the click
// handler all build it the same way, so a stored author matches its row only while all three use
// these constants.
const QString kLinkedInPerson = u"urn:li:person:"_s;
const QString kLinkedInOrganization = u"urn:li:organization:"_s;

} // namespace

// The base gets one badge, LinkedIn's symbol and colour, plus the title, intro, button label, the
// heading over the choices and a fixed 540×520 size.
LinkedInConnectSheet::LinkedInConnectSheet(ConnectServices services,
                                           std::optional<PersistentIdentifier> preselectedProject,
                                           LinkedCallback onLinked, QWidget *parent)
    : ChoosingConnectSheet(std::move(services),
                           {{symbolName(SocialPlatform::linkedin), Color::fromHex(colorHex(SocialPlatform::linkedin))}},
                           u"LinkedIn"_s,
                           u"VeskoDesk te redirige vers LinkedIn pour autoriser la publication sur ton profil et, si "
                           u"ton app LinkedIn y a accès, sur tes Pages entreprise."_s,
                           u"Continuer avec LinkedIn"_s, u"Publier en tant que"_s, std::move(preselectedProject),
                           std::move(onLinked), QSize(540, 520), parent)
{
}

QString LinkedInConnectSheet::defaultAuthor(const LinkedInHandoff &handoff)
{
    // Example: organizations "123" then "456" give "urn:li:organization:123"; no organizations and
    // member id "abc" give "urn:li:person:abc".
    if (!handoff.organizations.isEmpty())
        return kLinkedInOrganization + handoff.organizations.first().id;
    return kLinkedInPerson + handoff.member.id;
}

HandoffStart LinkedInConnectSheet::startHandoff(SupabaseClient &client) const
{
    return LinkedInServerAuth::start(client);
}

QCoro::Task<> LinkedInConnectSheet::claimAndKeep(QUrl callback, QString state, SupabaseClient &client)
{
    // The sheet may be destroyed while the callback is handled. The guard lets the coroutine stop
    // without touching members after the wait.
    QPointer<LinkedInConnectSheet> self(this);
    LinkedInHandoff handoff = co_await LinkedInServerAuth::handleCallback(std::move(callback), std::move(state),
                                                                          client);
    if (!self)
        co_return;
    // The author is taken before the record is moved, because defaultAuthor reads the hand-off
    // that the next line empties.
    m_author = defaultAuthor(handoff);
    m_handoff = std::move(handoff);
}

void LinkedInConnectSheet::showHandoff(LinkedInHandoff handoff)
{
    m_author = defaultAuthor(handoff);
    m_handoff = std::move(handoff);
    presentChoices();
}

void LinkedInConnectSheet::fillChoices()
{
    // With no hand-off kept, the column stays without rows.
    if (!m_handoff)
        return;
    const QColor color = Color::fromHex(colorHex(SocialPlatform::linkedin));
    const QString symbol = symbolName(SocialPlatform::linkedin);
    // Each row is paired with its URN so one click handler can tick its own row and untick every
    // other.
    QList<std::pair<QString, ChoiceRow *>> rows;
    // The member's profile is always the first row. Organizations follow in the hand-off's order.
    rows.append({kLinkedInPerson + m_handoff->member.id,
                 addChoice(new ChoiceRow(m_handoff->member.name, u"Profil personnel"_s, m_handoff->member.pictureUrl,
                                         symbol, color, services().network, this))});
    for (const LinkedInOrganization &organization : m_handoff->organizations)
        rows.append({kLinkedInOrganization + organization.id,
                     addChoice(new ChoiceRow(organization.name, u"Page entreprise"_s, organization.logoUrl, symbol,
                                             color, services().network, this))});
    for (const auto &[urn, row] : rows) {
        // The initial tick follows m_author, so right after a hand-off the first organization is
        // ticked, or the profile when there are none.
        row->setChecked(m_author == urn);
        // The lambda copies the pair list and the URN. A click makes that URN the author and
        // re-ticks every row by hand, which gives radio behaviour among the rows. refreshState
        // then lets the base react to the new choice.
        connect(row, &QAbstractButton::clicked, this, [this, urn = urn, rows]() {
            m_author = urn;
            for (const auto &[otherURN, other] : rows)
                other->setChecked(otherURN == urn);
            refreshState();
        });
    }
    // The note goes at count() - 1, just before the column's last item, so that item stays at the
    // bottom.
    if (m_handoff->organizations.isEmpty())
        choiceColumn()->insertWidget(choiceColumn()->count() - 1,
                                     connectLabel(u"Aucune Page entreprise : la publication sur les Pages demande "
                                                  u"l'accès « Community Management » de LinkedIn."_s,
                                                  Theme::systemFont(11), true, this));
}

LinkPlan LinkedInConnectSheet::currentPlan() const
{
    // A plan needs both a kept hand-off and a chosen author. Otherwise it is empty.
    if (!m_handoff || !m_author)
        return {};
    return AccountLinking::linkedInPlan(*m_handoff, *m_author);
}

QString LinkedInConnectSheet::successTitle() const
{
    return u"Compte relié"_s;
}

QString LinkedInConnectSheet::successSentence(const QString &projectName) const
{
    return LinkedSuccess::sentenceFor(projectName);
}

} // namespace vesko
