// The website analyzer's cost on a page of 1,500 styled elements: the page script and one capture (grab + JPEG),
// each beside the page load alone, measured in the same run; the whole analysis as the application asks its helper
// process for it (colours, fonts and texts, no capture) beside the same page served over HTTP and loaded in a bare
// QWebEngineView of a process like the helper (goal: at most 1.3 times), with the helper kept from the previous
// analysis and, for comparison, started for each; then the peak memory of one whole snapshot (this process and the
// page's renderer), measured in a fresh process of its own ("--peak-memory"). The analysis runs without the
// product's fixed pauses (the settle time after the load, the pauses between captures): they are waits of the
// product's choosing, the same wherever the browser runs.
#include "ai/WebsitePage.h"
#include "ai/website/WebsiteBrandAnalyzer.h"
#include "ai/website/reader/OffscreenSiteReader.h"
#include "render/visual/ImageEncoding.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QColor>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

QByteArray page1500()
{
    QByteArray html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Banc</title><style>"
                      "body{margin:0;font-family:'DejaVu Sans';background:#fafafa}"
                      ".btn{background:#ff7a59;color:#fff}section{padding:8px}</style></head><body>";
    for (int i = 0; i < 300; ++i) {
        html += "<section style=\"background:rgb(" + QByteArray::number(i % 256) + ",120,200)\"><h2>Titre "
                + QByteArray::number(i) + "</h2><a href=\"#\">lien</a><button class=\"btn\">Go</button>"
                + "<h3>Sous-titre</h3></section>";
    }
    return html + "</body></html>";
}

void waitUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
}

struct Browser {
    QWebEngineProfile profile;
    QWebEngineView view;
    QWebEnginePage *page;
    Browser()
        : page(new QWebEnginePage(&profile, &view))
    {
        view.setPage(page);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(WebsitePage::viewWidth, WebsitePage::viewHeight);
        view.show();
    }
    ~Browser()
    {
        view.setPage(nullptr);
        delete page;
    }
    void load(const QByteArray &html)
    {
        bool finished = false;
        const auto connection = QObject::connect(page, &QWebEnginePage::loadFinished, [&] { finished = true; });
        page->setHtml(QString::fromUtf8(html), QUrl(u"http://127.0.0.1/"_s));
        waitUntil([&] { return finished; });
        QObject::disconnect(connection);
    }
};

Browser *g_browser = nullptr;
const QByteArray g_page = page1500();

void BM_PageLoadAlone(benchmark::State &state)
{
    for (auto _ : state)
        g_browser->load(g_page);
}

void BM_PageScript(benchmark::State &state)
{
    g_browser->load(g_page);
    for (auto _ : state) {
        bool done = false;
        g_browser->page->runJavaScript(WebsitePage::script(), QWebEngineScript::ApplicationWorld,
                                       [&](const QVariant &v) {
                                           benchmark::DoNotOptimize(v.isValid());
                                           done = true;
                                       });
        waitUntil([&] { return done; });
    }
}

// Each row is repeated with the same number of iterations, and a repetition that stops short (or never starts)
// stops the whole program, whose statistics need equal counts: a failure is reported once the row's loop is done.
void skipIfFailed(benchmark::State &state, const std::string &failure)
{
    if (!failure.empty())
        state.SkipWithError(failure.c_str());
}

// Whether a captured frame shows the page: the first section's background, rgb(0, 120, 200), at its top left. A
// blank frame (nothing painted offscreen) would make the capture look cheaper than it is.
bool showsThePage(const QByteArray &jpeg)
{
    const QColor corner = QImage::fromData(jpeg, "JPEG").pixelColor(4, 4);
    return std::abs(corner.red() - 0) < 24 && std::abs(corner.green() - 120) < 24 && std::abs(corner.blue() - 200) < 24;
}

void BM_OneCapture(benchmark::State &state)
{
    g_browser->load(g_page);
    // Offscreen, the first frame may come well after the load has ended on a busy machine.
    const auto painted = [] {
        return showsThePage(encodeImage(g_browser->view.grab().toImage(), ImageFileType::jpeg,
                                        WebsiteBrandAnalyzer::jpegQuality, false));
    };
    waitUntil(painted, 30000);
    const bool shown = painted();
    for (auto _ : state) {
        const QImage frame = g_browser->view.grab().toImage();
        QByteArray jpeg = encodeImage(frame, ImageFileType::jpeg, WebsiteBrandAnalyzer::jpegQuality, false);
        benchmark::DoNotOptimize(jpeg.data());
    }
    skipIfFailed(state, shown ? std::string() : "the captured frame is blank: the page was not painted");
}

// Answers every request with the page, as a site would.
void serveThePage(QTcpServer &server)
{
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                              + QByteArray::number(g_page.size()) + "\r\nConnection: close\r\n\r\n" + g_page);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QTcpServer *g_site = nullptr;

QUrl siteURL()
{
    return QUrl(u"http://127.0.0.1:%1/"_s.arg(g_site->serverPort()));
}

// A user's next request never follows the previous one's end at once: each load and each analysis comes after this
// pause, outside the timing, the event loop running (what a browser does after a page is done counts for none).
void pauseBetweenRequests(benchmark::State &state)
{
    state.PauseTiming();
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    state.ResumeTiming();
}

