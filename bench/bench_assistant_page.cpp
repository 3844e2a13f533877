// The assistant page's conversation: building and painting 20 replies holding 100 draft cards (1080×1350
// JPEG visuals) in a store of 10,000 posts, against a plain lookup of those 100 posts and one scaled decode of each
// visual; and the update after one card is kept, with 10,000 posts against 200 in the store (it must not grow with the
// store).
#include "ai/AIService.h"
#include "assistant/AssistantStore.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/Project.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/assistant/AssistantBubble.h"
#include "ui/assistant/DraftCard.h"

#include "BenchImages.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdio>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

// A secret store that holds nothing: every read finds no key, saves are dropped and every removal
// reports done, so the AIService built on it never reads a stored key.
class PageBenchKeys : public SecretStore {
public:
    std::optional<QString> read(const QString &) const override { return std::nullopt; }
    void save(const QString &, const QString &) override {}
    SecretRemoval remove(const QString &) override { return SecretRemoval::done(); }
};

// Each visual is 1080×1350 and filled with a hue that steps 37 degrees per index (index 3 gives
// 111, index 10 gives 10), with the index drawn in the centre, so neighbouring cards differ in
// colour and number.
QByteArray pageBenchJpeg(int index)
{
    QImage image(1080, 1350, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(index * 37 % 360, 120, 220));
    QPainter painter(&image);
    painter.setFont(QFont(u"Inter"_s, 200));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(index));
    // Painting is ended before encoding so that the image holds the finished text.
    painter.end();
    return encodedImage(image, "JPEG", 85);
}

// Draft cards in the conversation, five a reply.
const int kProposals = sized(100, 10);

// Everything the bubbles need, kept together. Members are destroyed in reverse order, so services
// goes before the store, the AI, the context and the settings it refers to, and ai goes before
// keys, settings and network.
struct PageBenchWorld {
    QTemporaryDir folder;
    std::unique_ptr<QSettings> qsettings;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ModelContext> context;
    PageBenchKeys keys;
    QNetworkAccessManager network;
    std::unique_ptr<AIService> ai;
    std::unique_ptr<AssistantStore> store;
    std::unique_ptr<AssistantServices> services;
    QList<AssistantMessage> replies;

    explicit PageBenchWorld(int totalPosts)
    {
        // The settings live in an INI file inside the temporary folder, so the run never touches
        // the user's own settings.
        qsettings = std::make_unique<QSettings>(folder.filePath(u"s.ini"_s), QSettings::IniFormat);
        settings = std::make_unique<Settings>(*qsettings);
        context = ModelContext::openInMemory(veskoSchema());
        // With autosave off, the only save is the explicit one after every post is inserted.
        context->setAutosaveEnabled(false);
        ai = std::make_unique<AIService>(keys, *settings, network);
        store = std::make_unique<AssistantStore>(*settings);
        services = std::make_unique<AssistantServices>(AssistantServices{*context, *settings, *store, *ai});
        Project *project = context->insert(std::make_unique<Project>(u"Nova"_s, QString(), u"🚲"_s, u"5B5CF6"_s));
        QList<PersistentIdentifier> proposals;
        // The first kProposals posts are proposals with one JPEG visual each, and the rest only
        // fill the store: with 10,000 posts, that is 100 proposals and 9,900 plain drafts. Their
        // dates spread over 90 days through i % 90.
        for (int i = 0, posts = sized(totalPosts, kProposals + totalPosts / 100); i < posts; ++i) {
            auto *post = context->insert(std::make_unique<Post>(u"Post "_s + QString::number(i), u"Texte"_s,
                                                                QDateTime::currentDateTime().addDays(i % 90),
                                                                PostStatus::draft));
            post->setProject(project);
            if (i < kProposals) {
                post->setIsProposal(true);
                post->addMedia(context->insert(
                    std::make_unique<PostMedia>(pageBenchJpeg(i), u"image/jpeg"_s, MediaKind::image, u"auto"_s)));
                proposals.append(post->persistentModelID());
            }
        }
        context->save();
        // Each reply holds the next five proposals: reply r gets proposals r×5 to r×5+4, so 100
        // proposals make 20 replies.
        for (int r = 0; r < kProposals / 5; ++r) {
            AssistantMessage message;
            message.role = AssistantMessage::Role::assistant;
            message.text = u"Voici cinq publications."_s;
            message.postIDs = proposals.mid(r * 5, 5);
            replies.append(message);
        }
    }
};

