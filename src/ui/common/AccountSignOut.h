#pragma once
// Signing out without leaving the backend to publish: every post mirrored to the backend is taken back first, so
// the scheduler of this computer, which publishes them once nobody is signed in, never publishes a post twice.
// Shared by the guide's signed-in card and the account settings.
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

namespace vesko {

class AccountStore;
class CloudPublishing;
class ModelContext;

// How long a sign-out keeps asking the backend to confirm its withdrawals before the session ends: once signed out,
// nothing can ask it again until the user signs in. No new round begins after it.
inline constexpr std::chrono::milliseconds kSignOutConfirmationBound{5000};
// How long after that the requests of the last round may still wait for their answers. Then whatever is still on its
// way is given up (its posts stay held and unmarked, asked again at the next sign-in), and the account store's
// sign-out follows, itself bounded (SupabaseClient::signOutBound): about ten seconds in all, whatever the network.
inline constexpr std::chrono::milliseconds kSignOutAnswerRoom{2000};

// Awaits `cloud->withdrawMirrored(store)` (skipped when `cloud` is null, the cloud being off), asking again while
// some withdrawal is unconfirmed, within `confirmFor`; the backend's requests still on their way `kSignOutAnswerRoom`
// after it are given up. Then `account.signOut()`, after which each post the backend may still publish says so in
// its lastError (CloudPublishing::leftToBackendText). Answers how many posts the backend has not confirmed taken
// back; the sign-out happens in every case, and the account store keeps its own message about a session left in the
// keyring. `account` and `store` must outlive the task; `cloud` is held weakly.
QCoro::Task<int> signOutWithdrawingMirrored(AccountStore &account, ModelContext &store, CloudPublishing *cloud,
                                            std::chrono::milliseconds confirmFor = kSignOutConfirmationBound);

// Switching the cloud off: awaits `cloud.withdrawMirrored(store)` once, its requests still on their way `within` after
// it given up (their posts stay held and unmarked, and this computer asks again by itself); `within` is a sign-out's
// bound, lengthened by tests of a slow network. Answers how many posts the backend has not confirmed taken back.
// `account` may be null (no bound); `store` and `cloud` must outlive the task.
QCoro::Task<int> withdrawMirroredWithinBound(AccountStore *account, ModelContext &store, CloudPublishing &cloud,
                                             std::chrono::milliseconds within = kSignOutConfirmationBound
                                                                                + kSignOutAnswerRoom);

// The orange notice for `failures` posts whose withdrawal the backend did not confirm (it may still publish them;
// this computer sends none of them until it did), naming them when `titles` does; empty for none. Said after the
// cloud was switched off: this computer asks again by itself.
QString withdrawalFailureText(int failures, const QStringList &titles = {});
// The same after a sign-out: nothing can ask again until the user signs in.
QString signOutWithdrawalFailureText(int failures, const QStringList &titles = {});

} // namespace vesko
