/*
 * Connects an X account through DirectConnectSheet. It adds a pricing banner to the intro and
 * passes both the Supabase client and the secret store to XServerAuth when the hand-off starts and
 * when its callback is claimed. The claim's plan comes from AccountLinking::xPlan, with no success
 * notices.
 */
#include "ui/networks/XConnectSheet.h"

#include "publishing/platforms/XServerAuth.h"
#include "ui/theme/StatusBanner.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

XConnectSheet::XConnectSheet(ConnectServices services, std::optional<PersistentIdentifier> preselectedProject,
                             LinkedCallback onLinked, QWidget *parent)
    : DirectConnectSheet(std::move(services), SocialPlatform::x, u"X"_s,
                         u"VeskoDesk t'envoie sur X pour autoriser la publication. Le secret de l'app X reste sur le "
                         u"serveur VeskoDesk et ton jeton est chiffré."_s,
                         std::move(preselectedProject), std::move(onLinked), parent)
{
    // The banner goes at count() - 1, just before the intro column's last item, so that item stays
    // at the bottom.
    introColumn()->insertWidget(
        introColumn()->count() - 1,
        new StatusBanner(
            u"L'API X est payante à l'usage pour publier : vérifie ton offre dans le portail développeur X."_s,
            u"info.circle.fill"_s, ColorToken::inkMuted, this));
}

HandoffStart XConnectSheet::startHandoff(SupabaseClient &client) const
{
    return XServerAuth(client, services().secrets).start();
}

QCoro::Task<DirectConnectSheet::Claimed> XConnectSheet::claim(QUrl callback, QString state,
                                                              SupabaseClient &client) const
{
    // The auth object is built before the wait from the services' secret store and the given
    // client.
    SecretStore &secrets = services().secrets;
    const XServerAuth auth(client, secrets);
    const XServerAuth::Handoff handoff = co_await auth.handleCallback(std::move(callback), std::move(state));
    // X adds no success notices, so the list stays empty.
    co_return Claimed{AccountLinking::xPlan(handoff), {}};
}

} // namespace vesko
