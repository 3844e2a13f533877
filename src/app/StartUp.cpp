#include "app/StartUp.h"

#include "app/AppContainer.h"
#include "app/SchedulerHooks.h"
#include "backend/AccountStore.h"
#include "backend/UsageEvents.h"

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
}

QCoro::Task<> openURL(AppContainer *container, QUrl url)
{
    co_await container->account().handleURL(std::move(url));
}

} // namespace vesko
