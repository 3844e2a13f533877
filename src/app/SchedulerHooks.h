#pragma once
// What start-up needs of the publishing scheduler, which is plugged into the container when it is built: the
// links to the main store and the account store (set again at every start-up) and its single loop. Its publishing
// state is read through PublishingActivity.
#include "model/PublishingActivity.h"

namespace vesko {

class AccountStore;
class ModelContext;
class PublishScheduler;

class SchedulerHooks : public PublishingActivity {
public:
    // The store is held strongly by the scheduler (it lives as long as the container); the account store weakly.
    virtual void link(ModelContext &context, AccountStore &account) = 0;
    virtual bool hasLoop() const = 0;
    // Starts the loop; its first pass runs at once. Called only when hasLoop() is false.
    virtual void startLoop() = 0;
    // The application is ending: no publication starts from now on; one running goes on. A stand-in publishes
    // nothing and has nothing to stop.
    virtual void stopDispatching() {}
    // The real scheduler, for the views that publish through it; null for a stand-in.
    virtual PublishScheduler *publishScheduler() { return nullptr; }
};

} // namespace vesko
