#pragma once
// A cloud publishing service for view tests: its withdrawal of mirrored posts waits until the test releases it
// (or answers at once), then reports a chosen number of failures, or throws.
#include "model/store/Error.h"
#include "publishing/PublishingCollaborators.h"

#include <coroutine>
#include <utility>

#include <stdexcept>

namespace vesko::test {

class FakeCloudPublishing : public CloudPublishing {
public:
    using CloudPublishing::CloudPublishing;

    bool isActive() const override { return true; }
    QCoro::Task<> syncAll(ModelContext &) override { co_return; }
    QCoro::Task<int> withdrawMirrored(ModelContext &) override
    {
        ++withdrawals;
        if (holds)
            co_await Gate{this};
        if (throws)
            throw std::runtime_error("withdrawal failed");
        if (!answers.isEmpty())
            co_return answers.takeFirst();
        co_return failures;
    }
    QCoro::Task<> removeConnection(SocialPlatform platform, QString externalID, QString) override
    {
        removedConnections.append({platform, externalID});
        co_return;
    }
    // Lets a held withdrawal go on, at once.
    void release()
    {
        if (std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
            waiting.resume();
    }

    bool holds = false;
    bool throws = false;
    int failures = 0;
    QList<int> answers; // the failures of the next withdrawals, before `failures`
    int withdrawals = 0;
    QList<std::pair<SocialPlatform, QString>> removedConnections;

private:
    struct Gate {
        FakeCloudPublishing *cloud;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { cloud->m_waiting = handle; }
        void await_resume() const noexcept {}
    };
    std::coroutine_handle<> m_waiting;
};

} // namespace vesko::test
