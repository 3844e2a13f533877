#include "app/ShotSettle.h"

#include "ui/onboarding/GuideSteps.h"
#include "ui/onboarding/LocalModelCard.h"
#include "ui/onboarding/StepScaffold.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Spring.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace vesko {

namespace {

// A motion of an effect that ends (an entrance, a leaving picture, a bounce) is running; a pulse, which never
// ends, belongs to the picture.
bool hasPassingMotion(const QWidget &root)
{
    const QList<QVariantAnimation *> animations = root.findChildren<QVariantAnimation *>();
    return std::any_of(animations.cbegin(), animations.cend(), [](const QVariantAnimation *animation) {
        return qobject_cast<const MotionEffect *>(animation->parent())
               && animation->state() == QAbstractAnimation::Running && animation->loopCount() >= 0;
    });
}

} // namespace

bool settleForShot(QWidget &root, const std::function<bool()> &ready, std::chrono::milliseconds limit)
{
    // Quiet passes in a row before the view counts as at rest: a layout request, then the timer a view starts
    // once it is laid out, are each handled in a pass of their own.
    constexpr int kQuietPasses = 3;
    QElapsedTimer clock;
    clock.start();
    int quiet = 0;
    while (clock.elapsed() < limit.count()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents();
        const bool still = (!ready || ready()) && !hasRunningSprings(&root) && !hasPassingMotion(root);
        quiet = still ? quiet + 1 : 0;
        if (quiet >= kQuietPasses)
            return true;
    }
    std::fprintf(stderr, "the view did not come to rest in time\n");
    return false;
}

bool guideStepsHaveAppeared(const QWidget &root)
{
    const QList<StepScaffold *> steps = root.findChildren<StepScaffold *>();
    const QList<WelcomeStepView *> welcomes = root.findChildren<WelcomeStepView *>();
    // The welcome step brings its parts in on a clock of its own, after it is shown.
    return std::all_of(steps.cbegin(), steps.cend(), [](const StepScaffold *step) { return step->hasAppeared(); })
           && std::all_of(welcomes.cbegin(), welcomes.cend(),
                          [](const WelcomeStepView *welcome) { return welcome->phase() >= 3; });
}

bool localModelStatusRead(const QWidget &root)
{
    const QList<LocalModelCard *> cards = root.findChildren<LocalModelCard *>();
    return std::none_of(cards.cbegin(), cards.cend(), [](const LocalModelCard *card) { return card->isRefreshing(); });
}

} // namespace vesko
