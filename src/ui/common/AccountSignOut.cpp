#include "ui/common/AccountSignOut.h"

#include "backend/AccountStore.h"
#include "backend/SupabaseClient.h"
#include "model/Post.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "publishing/PublishingCollaborators.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QCoro::Task<int> withdrawCounting(CloudPublishing &cloud, ModelContext &store)
{
    try {
        co_return co_await cloud.withdrawMirrored(store);
    } catch (const std::exception &) {
        // How many stayed is unknown: at least one, so the user is told the cloud may still publish.
        co_return 1;
    }
}

// Signed out, each post the backend may still publish says so on its sheet, and that nothing can ask the backend
// again until the user signs in.
void sayWhatTheBackendMayPublish(ModelContext &store, const CloudPublishing &cloud)
{
    const QList<Post *> left = store.fetch<Post>([&cloud](const Post &post) {
        return (post.status() == PostStatus::scheduled || post.status() == PostStatus::publishing)
               && cloud.isLeftToBackend(post);
    });
    bool changed = false;
    for (Post *post : left) {
        const QString text = cloud.leftToBackendText(*post);
        if (post->lastError() != text) {
            post->setLastError(text);
            changed = true;
        }
    }
    if (!changed)
        return;
    try {
        store.save();
    } catch (const Error &) {
        // The automatic save tries again.
    }
}

QString withUnconfirmedTitles(QString text, const QStringList &titles)
{
    if (!titles.isEmpty())
        text += u" Concernées : %1."_s.arg(titles.join(u", "_s));
    return text;
}

} // namespace

QCoro::Task<int> signOutWithdrawingMirrored(AccountStore &account, ModelContext &store, CloudPublishing *cloud,
                                            std::chrono::milliseconds confirmFor)
{
    int failures = 0;
    QPointer<CloudPublishing> guarded = cloud;
    if (guarded) {
        // Whatever the network does, the withdrawals end at the bound: a request still out is given up there.
        std::optional<SupabaseClient::RequestBound> bound;
        if (SupabaseClient *client = account.supabase())
            bound.emplace(*client, confirmFor + kSignOutAnswerRoom);
        QElapsedTimer clock;
        clock.start();
        failures = co_await withdrawCounting(*guarded, store);
        // An answer lost or a state pull refused: asked again while the session can still do it, a moment apart.
        std::chrono::milliseconds pause{250};
        while (failures > 0 && guarded && !(bound && bound->isReached())
               && clock.elapsed() + pause.count() < confirmFor.count()) {
            co_await QCoro::sleepFor(pause);
            if (!guarded)
                break;
            failures = co_await withdrawCounting(*guarded, store);
            pause = std::min(pause * 2, std::chrono::milliseconds(1000));
        }
    }
    co_await account.signOut();
    if (guarded)
        sayWhatTheBackendMayPublish(store, *guarded);
    co_return failures;
}

QCoro::Task<int> withdrawMirroredWithinBound(AccountStore *account, ModelContext &store, CloudPublishing &cloud,
                                             std::chrono::milliseconds within)
{
    std::optional<SupabaseClient::RequestBound> bound;
    if (account && account->supabase())
        bound.emplace(*account->supabase(), within);
    co_return co_await withdrawCounting(cloud, store);
}

QString withdrawalFailureText(int failures, const QStringList &titles)
{
    if (failures <= 0)
        return {};
    return withUnconfirmedTitles(
        u"Le serveur VeskoDesk n'a pas confirmé le retrait de %1 publication(s) : il peut encore les publier, et "
        u"aucune ne partira de cet ordinateur tant qu'il ne l'aura pas confirmé."_s.arg(failures),
        titles);
}

QString signOutWithdrawalFailureText(int failures, const QStringList &titles)
{
    if (failures <= 0)
        return {};
    return withUnconfirmedTitles(
        u"Le serveur VeskoDesk n'a pas confirmé le retrait de %1 publication(s) : il peut encore les publier. Aucune "
        u"ne partira de cet ordinateur avant que tu te reconnectes : VeskoDesk lui redemandera alors leur retrait."_s
            .arg(failures),
        titles);
}

} // namespace vesko
