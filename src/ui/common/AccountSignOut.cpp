#include "ui/common/AccountSignOut.h"

#include "backend/AccountStore.h"
#include "publishing/PublishingCollaborators.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace vesko {

QCoro::Task<int> signOutWithdrawingMirrored(AccountStore &account, ModelContext &store, CloudPublishing *cloud)
{
    int failures = 0;
    if (cloud) {
        try {
            failures = co_await cloud->withdrawMirrored(store);
        } catch (const std::exception &) {
            // How many stayed is unknown: at least one, so the user is told the cloud may still publish.
            failures = std::max(failures, 1);
        }
    }
    co_await account.signOut();
    co_return failures;
}

QString withdrawalFailureText(int failures, const QStringList &titles)
{
    if (failures <= 0)
        return {};
    QString text = u"Le serveur VeskoDesk n'a pas confirmé le retrait de %1 publication(s) : il peut encore les "
                   u"publier, et aucune ne partira de cet ordinateur tant qu'il ne l'aura pas confirmé."_s.arg(
                       failures);
    if (!titles.isEmpty())
        text += u" Concernées : %1."_s.arg(titles.join(u", "_s));
    return text;
}

} // namespace vesko
