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

QString withdrawalFailureText(int failures)
{
    if (failures <= 0)
        return {};
    return u"%1 publication(s) n'ont pas pu être retirées du cloud."_s.arg(failures);
}

} // namespace vesko
