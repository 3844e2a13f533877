/*
 * Measures how long the main thread's event loop went without turning. A 1 ms precise timer treats
 * each gap between its timeouts as a possible stall and ends the process with a one-line report.
 * The shared Watch holds the clocks and results for both connected lambdas, and the scheduler's
 * first passEnded fixes the pass time once.
 */
#include "app/StartupStallWatch.h"

#include "publishing/PublishScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace vesko {

void reportLongestStallThenQuit(PublishScheduler *scheduler, std::chrono::milliseconds least)
{
    constexpr qint64 mostMs = 60'000;
    auto *tick = new QTimer(QCoreApplication::instance());
    tick->setTimerType(Qt::PreciseTimer);
    tick->setInterval(1);
    struct Watch {
        QElapsedTimer clock;
        QElapsedTimer lap;
        qint64 longestNs = 0;
        qint64 passEndedMs = -1;
    };
    auto watch = std::make_shared<Watch>();
    watch->clock.start();
    watch->lap.start();
    if (!scheduler)
        watch->passEndedMs = 0;
    else
        QObject::connect(scheduler, &PublishScheduler::passEnded, tick, [watch] {
            // Only the first pass counts; later passes leave the recorded time unchanged.
            if (watch->passEndedMs < 0)
                watch->passEndedMs = watch->clock.elapsed();
        });
    QObject::connect(tick, &QTimer::timeout, tick, [tick, watch, least] {
        // A lap is the time since the previous timeout: about 1 ms when the loop turns freely,
        // while a 250 ms lap means it was blocked for roughly that long.
        watch->longestNs = std::max(watch->longestNs, watch->lap.nsecsElapsed());
        watch->lap.restart();
        const qint64 ran = watch->clock.elapsed();
        // The timer keeps running until `least` has passed and the pass has ended, or until 60 s
        // have run, whichever comes first.
        if ((ran < least.count() || watch->passEndedMs < 0) && ran < mostMs)
            return;
        tick->stop();
        std::printf("longest-stall-ms %.1f first-pass-ms %lld\n", double(watch->longestNs) / 1e6,
                    static_cast<long long>(watch->passEndedMs));
        std::fflush(stdout);
        tick->deleteLater();
        QCoreApplication::quit();
    });
    tick->start();
}

} // namespace vesko