// The floor: the page from the site in a new bare view, as any browser shows it.
void BM_BareViewLoadsTheSite(benchmark::State &state)
{
    std::string failure;
    for (auto _ : state) {
        pauseBetweenRequests(state);
        QWebEngineView view;
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(WebsitePage::viewWidth, WebsitePage::viewHeight);
        view.show();
        bool finished = false;
        bool ok = false;
        QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool success) {
            finished = true;
            ok = success;
        });
        view.load(siteURL());
        waitUntil([&] { return finished; });
        if (!ok)
            failure = "the bare view could not load the site";
    }
    skipIfFailed(state, failure);
}

void analyzeThroughTheHelper(benchmark::State &state, bool kept)
{
    WebsiteBrandAnalyzer::Timing timing;
    timing.settle = std::chrono::milliseconds(0);
    timing.scrollPause = std::chrono::milliseconds(0);
    // Started ahead, as the import screen does when it opens.
    if (kept)
        WebsiteBrandAnalyzer().prepare();
    std::string failure;
    for (auto _ : state) {
        pauseBetweenRequests(state);
        if (!kept) {
            state.PauseTiming();
            WebsiteBrandAnalyzer::endKeptReader();
            state.ResumeTiming();
        }
        WebsiteBrandAnalyzer analyzer;
        analyzer.setTiming(timing);
        try {
            const WebsiteSnapshot snapshot = bench::runTask(analyzer.snapshot(siteURL(), 0));
            if (snapshot.colors.isEmpty())
                failure = "the analysis found no colour";
        } catch (const std::exception &error) {
            failure = error.what();
        }
    }
    skipIfFailed(state, failure);
}

void BM_HelperAnalysisKept(benchmark::State &state)
{
    analyzeThroughTheHelper(state, true);
}

void BM_HelperAnalysisStartedEachTime(benchmark::State &state)
{
    analyzeThroughTheHelper(state, false);
}

long statusKiB(qint64 pid, const char *field)
{
    QFile file(u"/proc/%1/status"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// One snapshot of the page served by a minimal HTTP responder; prints the peak resident memory of this process and
// the renderer's high-water mark, in KiB.
int peakMemory()
{
    QTcpServer server;
    serveThePage(server);
    const long before = statusKiB(QCoreApplication::applicationPid(), "VmHWM:");
    // The site reader as its helper process runs it.
    OffscreenSiteReader analyzer;
    long renderer = -1;
    QObject::connect(&analyzer, &OffscreenSiteReader::stageChanged,
                     [&](WebsiteBrandAnalyzer::Stage) { renderer = analyzer.renderProcessId(); });
    bool done = false;
    auto task = [&]() -> QCoro::Task<> {
        try {
            const WebsiteSnapshot s = co_await analyzer.snapshot(
                QUrl(u"http://127.0.0.1:%1/"_s.arg(server.serverPort())), 3);
            std::printf("captures %lld, colours %lld\n", static_cast<long long>(s.screenshots.size()),
                        static_cast<long long>(s.colors.size()));
        } catch (const std::exception &e) {
            std::printf("failed: %s\n", e.what());
        }
        done = true;
    };
    // The renderer's high-water mark is read while the last capture is taken.
    long rendererPeak = -1;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (renderer > 0)
            rendererPeak = std::max(rendererPeak, statusKiB(renderer, "VmHWM:"));
    });
    sampler.start(50);
    task();
    waitUntil([&] { return done; }, 120000);
    std::printf("peak resident memory of the application process: %ld KiB (before the snapshot: %ld KiB)\n",
                statusKiB(QCoreApplication::applicationPid(), "VmHWM:"), before);
    std::printf("peak resident memory of the page renderer: %ld KiB\n", rendererPeak);
    return 0;
}

} // namespace

BENCHMARK(BM_PageLoadAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneCapture)->Unit(benchmark::kMillisecond);
// As many loads and analyses in every repetition, whatever each one's time: the medians compare like with like.
const int kRequestsPerRepetition = bench::sized(4, 1);
BENCHMARK(BM_BareViewLoadsTheSite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRequestsPerRepetition);
BENCHMARK(BM_HelperAnalysisKept)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRequestsPerRepetition);
BENCHMARK(BM_HelperAnalysisStartedEachTime)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kRequestsPerRepetition);

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--peak-memory") == 0)
        return peakMemory();

    if (qEnvironmentVariableIsEmpty("VESKO_SITE_READER"))
        qputenv("VESKO_SITE_READER", VESKO_SITE_READER_FILE);
    Browser browser;
    g_browser = &browser;
    QTcpServer site;
    serveThePage(site);
    g_site = &site;
    std::vector<std::string> storage;
    std::vector<char *> arguments = bench::withInterleavedRepetitions(argc, argv, 5, storage);
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios in this run, medians (goal for the kept helper: at most 1.30x):\n");
    reporter.printRatio("BM_HelperAnalysisKept", "BM_BareViewLoadsTheSite");
    reporter.printRatio("BM_HelperAnalysisStartedEachTime", "BM_BareViewLoadsTheSite");
    reporter.printRatio("BM_PageScript", "BM_PageLoadAlone");
    reporter.printRatio("BM_OneCapture", "BM_PageLoadAlone");
    benchmark::Shutdown();
    WebsiteBrandAnalyzer::endKeptReader();
    g_site = nullptr;
    g_browser = nullptr;

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u"--peak-memory"_s});
    child.waitForFinished(180000);
    return 0;
}
