// Opening the design-system page of a kit with 40 photos of 12 MP: the page's first paint, and the time until every
// tile shows its thumbnail (decoded once at tile size off the main thread), against decoding the 40 thumbnails alone
// in the same run. The store is made once per run beside this program.
#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/AssetTile.h"
#include "ui/designsystem/DesignSystemPage.h"

#include "BenchImages.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

// Number of assets inserted into the kit and of thumbnails decoded per iteration of
// BM_ThumbnailsAlone; the printed ratio labels in main say 40, so they must change with it.
constexpr int kBenchAssets = 40;

// Made once by benchPagePrepare and deleted at the end of main; photos holds the four encoded
// JPEGs the assets reuse, so BM_ThumbnailsAlone decodes exactly the bytes the page decodes, and
// project is the identifier every page is opened with.
struct BenchPageStore {
    std::unique_ptr<ModelContext> store;
    PersistentIdentifier project;
    QList<QByteArray> photos;
};

BenchPageStore *benchPageStore = nullptr;

// A 4000 × 3000 photo-like JPEG (gradients and shapes, so it compresses like a photo rather than a flat fill).
QByteArray benchPagePhoto(int variant)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    // Each variant shifts the hue by 37 degrees, so variant 2 runs from hue 74 to hue 164 and the
    // four photos differ in colour as well as in bytes.
    gradient.setColorAt(0, QColor::fromHsv((variant * 37) % 360, 120, 230));
    gradient.setColorAt(1, QColor::fromHsv((variant * 37 + 90) % 360, 160, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv((i * 23 + variant * 11) % 360, 140, 200, 120));
        painter.setPen(Qt::NoPen);
        // Centres wrap over the image by modulo, e.g. i = 5 gives (4885 % 4000, 3065 % 3000) =
        // (885, 65), and radii grow with i up to 415 × 267 for the last ellipse.
        painter.drawEllipse(QPointF((i * 977) % 4000, (i * 613) % 3000), 120 + i * 5, 90 + i * 3);
    }
    painter.end();
    return encodedImage(image, "JPEG", 85);
}

void benchPagePrepare()
{
    // The store lives beside the executable; the main file and its two side files are removed
    // first so every run starts from an empty store.
    const QString path = QCoreApplication::applicationDirPath() + u"/bench_design_system_page.store"_s;
    for (const QString &suffix : {QString(), u"-wal"_s, u"-shm"_s})
        QFile::remove(path + suffix);
    benchPageStore = new BenchPageStore;
    benchPageStore->store = ModelContext::open(path, veskoSchema());
    // With autosave off, the only write is the explicit save below, made before any benchmark
    // runs.
    benchPageStore->store->setAutosaveEnabled(false);
    ModelContext &store = *benchPageStore->store;
    auto *project = store.insert(std::make_unique<Project>(u"Petalcourt"_s, QString(), u"🌷"_s, u"D9466F"_s));
    auto *kit = store.insert(BrandKit::makeDefault(u"D9466F"_s));
    project->setBrandKit(kit);
    // Four distinct photos stored ten times each: every asset is decoded in full, as distinct files would be.
    for (int i = 0; i < 4; ++i)
        benchPageStore->photos.append(benchPagePhoto(i));
    for (int i = 0; i < kBenchAssets; ++i) {
        auto *asset = store.insert(
            std::make_unique<BrandAsset>(BrandAsset::Kind::photo, benchPageStore->photos.at(i % 4), QString()));
        kit->addAsset(asset);
    }
    store.save();
    // Taken after the save, so the identifier is the one the page resolves when it loads from the
    // store.
    benchPageStore->project = project->persistentModelID();
}

void BM_ThumbnailsAlone(benchmark::State &state)
{
    for (auto _ : state) {
        for (int i = 0; i < kBenchAssets; ++i)
            benchmark::DoNotOptimize(AssetTile::thumbnail(benchPageStore->photos.at(i % 4)));
    }
}
// Wall-clock time is reported for all three rows, so the page rows, whose decoding runs off the
// main thread, and this baseline are compared on the same clock.
BENCHMARK(BM_ThumbnailsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        DesignSystemPage page(DesignSystemServices{benchPageStore->store.get(), nullptr, nullptr, {}},
                              benchPageStore->project);
        // The same size in both page rows, so both first paints lay out the same tiles.
        page.resize(1180, 2400);
        benchmark::DoNotOptimize(page.grab());
        // The event-loop turn below is not timed; it runs before the page is destroyed at the end
        // of the iteration.
        state.PauseTiming();
        // The thumbnails still being decoded are dropped with the page.
        QEventLoop settle;
        QTimer::singleShot(0, &settle, &QEventLoop::quit);
        settle.exec();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PageFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageWithEveryThumbnail(benchmark::State &state)
{
    for (auto _ : state) {
        DesignSystemPage page(DesignSystemServices{benchPageStore->store.get(), nullptr, nullptr, {}},
                              benchPageStore->project);
        page.resize(1180, 2400);
        benchmark::DoNotOptimize(page.grab());
        // WaitForMoreEvents blocks until an event arrives, so the loop sleeps while the decodes
        // finish instead of spinning; the second grab then paints every tile with its thumbnail.
        while (!page.thumbnailsReady())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(page.grab());
    }
}
BENCHMARK(BM_PageWithEveryThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a platform plugin; offscreen is used only when none is set, so an explicit
    // choice is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchPagePrepare();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A zero baseline prints a ratio of 0 instead of dividing by zero.
    const double alone = reporter.times["BM_ThumbnailsAlone"];
    std::printf("\nRatios in this run:\n");
    std::printf("%-56s ratio %.2fx\n", "page first paint / 40 thumbnails decoded alone",
                alone > 0 ? reporter.times["BM_PageFirstPaint"] / alone : 0.0);
    std::printf("%-56s ratio %.2fx\n", "page with every thumbnail / 40 thumbnails alone",
                alone > 0 ? reporter.times["BM_PageWithEveryThumbnail"] / alone : 0.0);
    // The same path benchPagePrepare used; the store is deleted before its files are removed.
    const QString path = QCoreApplication::applicationDirPath() + u"/bench_design_system_page.store"_s;
    delete benchPageStore;
    for (const QString &suffix : {QString(), u"-wal"_s, u"-shm"_s})
        QFile::remove(path + suffix);
    return 0;
}
