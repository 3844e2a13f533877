/*
 * Works on SocialAccount records in a ModelContext. An account's identity is its stored platform
 * text plus its external id: samePlatformIdentity compares them and dedupKey joins them.
 * linkableAccounts filters a list by that identity against a project's own records. linkAccount
 * copies a record into the project and keeps its token key. unlinkAccount deletes and saves first,
 * then decides from the records that remain whether the keyring item and the cloud connection may
 * go. The cloud removal runs as a detached coroutine through forgetConnection.
 */
#include "ui/networks/NetworkAccounts.h"

#include "model/Project.h"
#include "model/SecretStore.h"
#include "model/SocialAccount.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "publishing/PublishingCollaborators.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

bool samePlatformIdentity(const SocialAccount &a, const SocialAccount &b)
{
    // The stored raw platform is compared, not the enum, so two records match only when their
    // stored text matches.
    return a.platformRaw() == b.platformRaw() && a.externalID() == b.externalID();
}

// The cloud removal runs on its own; its failures stay in the service, as a removal nobody waits for.
QCoro::Task<> forgetConnection(QPointer<CloudPublishing> cloud, SocialPlatform platform, QString externalID,
                               QString displayName)
{
    // If the service is already gone when the coroutine starts, nothing is asked.
    if (!cloud)
        co_return;
    // Every exception is swallowed, so the detached task never lets one out.
    try {
        co_await cloud->removeConnection(platform, std::move(externalID), std::move(displayName));
    } catch (...) {
    }
}

} // namespace

void NetworkAccounts::forgetCloudConnection(CloudPublishing *cloud, SocialPlatform platform, QString externalID,
                                            QString displayName)
{
    // The task is started and not awaited. The service is wrapped in a QPointer so a destroyed
    // service is noticed.
    if (cloud)
        forgetConnection(QPointer<CloudPublishing>(cloud), platform, std::move(externalID), std::move(displayName));
}

QList<SocialAccount *> NetworkAccounts::allByConnectionDate(const ModelContext &context)
{
    // There is no filter, and records are sorted ascending by connectedAt.
    return context.fetch<SocialAccount>(
        {}, [](const SocialAccount &a, const SocialAccount &b) { return a.connectedAt() < b.connectedAt(); });
}

QString NetworkAccounts::dedupKey(const SocialAccount &account)
{
    // Example: platform "x" and external id "42" give "x|42".
    return account.platformRaw() + u'|' + account.externalID();
}

QList<SocialAccount *> NetworkAccounts::linkableAccounts(const QList<SocialAccount *> &accounts, const Project &project)
{
    const QList<SocialAccount *> own = project.accounts();
    QSet<QString> taken;
    QList<SocialAccount *> out;
    for (SocialAccount *account : accounts) {
        if (account->project() == &project)
            continue;
        // This skips accounts whose identity the project already holds, even when the matching
        // record belongs to another project.
        const bool projectHasIt = std::any_of(own.begin(), own.end(), [account](const SocialAccount *mine) {
            return samePlatformIdentity(*mine, *account);
        });
        if (projectHasIt)
            continue;
        const QString key = dedupKey(*account);
        // The first record of each key wins. Example: A from project 1 and B from project 2, both
        // "x|42", give only A.
        if (taken.contains(key))
            continue;
        taken.insert(key);
        out.append(account);
    }
    return out;
}

QString NetworkAccounts::linkAccount(const SocialAccount &account, Project &project, ModelContext &context)
{
    const SocialPlatform platform = account.platform();
    // Every record of the project on this platform is deleted, so at most one per platform remains
    // after the insert.
    for (SocialAccount *existing : project.accounts()) {
        if (existing->platform() == platform)
            context.deleteObject(existing);
    }
    // The copy keeps the source's keychain token key, so both records name one keyring item.
    // unlinkAccount counts on that before it removes the item.
    auto copy = std::make_unique<SocialAccount>(platform, account.displayName(), account.externalID(),
                                                account.keychainTokenKey());
    copy->setAvatarURL(account.avatarURL());
    copy->setLinkedPageID(account.linkedPageID());
    SocialAccount *inserted = context.insert(std::move(copy));
    inserted->setProject(&project);
    try {
        context.save();
    } catch (const Error &e) {
        // On failure, the store's message is returned to the caller.
        return e.message();
    }
    return {};
}

NetworkAccounts::Unlinked NetworkAccounts::unlinkAccount(SocialAccount *account, ModelContext &context,
                                                         SecretStore &secrets, CloudPublishing *cloud)
{
    Unlinked outcome;
    // A null or already deleted account gives deleted = false and no errors.
    if (!account || account->isDeleted())
        return outcome;
    // These values are read before the deletion, so they are still at hand for the keyring and
    // cloud steps afterwards.
    const QString tokenKey = account->keychainTokenKey();
    const SocialPlatform platform = account->platform();
    const QString externalID = account->externalID();
    const QString displayName = account->displayName();
    bool twin = false;
    // Twins are counted before the deletion, across every record of the store except this one.
    for (const SocialAccount *other : context.fetch<SocialAccount>()) {
        if (other != account && samePlatformIdentity(*other, *account))
            twin = true;
    }

    context.deleteObject(account);
    outcome.deleted = true;
    try {
        context.save();
    } catch (const Error &e) {
        // The deletion waits for the automatic save; the token stays until then, so a record the file still
        // holds never loses the token it publishes with.
        outcome.errors.append(u"La déconnexion n'a pas pu être enregistrée : "_s + e.message());
        // Here deleted is true with one error, and neither the token nor the cloud connection has
        // been touched.
        return outcome;
    }

    // Records are fetched again after the save. If any of them still names the token key, such as
    // a copy made by linkAccount, the keyring item stays.
    const QList<SocialAccount *> remaining = context.fetch<SocialAccount>();
    const bool tokenShared = std::any_of(remaining.begin(), remaining.end(), [&tokenKey](const SocialAccount *a) {
        return a->keychainTokenKey() == tokenKey;
    });
    // An empty token key never reaches the secret store.
    if (!tokenShared && !tokenKey.isEmpty()) {
        const SecretRemoval removal = secrets.remove(tokenKey);
        if (!removal.succeeded())
            outcome.errors.append(u"Un jeton de connexion n'a pas pu être retiré du trousseau : "_s
                                  + removal.failureMessage());
    }
    // The cloud is asked to forget only when no other record shared this platform and external id
    // before the deletion.
    if (!twin)
        forgetCloudConnection(cloud, platform, externalID, displayName);
    return outcome;
}

} // namespace vesko
