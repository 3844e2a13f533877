#include "ui/common/SharedSignOut.h"

#include "backend/AccountStore.h"
#include "backend/SupabaseClient.h"
#include "publishing/PublishingCollaborators.h"
#include "ui/common/AccountSignOut.h"

namespace vesko {

SharedSignOut::SharedSignOut(AccountStore &account, ModelContext &store, CloudPublishing *cloud,
                             std::chrono::milliseconds confirmFor, QObject *parent)
    : QObject(parent)
    , m_account(account)
    , m_store(store)
    , m_cloud(cloud)
    , m_confirmFor(confirmFor)
{
}

std::chrono::milliseconds SharedSignOut::defaultConfirmFor()
{
    return kSignOutConfirmationBound;
}

std::chrono::milliseconds SharedSignOut::bound() const
{
    return m_confirmFor + kSignOutAnswerRoom + SupabaseClient::signOutBound;
}

void SharedSignOut::start()
{
    if (std::exchange(m_running, true))
        return;
    Q_EMIT started();
    QCoro::connect(run(), this, [] {});
}

QCoro::Task<> SharedSignOut::run()
{
    QPointer<SharedSignOut> self(this);
    int failures = 0;
    bool cut = false;
    try {
        failures = co_await signOutWithdrawingMirrored(m_account, m_store, m_cloud.data(), m_confirmFor);
    } catch (...) {
        // How many stayed is unknown: at least one, so the user is told the backend may still publish.
        failures = 1;
        cut = true;
    }
    if (!self)
        co_return;
    // Whatever stopped the withdrawals, the session ends.
    if (cut)
        signOutHereNow();
    m_running = false;
    Q_EMIT finished(failures, m_cloud ? m_cloud->unconfirmedWithdrawals() : QStringList());
}

void SharedSignOut::signOutHereNow()
{
    // The account store forgets the session, and its back end the keyring's copy, before their first wait.
    if (m_account.session())
        QCoro::connect(m_account.signOut(), this, [] {});
}

} // namespace vesko
