// The project page's "Publications" tab on a project of 10,000 posts: opening it to its first painted frame against
// a plain fetch and sort of the same posts in the same run; one post's status change reaching the painted list, on
// 1,000 and on 10,000 posts, and one post moved in time (a month later, then back), on 1,000, 10,000 and 50,000
// posts, to show that neither grows with the number of posts.
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/projects/ProjectPostsModel.h"
#include "ui/projects/ProjectPostsView.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

struct PostsWorld {
    std::unique_ptr<ModelContext> context;
    Project *project = nullptr;

    explicit PostsWorld(int posts)
    {
        context = ModelContext::openInMemory(veskoSchema());
        // With autosave off, the store writes only at the explicit save after all inserts.
        context->setAutosaveEnabled(false);
        project = context->insert(std::make_unique<Project>(u"Marque"_s, QString(), u"✨"_s, u"5B5CF6"_s));
        const QDateTime start(QDate(2026, 1, 1), QTime(9, 0));
        posts = sized(posts, posts / 100);
        for (int i = 0; i < posts; ++i) {
            // Dates out of order, one in ten undated.
            std::optional<QDateTime> date;
            if (i % 10)
                date = start.addSecs(qint64((i * 7919) % posts) * 3600);
            Post *post = context->insert(std::make_unique<Post>(u"Publication %1"_s.arg(i), u"Texte du post"_s, date,
                                                                i % 3 ? PostStatus::scheduled : PostStatus::draft));
            post->setProject(project);
            // Each post gets one enabled X variant.
            PostVariant *variant = context->insert(std::make_unique<PostVariant>(SocialPlatform::x, u"Texte"_s, true));
            variant->setPost(post);
        }
        context->save();
        // Handles the changes left by building before any view opens, so no benchmark pays for
        // them.
        context->processPendingChanges();
    }
};

void paintOnce(QWidget &widget)
{
    // One static canvas, the views' 1000×760 size, allocated once so paintOnce times only
    // rendering.
    static QImage canvas(1000, 760, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    widget.render(&painter);
}

// Built once per size, dropped at the end of main (before the schema's statics go).
std::map<int, std::unique_ptr<PostsWorld>> &worlds()
{
    // Keyed by post count, so benchmarks on the same size share one world.
    static std::map<int, std::unique_ptr<PostsWorld>> built;
    return built;
}

PostsWorld &world(int posts)
{
    // operator[] inserts an empty slot on first use; the world is built then, outside the timed
    // loop.
    auto &slot = worlds()[posts];
    if (!slot)
        slot = std::make_unique<PostsWorld>(posts);
    return *slot;
}

void BM_OpenPostsTab(benchmark::State &state)
{
    PostsWorld &w = world(10000);
    for (auto _ : state) {
        // View built and destroyed each iteration, so its whole opening is timed.
        ProjectPostsView view(ProjectPostsServices{*w.context}, w.project->persistentModelID());
        view.resize(1000, 760);
        paintOnce(view);
    }
}

void BM_FetchAndSortBaseline(benchmark::State &state)
{
    PostsWorld &w = world(10000);
    for (auto _ : state) {
        // The baseline: the same posts the model lists, fetched and sorted with no view.
        QList<Post *> posts = ProjectPostsModel::listed(*w.project);
        benchmark::DoNotOptimize(posts);
    }
}

void BM_StatusChange(benchmark::State &state)
{
    PostsWorld &w = world(int(state.range(0)));
    ProjectPostsView view(ProjectPostsServices{*w.context}, w.project->persistentModelID());
    view.resize(1000, 760);
    paintOnce(view);
    // The fourth post of the view's list; the list must hold at least four posts.
    Post *post = w.context->model<Post>(view.model()->posts()[3]);
    bool draft = false;
    for (auto _ : state) {
        // Alternating keeps every iteration a real change, never a write of the same status.
        draft = !draft;
        post->setStatus(draft ? PostStatus::draft : PostStatus::scheduled);
        // Delivers the change to the view's model inside the timed loop.
        w.context->processPendingChanges();
        // Argument 1 selects whether the repaint is timed; with 0 only the model update is
        // measured.
        if (state.range(1))
            paintOnce(view);
    }
}

void BM_Reschedule(benchmark::State &state)
{
    PostsWorld &w = world(int(state.range(0)));
    ProjectPostsView view(ProjectPostsServices{*w.context}, w.project->persistentModelID());
    view.resize(1000, 760);
    paintOnce(view);
    Post *post = w.context->model<Post>(view.model()->posts()[3]);
    // Taken once; iterations alternate between 30 days later and back, so the store returns to its
    // start every two rounds.
    const QDateTime base = *post->scheduledAt();
    bool later = false;
    for (auto _ : state) {
        later = !later;
        post->setScheduledAt(later ? base.addDays(30) : base);
        w.context->processPendingChanges();
        paintOnce(view);
    }
}

// Five repetitions, reporting only their mean, median and spread.
BENCHMARK(BM_OpenPostsTab)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FetchAndSortBaseline)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// Each pair is the post count and whether a repaint follows the change.
BENCHMARK(BM_StatusChange)
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Reschedule)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The first argument is the printed label; the next two are the rows compared.
    reporter.printRatio("posts tab opened and painted / fetch and sort (10,000 posts)", "BM_OpenPostsTab",
                        "BM_FetchAndSortBaseline");
    reporter.printRatio("status change painted, 10,000 posts / 1,000 posts", "BM_StatusChange/10000/1",
                        "BM_StatusChange/1000/1");
    reporter.printRatio("post moved in time and painted, 10,000 posts / 1,000 posts", "BM_Reschedule/10000",
                        "BM_Reschedule/1000");
    reporter.printRatio("post moved in time and painted, 50,000 posts / 1,000 posts", "BM_Reschedule/50000",
                        "BM_Reschedule/1000");
    // Worlds are destroyed here, not at static teardown.
    worlds().clear();
    benchmark::Shutdown();
    return 0;
}
