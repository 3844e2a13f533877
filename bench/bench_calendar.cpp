// Switching the calendar's month and week views between two periods, then laying out and painting the page, on a
// store of 10,000 posts (200 in each month shown) against the same switch between the same periods left empty, in
// the same run: the ratio is what the posts cost. The same switch on a store of 1,000 posts with the same 200 posts
// per shown month shows that switching does not grow with the store; a plain fetch of the shown month is printed
// for scale.
#include "BenchSupport.h"
#include "model/BrandKit.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/calendar/CalendarView.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

const QTimeZone paris("Europe/Paris");

// A 512 × 512 PNG that does not compress to nothing, different for each brand.
QByteArray logoBytes(int seed)
{
    QImage image(512, 512, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + seed * 31) & 0xFF, (y * 5 + x * y) & 0xFF, (seed * 53 + y) & 0xFF));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A store whose posts fill `months` months with 200 posts each, centred on March and April 2027 (which hold 200
// each when there are posts at all); with no months, the same projects and no posts.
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
        for (int p = 0; p < 20; ++p) {
            projects.append(context->insert(std::make_unique<Project>(u"Marque %1"_s.arg(p), QString(), u"✨"_s,
                                                                      p % 2 ? u"E8833A"_s : u"5B5CF6"_s)));
            // One brand in four has a logo, as brands usually do once set up.
            if (p % 4 == 0) {
                auto *kit = context->insert(BrandKit::makeDefault(u"5B5CF6"_s));
                projects.last()->setBrandKit(kit);
                kit->setLogoData(logoBytes(p));
            }
        }
        const QDate first = QDate(2027, 3, 1).addMonths(-(months / 2) + 1);
        int index = 0;
        for (int m = 0; m < months; ++m) {
            const QDate month = first.addMonths(m);
            for (int i = 0; i < bench::sized(200, 8); ++i, ++index) {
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
World *g_empty = nullptr;

World *worldWithPosts(int64_t posts)
{
    return posts == 10000 ? g_large : posts == 1000 ? g_small : g_empty;
}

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
    World *world = worldWithPosts(state.range(0));
    world->view->selectMode(CalendarMode::month);
    int step = 0;
    for (auto _ : state)
        world->switchAndPaint(++step);
    state.counters["posts"] = double(world->context->fetchCount<Post>());
}

void BM_WeekSwitchLayoutAndPaint(benchmark::State &state)
{
    World *world = worldWithPosts(state.range(0));
    world->view->selectMode(CalendarMode::week);
    int step = 0;
    for (auto _ : state)
        world->switchAndPaint(++step);
    state.counters["posts"] = double(world->context->fetchCount<Post>());
}

BENCHMARK(BM_PlainFetchOfTheShownMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthSwitchLayoutAndPaint)->Arg(10000)->Arg(1000)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekSwitchLayoutAndPaint)->Arg(10000)->Arg(1000)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::instance().applyTo(app);
    World large(50); // 10,000 posts
    World small(5);  // 1,000 posts
    World empty(0);  // the shown periods without posts
    g_large = &large;
    g_small = &small;
    g_empty = &empty;
    // A switch takes a few milliseconds and the raster engine wakes a thread pool for large fills, so the load of
    // the moment weighs on each row: rows take turns, repetition by repetition, unless asked otherwise.
    std::vector<char *> arguments(argv, argv + argc);
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(arguments.begin(), arguments.end(), [](const char *argument) {
            return std::string_view(argument).starts_with("--benchmark_enable_random_interleaving");
        }))
        arguments.insert(arguments.begin() + 1, interleaving.data());
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios in this run (aim: the posts at most double the switch, whatever the store's size):\n");
    for (const char *view : {"BM_MonthSwitchLayoutAndPaint", "BM_WeekSwitchLayoutAndPaint"}) {
        const std::string name = view;
        reporter.printRatio(name + "/10000", name + "/0");
        reporter.printRatio(name + "/10000", name + "/1000");
    }
    reporter.printRatio("BM_MonthSwitchLayoutAndPaint/10000", "BM_PlainFetchOfTheShownMonth");
    benchmark::Shutdown();
    return 0;
}
