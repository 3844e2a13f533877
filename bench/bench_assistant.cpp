// Assistant speed with a large account: 50 projects, 10,000 posts with 5 variants each, and 200 media of 1 MB that
// the assistant must never load. Applying a plan of 10 posts and building the planning system prompt are each
// printed beside a plain fetch of the same posts measured in the same run; peak memory of each, in a fresh
// process, is printed beside the peak of the plain fetch and the size of the media bytes.
#include "BenchSupport.h"
#include "assistant/AssistantStore.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// The plan names projects up to the 28th.
constexpr int kProjects = 50;
const int kPostsPerProject = bench::sized(200, 1);
const int kMedia = bench::sized(200, 5);
QString g_path;
QString g_settingsPath;
const QDateTime g_now(QDate(2026, 12, 10), QTime(16, 20), QTimeZone::utc());

AssistantEnvironment fixedEnvironment()
{
    AssistantEnvironment env = AssistantEnvironment::system();
    env.now = [] { return g_now; };
    env.calendar = [] { return CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s); };
    env.languageName = [] { return u"français"_s; };
    return env;
}

void buildStore(const QString &path)
{
    auto ctx = ModelContext::open(path, veskoSchema());
    ctx->setAutosaveEnabled(false);
    QByteArray megabyte(1024 * 1024, 'm');
    int index = 0;
    for (int p = 0; p < kProjects; ++p) {
        Project *project = ctx->insert(
            std::make_unique<Project>(u"Projet %1"_s.arg(p), u"Slogan"_s, u"⭐"_s, u"1877F2"_s));
        project->setMarket(p % 2 ? u"FR"_s : u"BE"_s);
        project->setSummary(u"Une marque qui fait des choses utiles pour ses clients."_s);
        for (int i = 0; i < kPostsPerProject; ++i, ++index) {
            Post *post = ctx->insert(std::make_unique<Post>(
                u"Publication %1"_s.arg(index), u"Un texte de publication assez long pour ressembler à un vrai."_s,
                g_now.addSecs(qint64(index % 400 - 100) * 6 * 3600), PostStatus::scheduled));
            post->setProject(project);
            QList<PostVariant *> variants;
            for (SocialPlatform platform : SocialPlatforms::selectable())
                variants.append(ctx->insert(std::make_unique<PostVariant>(platform, u"Texte de la variante"_s, true)));
            post->setVariants(variants);
            // With the full sizes, 10,000 posts and 200 media, the divisor is 50, so posts 0, 50,
            // 100 and so on each get one medium. With 50 posts and 5 media it is 10.
            if (index % (kProjects * kPostsPerProject / kMedia) == 0) {
                // Changing the first byte to the post's index makes each medium's bytes differ
                // from the others'.
                megabyte[0] = char(index);
                post->addMedia(
                    ctx->insert(std::make_unique<PostMedia>(megabyte, u"image/jpeg"_s, MediaKind::image, QString())));
            }
        }
        // Autosave is off, so this save once per project is what writes that project's posts and
        // media to the file.
        ctx->save();
    }
}

// The plan names "projet 0", "projet 3" up to "projet 27", which differ from the stored "Projet
// %1" names only in case. Its dates run from 2026-12-14 to 2026-12-23, after `g_now`.
QList<AssistantPlan::PlannedPost> tenPlannedPosts()
{
    QList<AssistantPlan::PlannedPost> plan;
    for (int i = 0; i < 10; ++i) {
        AssistantPlan::PlannedPost post;
        post.projectName = u"projet %1"_s.arg(i * 3);
        post.date = u"2026-12-%1"_s.arg(14 + i);
        post.time = u"18:00"_s;
        post.title = u"Idée %1"_s.arg(i);
        post.platforms = {u"instagram"_s, u"linkedin"_s};
        post.variants = {{u"instagram"_s, u"Texte Instagram"_s}, {u"linkedin"_s, u"Texte LinkedIn"_s}};
        post.hashtags = {u"marque"_s, u"hiver"_s};
        plan << post;
    }
    return plan;
}

// Members are destroyed in reverse order: the store goes first, then `settings`, then `backing`.
// This order keeps `backing` alive as long as the `Settings` built on it.
struct Opened {
    std::unique_ptr<ModelContext> ctx;
    std::unique_ptr<QSettings> backing;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<AssistantStore> store;
};

// Reads `g_path` and `g_settingsPath`, so `main` must set both first. Each call opens the store
// file again, with autosave off.
Opened openAll()
{
    Opened o;
    o.ctx = ModelContext::open(g_path, veskoSchema());
    o.ctx->setAutosaveEnabled(false);
    o.backing = std::make_unique<QSettings>(g_settingsPath, QSettings::IniFormat);
    o.settings = std::make_unique<Settings>(*o.backing);
    o.store = std::make_unique<AssistantStore>(*o.settings, fixedEnvironment());
    return o;
}

