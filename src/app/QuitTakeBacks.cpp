/*
 * Gathers what the cloud service still lists as unconfirmed, may drive the pending take-backs
 * during the quit, and turns the result into the French text shown before the application closes.
 * takeBacksBeforeQuit uses unconfirmedNow twice: first to decide whether anything must be sent at
 * all, then for its answer, taken after polling until the take-back ends or the bound passes.
 * takeBacksUnconfirmedText consumes that answer.
 */
#include "app/QuitTakeBacks.h"

#include "model/store/ModelContext.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "ui/common/AccountSignOut.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace vesko {

QuitUnconfirmed unconfirmedNow(CloudPublishingService &cloud, ModelContext &store)
{
    // Titles and cloud IDs are appended in pairs, so the same index names the same post in both
    // lists.
    QuitUnconfirmed unconfirmed;
    for (const CloudPostName &post : cloud.unconfirmedTakeBackPosts(store)) {
        unconfirmed.posts.append(post.title);
        unconfirmed.postIDs.append(post.cloudID);
    }
    unconfirmed.accounts = cloud.unconfirmedRemovals();
    for (const CloudPostName &post : cloud.unconfirmedUntilSignIn(store)) {
        unconfirmed.signedOut.append(post.title);
        unconfirmed.signedOutIDs.append(post.cloudID);
    }
    // Here the count always equals the list's length.
    unconfirmed.signedOutCount = int(unconfirmed.signedOut.size());
    return unconfirmed;
}

QCoro::Task<QuitUnconfirmed> takeBacksBeforeQuit(CloudPublishingService &cloud, ModelContext &store,
                                                 std::chrono::milliseconds bound)
{
    // The QPointer notices the cloud service being destroyed during the waits below.
    QPointer<CloudPublishingService> guarded(&cloud);
    // When a take-back is already under way, nothing new is sent and the loop below only waits for
    // it.
    if (!cloud.isTakingBack()) {
        // With nothing unconfirmed, the answer is empty at once, without waiting.
        if (unconfirmedNow(cloud, store).isEmpty())
            co_return {};
        // The removals of unlinked accounts leave first, then the withdrawals.
        QCoro::connect(cloud.withdrawTakenBack(store), &cloud, [] {});
    }
    QElapsedTimer clock;
    clock.start();
    // Polls every 50 ms until the take-back ends or the bound passes; with a 3000 ms bound that is
    // at most about 60 sleeps.
    while (guarded && guarded->isTakingBack() && clock.elapsed() < bound.count())
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    // A cloud service destroyed while waiting yields an empty answer, so nothing is reported.
    if (!guarded)
        co_return {};
    co_return unconfirmedNow(cloud, store);
}

QString takeBacksUnconfirmedText(const QuitUnconfirmed &unconfirmed)
{
    const QStringList &posts = unconfirmed.posts;
    const QStringList &accounts = unconfirmed.accounts;
    QStringList paragraphs;
    if (!posts.isEmpty())
        paragraphs.append(u"Le serveur VeskoDesk n'a pas confirmé le retrait de ces publications, que tu as retirées : "
                          u"il peut encore les publier à leur date.\n\n%1"_s.arg(posts.join(u'\n')));
    if (!accounts.isEmpty())
        paragraphs.append(u"Le serveur VeskoDesk n'a pas confirmé la déconnexion de ces comptes : il peut encore "
                          u"publier avec eux.\n\n%1"_s.arg(accounts.join(u'\n')));
    // Said as the sign-out's own notice says it, after what the reopening below asks for; a post taken back is named
    // above only, another of the same title stays here.
    QStringList signedOut;
    // A signed-out title is dropped only when its cloud ID is also among the taken-back posts; a
    // title without an ID is always kept.
    for (qsizetype i = 0; i < unconfirmed.signedOut.size(); ++i) {
        if (i >= unconfirmed.signedOutIDs.size() || !unconfirmed.postIDs.contains(unconfirmed.signedOutIDs[i]))
            signedOut.append(unconfirmed.signedOut[i]);
    }
    // The count shrinks by as many as were dropped: 5 posts with 3 titles, one of them dropped,
    // gives 4.
    const int signedOutCount = unconfirmed.signedOutCount - int(unconfirmed.signedOut.size() - signedOut.size());
    const QString afterSignOut = signOutWithdrawalFailureText(signedOutCount, signedOut);
    // With neither posts nor accounts, only the sign-out text remains, which may be empty.
    if (paragraphs.isEmpty())
        return afterSignOut;
    QString reopen;
    // The reopening sentence depends on which lists are non-empty; at least one is, since
    // paragraphs is not empty.
    if (accounts.isEmpty())
        reopen = u"Rouvre VeskoDesk, connecté à ton compte, avant leur date : il demandera leur retrait dès son "
                 u"ouverture."_s;
    else if (posts.isEmpty())
        reopen = u"Rouvre VeskoDesk, connecté à ton compte : il demandera leur déconnexion dès son ouverture."_s;
    else
        reopen = u"Rouvre VeskoDesk, connecté à ton compte, avant la date de ces publications : il demandera leur "
                 u"retrait et la déconnexion de ces comptes dès son ouverture."_s;
    QString text = paragraphs.join(u"\n\n"_s) + u"\n\n"_s + reopen;
    if (!afterSignOut.isEmpty())
        text += u"\n\n"_s + afterSignOut;
    return text;
}

} // namespace vesko
