#include "app/StartUp.h"

#include "ai/AIService.h"
#include "app/AppContainer.h"
#include "app/SchedulerHooks.h"
#include "backend/AccountStore.h"
#include "backend/UsageEvents.h"
#include "publishing/platforms/HandoffRegistry.h"

#include <QPointer>

namespace vesko {

QCoro::Task<> runStartUp(AppContainer *container)
{
    QPointer<AppContainer> guard(container);
    container->usage().trackLaunch();
    co_await container->account().restore();
    if (!guard)
        co_return;
    if (SchedulerHooks *scheduler = guard->scheduler()) {
        scheduler->link(guard->store(), guard->account());
        if (!scheduler->hasLoop())
            scheduler->startLoop();
    }
    // The local model's availability is read once here (at most 2 s, in the background); the settings page reads
    // it again when it opens.
    co_await guard->ai().refreshLocalModelStatus();
}

QCoro::Task<> openURL(AppContainer *container, QUrl url)
{
    // A hand-off's answer goes to the sheet waiting for its state, or nowhere; only links without a state are the
    // account's (e-mail confirmations), so a stray hand-off callback never reads as a refused e-mail link.
    if (HandoffRegistry::carriesState(url)) {
        container->handoffs().deliver(url);
        co_return;
    }
    co_await container->account().handleURL(std::move(url));
}

} // namespace vesko
