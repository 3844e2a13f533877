#pragma once
// A pacing sleeper that a test steps by hand: every wait stays suspended until release(), so a test can look at
// the timeline between the request's waits. Non-capturing coroutine entry point: the frame holds the pointer.
#include "assistant/AssistantEnvironment.h"

#include <QCoroSignal>
#include <QList>
#include <QObject>
#include <QPointer>

namespace vesko::test {

class ManualSleeper : public QObject {
    Q_OBJECT
public:
    AssistantEnvironment::Sleeper sleeper()
    {
        return [this](std::chrono::milliseconds wait) { return waitFor(QPointer<ManualSleeper>(this), wait); };
    }
    // The durations asked for so far, in order.
    QList<std::chrono::milliseconds> asked;
    int pending = 0;
    // Ends every wait in progress.
    void release() { Q_EMIT released(); }

Q_SIGNALS:
    void released();

private:
    static QCoro::Task<> waitFor(QPointer<ManualSleeper> self, std::chrono::milliseconds wait)
    {
        if (!self)
            co_return;
        self->asked << wait;
        ++self->pending;
        co_await qCoro(self.data(), &ManualSleeper::released);
        if (self)
            --self->pending;
    }
};

} // namespace vesko::test
