#pragma once
// The start-up task of a main window: records the launch, restores the account session, links the scheduler to
// the store and the account store, and starts the scheduler's loop unless it already runs. Runs again for every
// new main window; the loop stays single. Failures of the restore stay in the account store; nothing is thrown.
#include <QCoroTask>
#include <QUrl>

namespace vesko {

class AppContainer;

QCoro::Task<> runStartUp(AppContainer *container);
// Hands a "vesko:" link carrying a hand-off state to the hand-off waiting for it (dropped when none waits), and any
// other link to the account store, which takes only its own e-mail links.
QCoro::Task<> openURL(AppContainer *container, QUrl url);

} // namespace vesko
