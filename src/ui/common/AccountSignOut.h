#pragma once
// Signing out without leaving the backend to publish: every post mirrored to the backend is taken back first, so
// the scheduler of this computer, which publishes them once nobody is signed in, never publishes a post twice.
// Shared by the guide's signed-in card and the account settings.
#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace vesko {

class AccountStore;
class CloudPublishing;
class ModelContext;

// Awaits `cloud->withdrawMirrored(store)` (skipped when `cloud` is null, the cloud being off), then
// `account.signOut()`. Answers how many posts could not be taken back; the sign-out happens in every case, and the
// account store keeps its own message about a session left in the keyring. `account` and `store` must outlive the
// task; `cloud` is called before the first wait only.
QCoro::Task<int> signOutWithdrawingMirrored(AccountStore &account, ModelContext &store, CloudPublishing *cloud);

// The orange notice for `failures` posts whose withdrawal the backend did not confirm (it may still publish them;
// this computer sends none of them until it did), naming them when `titles` does; empty for none.
QString withdrawalFailureText(int failures, const QStringList &titles = {});

} // namespace vesko
