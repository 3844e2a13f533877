/*
 * Connects a TikTok account through DirectConnectSheet. The constructor adds a card of TikTok
 * facts to the intro. claim runs the callback through TikTokServerAuth, builds the plan with
 * AccountLinking::tiktokPlan, and adds a privacy notice when isAudited finds no public option.
 * needsCloudNotice asks the cloud to sync the new account and reports whether the record is still
 * unsynced. awaitsRegistration returning true tells the base to wait for that registration.
 */
#include "ui/networks/TikTokConnectSheet.h"

#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"
#include "publishing/PublishingCollaborators.h"
#include "ui/networks/ConnectPieces.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

TikTokConnectSheet::TikTokConnectSheet(ConnectServices services, std::optional<PersistentIdentifier> preselectedProject,
                                       LinkedCallback onLinked, QWidget *parent)
    : DirectConnectSheet(std::move(services), SocialPlatform::tiktok, u"TikTok"_s,
                         u"VeskoDesk t'envoie sur TikTok pour autoriser la publication de vidéos. Les publications "
                         u"TikTok partent depuis le cloud VeskoDesk, même ordinateur éteint."_s,
                         std::move(preselectedProject), std::move(onLinked), parent)
{
    // The card holds two facts: TikTok takes only videos, and videos stay private until the app is
    // audited.
    auto *card = new CardFrame(14, false, this);
    card->contentLayout()->setSpacing(8);
    card->contentLayout()->addWidget(connectFactRow(
        u"film.stack"_s, u"TikTok publie uniquement des vidéos : crée-les dans le Studio vidéo."_s, card));
    card->contentLayout()->addWidget(
        connectFactRow(u"lock"_s, u"Tant que l'app n'est pas auditée par TikTok, les vidéos sont privées."_s, card));
    // Under the intro text, above the sign-in notice.
    introColumn()->insertWidget(2, card);
}

bool TikTokConnectSheet::isAudited(const TikTokServerAuth::Handoff &handoff)
{
    // The app counts as audited only when the creator info and its privacy options are both
    // present and include PUBLIC_TO_EVERYONE. A missing piece counts as not audited.
    return handoff.creator && handoff.creator->privacyLevelOptions
           && handoff.creator->privacyLevelOptions->contains(u"PUBLIC_TO_EVERYONE"_s);
}

HandoffStart TikTokConnectSheet::startHandoff(SupabaseClient &client) const
{
    // A TikTokServerAuth is made for each call from the given client.
    return TikTokServerAuth(client).start();
}

QCoro::Task<DirectConnectSheet::Claimed> TikTokConnectSheet::claim(QUrl callback, QString state,
                                                                   SupabaseClient &client) const
{
    const TikTokServerAuth auth(client);
    const TikTokServerAuth::Handoff handoff = co_await auth.handleCallback(std::move(callback), std::move(state));
    // The plan comes straight from the hand-off, and the notice list starts empty.
    Claimed claimed{AccountLinking::tiktokPlan(handoff), {}};
    if (!isAudited(handoff))
        claimed.successNotices.append(u"Ton app TikTok n'est pas encore auditée : les vidéos seront publiées en privé "
                                      u"(visibles par toi seul) jusqu'à la validation par TikTok."_s);
    co_return claimed;
}

QCoro::Task<bool> TikTokConnectSheet::needsCloudNotice(PersistentIdentifier account) const
{
    // Only values copied before the wait are used after it: the sheet may be gone by then.
    QPointer<CloudPublishing> cloud = services().cloud;
    ModelContext &context = services().context;
    // With no cloud, or an inactive one, the notice is needed and no sync is tried.
    if (!cloud || !cloud->isActive())
        co_return true;
    // Sync failures are ignored. The answer comes from the record's sync date instead.
    try {
        co_await cloud->syncConnection(account);
    } catch (...) {
    }
    const SocialAccount *linked = context.model<SocialAccount>(account);
    // The notice is needed when the record is gone or has never been synced to the cloud.
    co_return !linked || !linked->cloudSyncedAt().has_value();
}

} // namespace vesko
