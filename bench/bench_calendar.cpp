// Laying out and painting the calendar's month and week views on a store of 10,000 posts (200 in each month shown),
// against a plain fetch of the shown month's posts in the same run; and the same month switch on a store of 1,000
// posts with the same 200 posts per shown month, to show that switching does not grow with the store.
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/calendar/CalendarView.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

const QTimeZone paris("Europe/Paris");

// A store whose posts fill `months` months from January 2025 with 200 posts each (so March and April 2027 hold
// 200 each when the range reaches them; the range is centred on them).
struct World {
    std::unique_ptr<ModelContext> context;
    QTemporaryDir dir;
    QSettings backing{dir.filePath(u"s.ini"_s), QSettings::IniFormat};
    Settings settings{backing};
    std::unique_ptr<CalendarView> view;
    QImage canvas{1280, 860, QImage::Format_ARGB32_Premultiplied};

    explicit World(int months)
    {
        context = ModelContext::openInMemory(veskoSchema());
        context->setAutosaveEnabled(false);
        QList<Project *> projects;
        for (int p = 0; p < 20; ++p)
            projects.append(context->insert(std::make_unique<Project>(u"Marque %1"_s.arg(p), QString(), u"✨"_s,
                                                                      p % 2 ? u"E8833A"_s : u"5B5CF6"_s)));
        const QDate first = QDate(2027, 3, 1).addMonths(-(months / 2) + 1);
        int index = 0;
        for (int m = 0; m < months; ++m) {
            const QDate month = first.addMonths(m);
            for (int i = 0; i < 200; ++i, ++index) {
                const QDateTime date(month.addDays(i % month.daysInMonth()), QTime(8 + i % 12, (i * 7) % 60), paris);
                auto *post = context->insert(std::make_unique<Post>(
                    u"Publication %1"_s.arg(index), u"Un texte de publication."_s, date, PostStatus(index % 6)));
                post->setProject(projects[index % projects.size()]);
                QList<PostVariant *> variants;
                for (SocialPlatform platform : SocialPlatforms::selectable())
                    variants.append(context->insert(std::make_unique<PostVariant>(platform, u"Texte"_s, i % 2 == 0)));
                post->setVariants(variants);
            }
        }
        context->save();
        context->processPendingChanges();
        settings.setValue(calendarModeKey, u"month"_s);
        CalendarEnvironment environment;
        environment.clock = [] { return QDateTime(QDate(2027, 3, 17), QTime(14, 37), paris); };
        environment.calendar = CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s);
        view = std::make_unique<CalendarView>(*context, settings, environment);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(canvas.size());
        view->show();
        QApplication::processEvents();
    }

    // Switches to the other of two periods, then lays out and paints the whole page.
    void switchAndPaint(int step)
    {
        view->setAnchor(step % 2 ? QDateTime(QDate(2027, 4, 14), QTime(12, 0), paris)
                                 : QDateTime(QDate(2027, 3, 17), QTime(12, 0), paris));
        QPainter painter(&canvas);
        view->render(&painter);
    }
};

World *g_large = nullptr;
World *g_small = nullptr;

void BM_PlainFetchOfTheShownMonth(benchmark::State &state)
{
    const QDateTime start(QDate(2027, 3, 1), QTime(0, 0), paris);
    const QDateTime end(QDate(2027, 4, 1), QTime(0, 0), paris);
    for (auto _ : state) {
        const QList<Post *> posts = g_large->context->fetch<Post>(
            [&](const Post &p) {
                return !p.isProposal() && p.scheduledAt() && *p.scheduledAt() >= start && *p.scheduledAt() < end;
            },
            [](const Post &a, const Post &b) { return *a.scheduledAt() < *b.scheduledAt(); });
        benchmark::DoNotOptimize(posts.size());
    }
}

void BM_MonthSwitchLayoutAndPaint(benchmark::State &state)
{
    World *world = state.range(0) ? g_large : g_small;
    world->view->selectMode(CalendarMode::month);
    int step = 0;
    for (auto _ : state)
        world->switchAndPaint(++step);
    state.counters["posts"] = double(world->context->fetchCount<Post>());
}

void BM_WeekSwitchLayoutAndPaint(benchmark::State &state)
{
    World *world = state.range(0) ? g_large : g_small;
    world->view->selectMode(CalendarMode::week);
    int step = 0;
    for (auto _ : state)
        world->switchAndPaint(++step);
    state.counters["posts"] = double(world->context->fetchCount<Post>());
}

BENCHMARK(BM_PlainFetchOfTheShownMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthSwitchLayoutAndPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekSwitchLayoutAndPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Keeps each result's time per iteration so the ratios can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::instance().applyTo(app);
    World large(50); // 10,000 posts
    World small(5);  // 1,000 posts
    g_large = &large;
    g_small = &small;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double plain = reporter.times["BM_PlainFetchOfTheShownMonth"];
    auto ratio = [&](const char *name, double base) {
        const double t = reporter.times[name];
        return base > 0 ? t / base : 0.0;
    };
    std::printf("month switch, layout and paint (10,000 posts) / plain fetch of the month: %.2f\n",
                ratio("BM_MonthSwitchLayoutAndPaint/1", plain));
    std::printf("week switch, layout and paint (10,000 posts) / plain fetch of the month: %.2f\n",
                ratio("BM_WeekSwitchLayoutAndPaint/1", plain));
    std::printf("month switch, 10,000 posts / 1,000 posts: %.2f\n",
                ratio("BM_MonthSwitchLayoutAndPaint/1", reporter.times["BM_MonthSwitchLayoutAndPaint/0"]));
    std::printf("week switch, 10,000 posts / 1,000 posts: %.2f\n",
                ratio("BM_WeekSwitchLayoutAndPaint/1", reporter.times["BM_WeekSwitchLayoutAndPaint/0"]));
    return 0;
}