// Builds one world per post count the first time it is asked for, and keeps it for the rest of the
// process. Setup therefore stays outside the timed loops, and the three rows at 10,000 posts share
// one store.
PageBenchWorld &pageBenchWorld(int totalPosts)
{
    static std::map<int, std::unique_ptr<PageBenchWorld>> worlds;
    auto &world = worlds[totalPosts];
    if (!world)
        world = std::make_unique<PageBenchWorld>(totalPosts);
    return *world;
}

// What the user waits for: the replies built in a scrolling window of 1100 × 860 and its first paint.
void openConversation(benchmark::State &state)
{
    PageBenchWorld &world = pageBenchWorld(10'000);
    for (auto _ : state) {
        // Clearing the cache in every iteration makes each one decode the visuals again instead of
        // reusing those of the previous iteration.
        DraftCard::clearVisualCache();
        QScrollArea window;
        window.setWidgetResizable(true);
        // The page is given to the scroll area by setWidget, and the bubbles are children of the
        // page, so all of them go with the window at the end of the iteration.
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        for (const AssistantMessage &message : world.replies)
            column->addWidget(new AssistantBubble(*world.services, message, false, {}, {}, {}, page));
        window.setWidget(page);
        window.resize(1100, 860);
        window.show();
        // Pending layout and show events run here, before grab forces the first paint.
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.grab());
    }
}

// Every card painted once, so that every visual is decoded.
void openAndPaintEveryCard(benchmark::State &state)
{
    PageBenchWorld &world = pageBenchWorld(10'000);
    for (auto _ : state) {
        DraftCard::clearVisualCache();
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        for (const AssistantMessage &message : world.replies)
            column->addWidget(new AssistantBubble(*world.services, message, false, {}, {}, {}, &page));
        // The page is never shown; grab renders it whole, and at 8000 pixels tall every card of
        // the 20 replies is painted.
        page.resize(1100, 8000);
        QApplication::processEvents();
        benchmark::DoNotOptimize(page.grab());
    }
}

// The baseline reads each of the 100 proposal posts by its identifier and decodes its first visual
// to 500×625. That is the same 4:5 shape as 1080×1350, since 500/625 = 1080/1350 = 0.8. Every
// proposal got exactly one visual when the world was built.
void fetchAndDecode(benchmark::State &state)
{
    PageBenchWorld &world = pageBenchWorld(10'000);
    for (auto _ : state) {
        for (const AssistantMessage &message : world.replies) {
            for (const PersistentIdentifier &id : message.postIDs) {
                const Post *post = world.context->model<Post>(id);
                QBuffer buffer;
                buffer.setData(post->media().first()->data());
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer);
                // Setting a scaled size lets the reader produce the smaller image directly.
                reader.setScaledSize(QSize(500, 625));
                benchmark::DoNotOptimize(reader.read());
            }
        }
    }
}

// The bubble is built once, outside the timing. Each iteration marks the first card's post as a
// proposal again before keeping it, so every keep starts from the same state, and pending changes
// are processed after both steps.
void keepOneCard(benchmark::State &state)
{
    PageBenchWorld &world = pageBenchWorld(int(state.range(0)));
    QWidget page;
    auto *bubble = new AssistantBubble(*world.services, world.replies.first(), false, {}, {}, {}, &page);
    for (auto _ : state) {
        DraftCard *card = bubble->cards().first();
        card->post()->setIsProposal(true);
        world.context->processPendingChanges();
        card->keep();
        world.context->processPendingChanges();
        QApplication::processEvents();
    }
}

BENCHMARK(fetchAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(openConversation)->Unit(benchmark::kMillisecond);
BENCHMARK(openAndPaintEveryCard)->Unit(benchmark::kMillisecond);
// The two arguments give the rows "keepOneCard/200" and "keepOneCard/10000", whose times main
// compares.
BENCHMARK(keepOneCard)->Arg(200)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used unless one is already chosen, so the widgets run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication is created before any benchmark runs, because each row builds widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reporter gives seconds per iteration; this helper turns them into milliseconds.
    const auto ms = [&](const char *name) { return reporter.secondsOf(name) * 1e3; };
    // Each summary is printed only when its baseline row ran and took time, so a filtered run
    // never divides by zero.
    if (ms("fetchAndDecode") > 0)
        std::printf(
            "\nopening 20 replies / 100 cards: %.1f ms, %.2fx a fetch and one decode of each visual (%.1f ms)\n",
            ms("openConversation"), ms("openConversation") / ms("fetchAndDecode"), ms("fetchAndDecode"));
    if (ms("keepOneCard/200") > 0)
        std::printf("keeping one card: %.2f ms with 10,000 posts, %.2f ms with 200 (%.2fx)\n", ms("keepOneCard/10000"),
                    ms("keepOneCard/200"), ms("keepOneCard/10000") / ms("keepOneCard/200"));
    benchmark::Shutdown();
    return 0;
}
