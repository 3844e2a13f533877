// Unlinking an account the backend may hold: the removal of its connection (and of the sealed token the backend
// publishes with) is owed on disk until that user's backend confirms it, sent by a run of its own beside every run that
// reaches the backend (nothing waits for the backend's answer but the unlinking itself), and named at the quit while
// unconfirmed.
#include "publishing/cloud/CloudPublishingService.h"

#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "publishing/cloud/CloudPostFormat.h"

#include <QCoroSignal>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// DELETE "cloud-sync/connections". Confirmed by a 2xx answer, or a 404: the backend holds no such connection. Never
// throws; gives up at kTakeBackAnswerBound (unconfirmed).
QCoro::Task<bool> deleteCloudConnection(SupabaseClient &client, CloudConnectionRemoval removal)
{
    SupabaseClient::FunctionCall call;
    call.function = u"cloud-sync"_s;
    call.action = u"connections"_s;
    call.method = "DELETE";
    call.body = connectionRemovalBody(removal.platform, removal.externalID);
    call.timeout = kTakeBackAnswerBound;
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

void CloudPublishingService::sendOwedRemovalsBeside()
{
    QCoro::connect(sendOwedRemovals(), this, [] {});
}

QCoro::Task<> CloudPublishingService::sendOwedRemovals()
{
    QPointer<CloudPublishingService> self(this);
    if (m_removing) {
        // One run at a time: the one on its way takes in what became owed since it began.
        while (self && m_removing)
            co_await qCoro(this, &CloudPublishingService::removalsEnded);
        co_return;
    }
    m_removing = true;
    // One after the other, the user and the accounts linked here read again before each, so that a removal always
    // leaves with the session of the user whose backend it is owed to. One not confirmed (refused, or given up at its
    // bound) waits for the next run.
    QSet<QString> unconfirmed;
    const auto onBackend = [](const CloudConnectionRemoval &removal) {
        return removal.userID + u'|' + connectionKey(removal.platform, removal.externalID);
    };
    while (const std::optional<Backend> backend = signedInBackend()) {
        const QList<CloudConnectionRemoval> entries = m_removals.entries();
        for (const CloudConnectionRemoval &removal : entries) {
            if (removal.userID == backend->userID && isLinkedHere(removal))
                m_removals.forget(removal);
        }
        const QList<CloudConnectionRemoval> owed = owedRemovals(backend->userID);
        // A registration of the connection on its way is answered first: sent before it, the removal could reach the
        // backend first. Its end asks for the removal again.
        const auto next = std::find_if(owed.cbegin(), owed.cend(), [&](const CloudConnectionRemoval &removal) {
            return !unconfirmed.contains(onBackend(removal))
                   && !m_registering.contains(connectionKey(removal.platform, removal.externalID));
        });
        if (next == owed.cend())
            break;
        const CloudConnectionRemoval removal = *next;
        const bool confirmed = co_await deleteCloudConnection(*backend->client, removal);
        if (!self)
            co_return;
        if (confirmed)
            m_removals.forget(removal);
        else
            unconfirmed.insert(onBackend(removal));
    }
    m_removing = false;
    Q_EMIT removalsEnded();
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