// What any reader of the calendar does: every post with its project and date.
qint64 plainFetch(ModelContext &ctx)
{
    // The low bit of each date is summed only so that the reads of project and date have a result
    // to keep. Posts without a project or a date add nothing.
    qint64 n = 0;
    for (const Post *post : ctx.fetch<Post>()) {
        if (post->project() && post->scheduledAt())
            n += post->scheduledAt()->toMSecsSinceEpoch() & 1;
    }
    return n;
}

void BM_PlainFetchOfPosts(benchmark::State &state)
{
    Opened o = openAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainFetch(*o.ctx));
}

void BM_ApplyPlanOfTen(benchmark::State &state)
{
    Opened o = openAll();
    // Projects are fetched once, outside the loop. Posts are fetched in every iteration, inside
    // the timed part.
    const QList<Project *> projects = o.ctx->fetch<Project>();
    const auto plan = tenPlannedPosts();
    for (auto _ : state) {
        const auto result = o.store->applyPlan(plan, {}, projects, o.ctx->fetch<Post>(), {}, *o.ctx);
        if (result.posts.size() != 10)
            state.SkipWithError("wrong number of posts");
        // The ten new posts are deleted with timing paused, so every iteration applies the plan to
        // the same store and only the apply itself is timed.
        state.PauseTiming();
        for (Post *post : result.posts)
            o.ctx->deleteObject(post);
        state.ResumeTiming();
    }
}

void BM_SystemPrompt(benchmark::State &state)
{
    Opened o = openAll();
    const QList<Project *> projects = o.ctx->fetch<Project>();
    for (auto _ : state)
        benchmark::DoNotOptimize(o.store->systemPrompt(projects, o.ctx->fetch<Post>()).size());
}

BENCHMARK(BM_PlainFetchOfPosts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyPlanOfTen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemPrompt)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Child mode takes the arguments `--peak-memory`, a mode, the store path and the settings
    // path. It runs one operation and prints its peak resident size in KiB. Any mode other than
    // "apply" or "prompt" runs the plain fetch.
    if (argc == 5 && qstrcmp(argv[1], "--peak-memory") == 0) {
        g_path = QString::fromUtf8(argv[3]);
        g_settingsPath = QString::fromUtf8(argv[4]);
        Opened o = openAll();
        const QList<Project *> projects = o.ctx->fetch<Project>();
        if (qstrcmp(argv[2], "apply") == 0) {
            benchmark::DoNotOptimize(
                o.store->applyPlan(tenPlannedPosts(), {}, projects, o.ctx->fetch<Post>(), {}, *o.ctx).posts.size());
        } else if (qstrcmp(argv[2], "prompt") == 0) {
            benchmark::DoNotOptimize(o.store->systemPrompt(projects, o.ctx->fetch<Post>()).size());
        } else {
            benchmark::DoNotOptimize(plainFetch(*o.ctx));
        }
        std::printf("%lld\n", static_cast<long long>(bench::peakResidentBytes() / 1024));
        return 0;
    }
    // The temporary directory, with the store and settings inside, is removed when `dir` goes out
    // of scope at the end of `main`.
    QTemporaryDir dir;
    g_path = dir.filePath(u"Vesko.store"_s);
    g_settingsPath = dir.filePath(u"settings.ini"_s);
    std::printf("Building the store (%d posts of 5 variants, %d media of 1 MB)...\n", kProjects * kPostsPerProject,
                kMedia);
    buildStore(g_path);

    // Runs this same executable as a child, so each peak covers one operation in a fresh process
    // and excludes the store build. The call waits with no timeout. The KiB printed by the child
    // are turned into MiB; if the child prints no number, the result is 0.
    auto measure = [&](const QString &mode) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {u"--peak-memory"_s, mode, g_path, g_settingsPath});
        child.waitForFinished(-1);
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed().toDouble() / 1024.0;
    };
    const double fetchPeak = measure(u"fetch"_s);
    const double applyPeak = measure(u"apply"_s);
    const double promptPeak = measure(u"prompt"_s);
    // Each medium is 1024 × 1024 bytes, so `kMedia` is also the media total in MiB.
    std::printf("Peak memory: plain fetch %.1f MiB, apply plan %.1f MiB (+%.1f), system prompt %.1f MiB (+%.1f); "
                "media bytes in the store %d MiB\n",
                fetchPeak, applyPeak, applyPeak - fetchPeak, promptPeak, promptPeak - fetchPeak, kMedia);

    // The timed benchmarks run only after the three children have finished, against the store
    // already built in `dir`.
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each ratio compares a row's time with `BM_PlainFetchOfPosts` from this same run.
    std::printf("\nRatios against a plain fetch of the same posts in this run:\n");
    reporter.printRatio("BM_ApplyPlanOfTen", "BM_PlainFetchOfPosts");
    reporter.printRatio("BM_SystemPrompt", "BM_PlainFetchOfPosts");
    benchmark::Shutdown();
    return 0;
}
