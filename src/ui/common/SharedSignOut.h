#pragma once
// The account's sign-out as one handle: the account settings and the guide's account step start it and show it,
// and the end of the application waits for it. A second start while one runs joins it; the sign-out belongs to the
// handle, not to the view that started it, so closing a window meanwhile cuts nothing. It takes the mirrored posts
// back from the backend first, within its bound, then signs out here whatever they gave
// (signOutWithdrawingMirrored). Main thread only.
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>

namespace vesko {

class AccountStore;
class CloudPublishing;
class ModelContext;

class SharedSignOut : public QObject {
    Q_OBJECT
public:
    // `account` and `store` must outlive the handle; `cloud` is held weakly, and null means the cloud is off (nothing
    // to take back). `confirmFor` is how long unconfirmed withdrawals are asked again (shortened by tests).
    SharedSignOut(AccountStore &account, ModelContext &store, CloudPublishing *cloud,
                  std::chrono::milliseconds confirmFor = defaultConfirmFor(), QObject *parent = nullptr);

    static std::chrono::milliseconds defaultConfirmFor();

    // Starts the sign-out, unless one runs already.
    void start();
    bool isRunning() const { return m_running; }
    // Whether the sign-out takes posts back from the backend before it ends the session.
    bool withdrawsFirst() const { return !m_cloud.isNull(); }
    // The longest a sign-out lasts from its start, whatever the network: its withdrawals, the answers still awaited
    // after them, and the backend told of the sign-out.
    std::chrono::milliseconds bound() const;
    // The session ends here at once, if the running sign-out has not ended it yet: for an application that cannot
    // wait for it any longer. The withdrawals still on their way are left as they are (asked again at the next
    // sign-in).
    void signOutHereNow();

Q_SIGNALS:
    void started();
    // The session has ended; `failures` posts the backend did not confirm taken back, named by `titles` (which
    // may name fewer when the backend's list could not be read).
    void finished(int failures, const QStringList &titles);

private:
    QCoro::Task<> run();

    AccountStore &m_account;
    ModelContext &m_store;
    QPointer<CloudPublishing> m_cloud;
    std::chrono::milliseconds m_confirmFor;
    bool m_running = false;
};

} // namespace vesko
