// Unlinking an account the backend may hold: the removal of its connection (and of the sealed token the backend
// publishes with) is owed on disk until that user's backend confirms it, sent before anything else by every run that
// reaches the backend, and named at the quit while unconfirmed.
#include "publishing/cloud/CloudPublishingService.h"

#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "publishing/cloud/CloudPostFormat.h"

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// DELETE "cloud-sync/connections". Confirmed by a 2xx answer, or a 404: the backend holds no such connection. Never
// throws.
QCoro::Task<bool> deleteCloudConnection(SupabaseClient &client, CloudConnectionRemoval removal)
{
    SupabaseClient::FunctionCall call;
    call.function = u"cloud-sync"_s;
    call.action = u"connections"_s;
    call.method = "DELETE";
    call.body = connectionRemovalBody(removal.platform, removal.externalID);
    try {
        co_await client.functionRequest(std::move(call));
        co_return true;
    } catch (const SupabaseError &error) {
        co_return error.kind() == SupabaseError::Kind::api &&error.status() == 404;
    } catch (const std::exception &) {
        co_return false;
    }
}

} // namespace

QString CloudPublishingService::connectionKey(SocialPlatform platform, const QString &externalID)
{
    return rawValue(platform) + u'|' + externalID;
}

QCoro::Task<> CloudPublishingService::removeConnection(SocialPlatform platform, QString externalID, QString displayName)
{
    // Owed to each backend that may hold it: the signed-in user's (cloud on or off), and the one the mirror registered
    // its connections with.
    const std::optional<Backend> backend = signedInBackend();
    QStringList users;
    if (backend)
        users.append(backend->userID);
    const QString mirrorUser = m_settings.text(mirrorUserKey);
    if (!mirrorUser.isEmpty() && !users.contains(mirrorUser))
        users.append(mirrorUser);
    std::optional<CloudConnectionRemoval> unrecorded;
    for (const QString &userID : std::as_const(users)) {
        const CloudConnectionRemoval removal{userID, platform, externalID, displayName};
        try {
            m_removals.owe(removal);
        } catch (const StoreError &) {
            // Not on disk: the signed-in user's backend is asked once all the same.
            if (backend && userID == backend->userID)
                unrecorded = removal;
        }
    }
    if (unrecorded) {
        QPointer<CloudPublishingService> self(this);
        co_await deleteCloudConnection(*backend->client, *unrecorded);
        if (!self)
            co_return;
    }
    co_await sendOwedRemovals();
}

bool CloudPublishingService::isLinkedHere(const CloudConnectionRemoval &removal) const
{
    if (!m_context)
        return false;
    return m_context->fetchCount<SocialAccount>([&removal](const SocialAccount &account) {
        return account.platform() == removal.platform && account.externalID() == removal.externalID;
    }) > 0;
}

QList<CloudConnectionRemoval> CloudPublishingService::owedRemovals(const std::optional<QString> &userID) const
{
    QList<CloudConnectionRemoval> owed;
    for (const CloudConnectionRemoval &removal : m_removals.entries()) {
        // Linked here again: its registration replaces the token, and a removal would take the new one away.
        if ((!userID || removal.userID == *userID) && !isLinkedHere(removal))
            owed.append(removal);
    }
    return owed;
}

QCoro::Task<> CloudPublishingService::sendOwedRemovals()
{
    const std::optional<Backend> backend = signedInBackend();
    if (!backend)
        co_return;
    QPointer<CloudPublishingService> self(this);
    const QList<CloudConnectionRemoval> entries = m_removals.entries();
    for (const CloudConnectionRemoval &removal : entries) {
        if (removal.userID == backend->userID && isLinkedHere(removal))
            m_removals.forget(removal);
    }
    for (const CloudConnectionRemoval &removal : owedRemovals(backend->userID)) {
        const QString key = removal.userID + u'|' + connectionKey(removal.platform, removal.externalID);
        // Sent by another run, or a registration of it on its way: asked once that one is answered.
        if (m_removalsInFlight.contains(key)
            || m_registering.contains(connectionKey(removal.platform, removal.externalID)))
            continue;
        m_removalsInFlight.insert(key);
        const bool confirmed = co_await deleteCloudConnection(*backend->client, removal);
        if (!self)
            co_return;
        m_removalsInFlight.remove(key);
        if (confirmed)
            m_removals.forget(removal);
    }
}

QStringList CloudPublishingService::unconfirmedRemovals() const
{
    // Signed in or not, every backend that may still hold one of them publishes with it.
    QStringList accounts;
    for (const CloudConnectionRemoval &removal : owedRemovals(std::nullopt)) {
        const QString name = removal.displayName.trimmed();
        const QString account = name.isEmpty() ? displayName(removal.platform)
                                               : u"%1 « %2 »"_s.arg(displayName(removal.platform), name);
        if (!accounts.contains(account))
            accounts.append(account);
    }
    return accounts;
}

} // namespace vesko
