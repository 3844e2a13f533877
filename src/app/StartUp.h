#pragma once
// The start-up task of a main window: records the launch, restores the account session, links the scheduler to
// the store and the account store, and starts the scheduler's loop unless it already runs. Runs again for every
// new main window; the loop stays single. Failures of the restore stay in the account store; nothing is thrown.
#include <QCoroTask>
#include <QUrl>

namespace vesko {

class AppContainer;

QCoro::Task<> runStartUp(AppContainer *container);
// Hands a "vesko://auth-callback" link to the account store; any other URL is ignored there.
QCoro::Task<> openURL(AppContainer *container, QUrl url);

} // namespace vesko
