#pragma once
// What the interface may ask of the publishing engine about work in flight, without depending on it: whether a
// project has a post being published right now and whether a dispatch is running. The scheduler implements it; the main
// window refuses to delete a project with a post in flight, and quitting waits (bounded) for a running dispatch.
#include "model/store/PersistentIdentifier.h"

namespace vesko {

class PublishingActivity {
public:
    virtual ~PublishingActivity() = default;
    // True while a post of the project is being published.
    virtual bool isProjectPublishing(const PersistentIdentifier &projectID) const = 0;
    // True while a dispatch (automatic pass or "publish now") runs.
    virtual bool isDispatching() const = 0;
};

} // namespace vesko
