#include "support/FakeServer.h"
#include "support/StartedTask.h"

#include "ai/website/BrowserSandbox.h"
#include "ai/website/WebsiteAnalyzerError.h"
#include "ai/website/WebsiteBrandAnalyzer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/types.h>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(vesko::BrowserSandbox)

namespace {

// A small brand site with known colours, fonts and headings, three coloured bands of 1000 px below the headings
// and a theme colour. The sections' text is the colour of their background, so their weights are known exactly.
const QByteArray kFixture = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>Atelier Nova</title>
<meta name="description" content="Des vélos faits main à Lyon">
<meta property="og:description" content="ignorée">
<meta name="theme-color" content="#ff7a59">
<link rel="stylesheet" href="/missing.css">
<link rel="shortcut icon" href="/favicon.png">
<style>
  body { margin: 0; background: #0f0f14; color: #ffffff; font-family: "DejaVu Sans", sans-serif; }
  h1, h2 { margin: 0; height: 40px; font-family: 'Noto Serif', serif; color: #ff7a59; }
  button { display: block; height: 30px; background: #ffd166; color: #0f0f14; font-family: Inter, sans-serif; }
  section { height: 1000px; }
  #a { background: rgb(255, 0, 0); color: rgb(255, 0, 0); }
  #b { background: rgb(0, 128, 0); color: rgb(0, 128, 0); }
  #c { background: rgb(0, 0, 255); color: rgb(0, 0, 255); }
</style></head>
<body><h1>Roulez libre</h1><h2>Nos modèles</h2><h2>   </h2><button>Essayer</button>
<section id="a"></section><section id="b"></section><section id="c"></section>
</body></html>
)HTML";

const QByteArray kShort = R"HTML(<!doctype html><html><head><title>Court</title></head>
<body style="margin:0;height:600px;background:#123456"><h1>Seul</h1></body></html>)HTML";

FakeResponse html(const QByteArray &body)
{
    return FakeResponse::text(body, 200, "text/html; charset=utf-8");
}

QSize jpegSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "jpeg");
    return reader.size();
}

QColor pixel(const QByteArray &jpeg, int x, int y)
{
    return QImage::fromData(jpeg, "JPEG").pixelColor(x, y);
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
           && std::abs(a.blue() - b.blue()) < 24;
}

// Whether a process is still there (a zombie counts as gone: it runs nothing).
bool processAlive(qint64 pid)
{
    QFile status(u"/proc/%1/stat"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = status.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

// The waits a snapshot makes on purpose are short; its limits fit a machine whose cores are all busy, where starting
// the helper's browser alone can take tens of seconds. A test of a limit sets that limit short itself.
WebsiteBrandAnalyzer::Timing fastTiming()
{
    WebsiteBrandAnalyzer::Timing t;
    t.settle = 50ms;
    t.scrollPause = 150ms;
    t.loadTimeout = 2min;
    t.deadline = 4min;
    return t;
}

// How long a test waits for a snapshot, or a process, to end: only a failing test waits it out.
constexpr int kEnds = 240'000;
// A settle time no snapshot waits out in a test: one that ends at all did not wait for it.
constexpr auto kNeverSettles = 10min;

} // namespace

class tst_WebsiteBrandAnalyzer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void readsTheFixtureSite();
    void shortPageAndNoCaptures();
    void loadFailure();
    void pageThatNeverFinishesLoading();
    void serverThatStalls();
    void killedRenderProcess();
    void concurrentSnapshotIsRefused();
    void analyzerGoneDuringASnapshot();
    void invalidAddress();
    void noWebProcessLeftAfterManySnapshots();
    void stagesAndUserAgent();
    void refusedWithoutASandbox_data();
    void refusedWithoutASandbox();
    void readerThatDiesIsAFrenchError_data();
    void readerThatDiesIsAFrenchError();
    void readerKilledDuringASnapshot();
    void keptReaderServesTheNextSnapshots();
    void keptReaderEndsWithTheApplication_data();
    void keptReaderEndsWithTheApplication();

private:
    std::unique_ptr<FakeServer> m_server;
};

void tst_WebsiteBrandAnalyzer::init()
{
    m_server = std::make_unique<FakeServer>();
    QVERIFY(m_server->port() != 0);
    m_server->route("GET", u"/"_s).reply(html(kFixture));
    m_server->route("GET", u"/short"_s).reply(html(kShort));
}

void tst_WebsiteBrandAnalyzer::cleanup()
{
    m_server.reset();
}

void tst_WebsiteBrandAnalyzer::readsTheFixtureSite()
{
    WebsiteBrandAnalyzer analyzer;
    // The captures' pixels are checked: a browser just started paints its first frame a while after the load ends,
    // later still on a loaded machine.
    auto timing = fastTiming();
    timing.settle = 1s;
    analyzer.setTiming(timing);
    QSignalSpy stages(&analyzer, &WebsiteBrandAnalyzer::stageChanged);
    const auto outcome = runToEnd(analyzer.snapshot(m_server->url(u"/"_s), 3), kEnds);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.errorMessage()));
    const WebsiteSnapshot &s = outcome.value();

    QCOMPARE(s.url, m_server->url(u"/"_s));
    QCOMPARE(s.title, u"Atelier Nova"_s);
    QCOMPARE(s.metaDescription, u"Des vélos faits main à Lyon"_s);
    QCOMPARE(s.themeColor, std::optional(u"FF7A59"_s));
    QCOMPARE(s.colors,
             (QStringList{u"0F0F14"_s, u"FFD166"_s, u"FF0000"_s, u"008000"_s, u"0000FF"_s, u"FFFFFF"_s, u"FF7A59"_s}));
    QCOMPARE(s.fonts, (QStringList{u"Noto Serif"_s, u"DejaVu Sans"_s, u"Inter"_s}));
    QCOMPARE(s.headings, (QStringList{u"Roulez libre"_s, u"Nos modèles"_s}));
    QCOMPARE(s.iconURL, std::optional(m_server->url(u"/favicon.png"_s)));

    // Captures at 0, 774 and 1548: the headings, then the red band, then the green one.
    QCOMPARE(s.screenshots.size(), 3);
    for (const QByteArray &jpeg : s.screenshots) {
        QVERIFY(jpeg.startsWith("\xff\xd8"));
        QCOMPARE(jpegSize(jpeg), QSize(1280, 860));
    }
    QVERIFY2(near(pixel(s.screenshots.at(0), 1200, 20), QColor(0x0f, 0x0f, 0x14)),
             qPrintable(pixel(s.screenshots.at(0), 1200, 20).name()));
    QVERIFY2(near(pixel(s.screenshots.at(1), 640, 200), QColor(255, 0, 0)),
             qPrintable(pixel(s.screenshots.at(1), 640, 200).name()));
    QVERIFY2(near(pixel(s.screenshots.at(2), 640, 200), QColor(0, 128, 0)),
             qPrintable(pixel(s.screenshots.at(2), 640, 200).name()));

    QCOMPARE(stages.count(), 2);
    QVERIFY(!analyzer.isRunning());
    // The page was asked for with the analyzer's user agent.
    QCOMPARE(m_server->requests().first().header("User-Agent"), WebsiteBrandAnalyzer::userAgent().toUtf8());
}

void tst_WebsiteBrandAnalyzer::shortPageAndNoCaptures()
{
    WebsiteBrandAnalyzer analyzer;
    analyzer.setTiming(fastTiming());
    const auto short_ = runToEnd(analyzer.snapshot(m_server->url(u"/short"_s), 3), kEnds);
    QVERIFY2(short_.succeeded(), qPrintable(short_.errorMessage()));
    QCOMPARE(short_.value().screenshots.size(), 1); // a page no taller than the view: one capture
    QCOMPARE(short_.value().colors.first(), u"123456"_s);
    QVERIFY(!short_.value().themeColor);
    QVERIFY(!short_.value().iconURL);

    const auto none = runToEnd(analyzer.snapshot(m_server->url(u"/"_s), 0), kEnds);
    QVERIFY2(none.succeeded(), qPrintable(none.errorMessage()));
    QVERIFY(none.value().screenshots.isEmpty());
    QCOMPARE(none.value().title, u"Atelier Nova"_s);
}

void tst_WebsiteBrandAnalyzer::loadFailure()
{
    const QUrl gone = m_server->url(u"/"_s);
    m_server.reset(); // nothing listens there any more
    WebsiteBrandAnalyzer analyzer;
    analyzer.setTiming(fastTiming());
    const auto outcome = runToEnd(analyzer.snapshot(gone, 3), kEnds);
    const auto error = outcome.errorAs<WebsiteAnalyzerError>();
    QVERIFY2(error, qPrintable(outcome.errorMessage()));
    QCOMPARE(error->kind(), WebsiteAnalyzerError::Kind::loadFailed);
    // A French sentence, not the browser's "net::ERR_CONNECTION_REFUSED".
    QCOMPARE(outcome.errorMessage(), u"Impossible de charger le site : le serveur du site a refusé la connexion"_s);
    QVERIFY(!analyzer.isRunning());
}

void tst_WebsiteBrandAnalyzer::pageThatNeverFinishesLoading()
{
    // The document comes, one of its images never does: the page never finishes loading.
    m_server->route("GET", u"/hanging"_s).reply(html("<html><body><img src=\"/never.png\"></body></html>"));
    m_server->route("GET", u"/never.png"_s).reply(FakeResponse::withStatus(200)).hold();
    WebsiteBrandAnalyzer analyzer;
    auto timing = fastTiming();
    timing.loadTimeout = 800ms;
    analyzer.setTiming(timing);
    const auto outcome = runToEnd(analyzer.snapshot(m_server->url(u"/hanging"_s), 3), kEnds);
    QVERIFY(outcome.isDone());
    QCOMPARE(outcome.errorMessage(), u"Impossible de charger le site : le site n'a pas répondu à temps"_s);
    QVERIFY(!analyzer.isRunning());
}

void tst_WebsiteBrandAnalyzer::serverThatStalls()
{
    m_server->route("GET", u"/stall"_s).reply(html(kShort)).hold();
    WebsiteBrandAnalyzer analyzer;
    auto timing = fastTiming();
    timing.deadline = 800ms; // the overall deadline ends it, whatever step it is in
    analyzer.setTiming(timing);
    const auto outcome = runToEnd(analyzer.snapshot(m_server->url(u"/stall"_s), 3), kEnds);
    QVERIFY(outcome.isDone());
    QCOMPARE(outcome.errorMessage(), u"Impossible de charger le site : l'analyse du site a dépassé le temps imparti"_s);
    QVERIFY(!analyzer.isRunning());
}

void tst_WebsiteBrandAnalyzer::killedRenderProcess()
{
    WebsiteBrandAnalyzer analyzer;
    auto timing = fastTiming();
    timing.settle = kNeverSettles; // the kill comes while the page settles
    timing.deadline = 2 * kNeverSettles;
    analyzer.setTiming(timing);
    connect(&analyzer, &WebsiteBrandAnalyzer::stageChanged, this, [&analyzer](WebsiteBrandAnalyzer::Stage stage) {
        if (stage == WebsiteBrandAnalyzer::Stage::capturing && analyzer.renderProcessId() > 0)
            ::kill(pid_t(analyzer.renderProcessId()), SIGKILL);
    });
    const auto outcome = runToEnd(analyzer.snapshot(m_server->url(u"/"_s), 3), kEnds);
    QVERIFY2(outcome.isDone(), "the snapshot waited for its settle time");
    QCOMPARE(outcome.errorMessage(), u"Impossible de charger le site : le moteur d'affichage du site s'est arrêté"_s);
    QVERIFY(!analyzer.isRunning());
}

void tst_WebsiteBrandAnalyzer::concurrentSnapshotIsRefused()
{
    m_server->route("GET", u"/stall"_s).reply(html(kShort)).hold();
    WebsiteBrandAnalyzer analyzer;
    auto timing = fastTiming();
    timing.deadline = 800ms;
    analyzer.setTiming(timing);
    auto first = analyzer.snapshot(m_server->url(u"/stall"_s), 1);
    QVERIFY(analyzer.isRunning());
    const auto second = runToEnd(analyzer.snapshot(m_server->url(u"/"_s), 1), kEnds);
    const auto error = second.errorAs<WebsiteAnalyzerError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), WebsiteAnalyzerError::Kind::busy);
    QCOMPARE(second.errorMessage(), u"Une analyse de site est déjà en cours : attends qu'elle se termine."_s);
    // The first goes on unharmed to its own end.
    const auto firstOutcome = runToEnd(std::move(first), kEnds);
    QVERIFY(firstOutcome.errorMessage().contains(u"dépassé le temps imparti"_s));
    QVERIFY(!analyzer.isRunning());
}

void tst_WebsiteBrandAnalyzer::analyzerGoneDuringASnapshot()
{
    m_server->route("GET", u"/stall"_s).reply(html(kShort)).hold();
    auto analyzer = std::make_unique<WebsiteBrandAnalyzer>();
    analyzer->setTiming(fastTiming());
    auto task = analyzer->snapshot(m_server->url(u"/stall"_s), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_server->heldCount() == 1, kEnds);
    analyzer.reset();
    const auto outcome = runToEnd(std::move(task), kEnds);
    QVERIFY(outcome.isDone());
    QCOMPARE(outcome.errorMessage(), u"Impossible de charger le site : l'analyse a été interrompue"_s);
}

void tst_WebsiteBrandAnalyzer::invalidAddress()
{
    WebsiteBrandAnalyzer analyzer;
    for (const QString &url : {u"ftp://127.0.0.1/"_s, u"file:///etc/passwd"_s, u"https://"_s}) {
        const auto outcome = runToEnd(analyzer.snapshot(QUrl(url), 1), kEnds);
        QCOMPARE(outcome.errorMessage(), u"Cette adresse web n'est pas valide."_s);
    }
    QVERIFY(m_server->requests().isEmpty());
}

void tst_WebsiteBrandAnalyzer::noWebProcessLeftAfterManySnapshots()
{
    WebsiteBrandAnalyzer analyzer;
    auto timing = fastTiming();
    timing.settle = 0ms;
    timing.scrollPause = 20ms;
    analyzer.setTiming(timing);
    QSet<qint64> renderers;
    connect(&analyzer, &WebsiteBrandAnalyzer::stageChanged, this, [&](WebsiteBrandAnalyzer::Stage stage) {
        if (stage == WebsiteBrandAnalyzer::Stage::capturing)
            renderers.insert(analyzer.renderProcessId());
    });
    // Each snapshot starts a browser of its own; a handful already shows that none is left behind.
    for (int i = 0; i < 6; ++i) {
        const auto outcome = runToEnd(analyzer.snapshot(m_server->url(u"/short"_s), 1), kEnds);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.errorMessage()));
        QVERIFY(!analyzer.isRunning());
    }
    renderers.remove(0);
    QVERIFY(!renderers.isEmpty());
    const auto anyAlive = [&renderers] {
        return std::any_of(renderers.begin(), renderers.end(), [](qint64 pid) { return processAlive(pid); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(!anyAlive(), kEnds);
}

void tst_WebsiteBrandAnalyzer::stagesAndUserAgent()
{
    QStringList titles;
    for (WebsiteBrandAnalyzer::Stage stage : WebsiteBrandAnalyzer::allStages())
        titles.append(WebsiteBrandAnalyzer::title(stage));
    QCOMPARE(titles, (QStringList{u"Chargement du site"_s, u"Captures et styles"_s, u"Analyse par l'IA"_s,
                                  u"Design system prêt"_s}));
    QCOMPARE(WebsiteBrandAnalyzer::hexColor(u"#0af"_s), std::optional(u"00AAFF"_s));
    QCOMPARE(WebsiteBrandAnalyzer::normalizedURL(u" nova.example "_s), std::optional(QUrl(u"https://nova.example"_s)));
}

// Without a sandbox the browser is never started: a French line says why, and nothing is fetched.
void tst_WebsiteBrandAnalyzer::refusedWithoutASandbox_data()
{
    QTest::addColumn<BrowserSandbox>("sandbox");
    QTest::addColumn<QString>("because");
    QTest::newRow("running as root") << BrowserSandbox::runningAsRoot << u"en administrateur (root)"_s;
    QTest::newRow("no user namespaces") << BrowserSandbox::noUserNamespaces << u"espaces de noms utilisateur"_s;
}

void tst_WebsiteBrandAnalyzer::refusedWithoutASandbox()
{
    QFETCH(BrowserSandbox, sandbox);
    QFETCH(QString, because);
    WebsiteBrandAnalyzer analyzer;
    analyzer.setTiming(fastTiming());
    analyzer.setSandboxProbe([sandbox] { return sandbox; });
    QSignalSpy stages(&analyzer, &WebsiteBrandAnalyzer::stageChanged);
    const auto outcome = runToEnd(analyzer.snapshot(m_server->url(u"/"_s), 3), kEnds);
    const auto error = outcome.errorAs<WebsiteAnalyzerError>();
    QVERIFY2(error, qPrintable(outcome.errorMessage()));
    QCOMPARE(error->kind(), WebsiteAnalyzerError::Kind::sandboxUnavailable);
    QVERIFY2(outcome.errorMessage().contains(because), qPrintable(outcome.errorMessage()));
    // The same refusal answers the design system's import and the Studio's captures: it names neither.
    QVERIFY2(!outcome.errorMessage().contains(u"design system"_s, Qt::CaseInsensitive),
             qPrintable(outcome.errorMessage()));
    QVERIFY(!analyzer.isRunning());
    QCOMPARE(stages.count(), 0);
    QVERIFY(m_server->requests().isEmpty());
    // Nor is a helper started ahead.
    WebsiteBrandAnalyzer::endKeptReader();
    analyzer.prepare();
    QCOMPARE(WebsiteBrandAnalyzer::keptReaderProcessId(), 0);

    // With the sandbox usable, or turned off on purpose by whoever started the application, the browser runs.
    for (BrowserSandbox runs : {BrowserSandbox::usable, BrowserSandbox::disabledOnPurpose})
        QVERIFY(!sandboxRefusal(runs));
}

// Whatever becomes of the helper, the snapshot ends with a French error and the application goes on.
void tst_WebsiteBrandAnalyzer::readerThatDiesIsAFrenchError_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("message");
    const QString stopped = u"Impossible de charger le site : le navigateur intégré s'est arrêté de façon inattendue"_s;
    QTest::newRow("crashes") << QByteArray("echo '{\"stage\":\"loading\"}'\nkill -SEGV $$\n") << stopped;
    QTest::newRow("ends without a word") << QByteArray("exit 0\n") << stopped;
    QTest::newRow("writes garbage and fails") << QByteArray("echo 'net::ERR_FAILED {'\nexit 3\n") << stopped;
    QTest::newRow("reports its own failure")
        << QByteArray("echo '{\"failure\":{\"kind\":\"loadFailed\",\"reason\":\"le chargement a été "
                      "interrompu\"}}'\n")
        << u"Impossible de charger le site : le chargement a été interrompu"_s;
    QTest::newRow("missing") << QByteArray()
                             << u"Impossible de charger le site : le lecteur de site de VeskoDesk "
                                u"(vesko-site-reader) est introuvable ; réinstalle l'application"_s;
}

void tst_WebsiteBrandAnalyzer::readerThatDiesIsAFrenchError()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString program = dir.filePath(u"reader.sh"_s);
    if (!script.isEmpty()) {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script);
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    WebsiteBrandAnalyzer analyzer;
    analyzer.setTiming(fastTiming());
    analyzer.setReaderProgram(program);
    const auto outcome = runToEnd(analyzer.snapshot(m_server->url(u"/"_s), 3), kEnds);
    QVERIFY(outcome.isDone());
    QCOMPARE(outcome.errorMessage(), message);
    QVERIFY(!analyzer.isRunning());
}

// The real helper killed mid-snapshot: a French error, and its browser's page renderer does not outlive it.
void tst_WebsiteBrandAnalyzer::readerKilledDuringASnapshot()
{
    WebsiteBrandAnalyzer analyzer;
    auto timing = fastTiming();
    timing.settle = kNeverSettles; // the kill comes while the page settles
    timing.deadline = 2 * kNeverSettles;
    analyzer.setTiming(timing);
    qint64 renderer = 0;
    connect(&analyzer, &WebsiteBrandAnalyzer::stageChanged, this, [&](WebsiteBrandAnalyzer::Stage stage) {
        if (stage != WebsiteBrandAnalyzer::Stage::capturing || analyzer.readerProcessId() <= 0)
            return;
        renderer = analyzer.renderProcessId();
        ::kill(pid_t(analyzer.readerProcessId()), SIGKILL);
    });
    const auto outcome = runToEnd(analyzer.snapshot(m_server->url(u"/"_s), 3), kEnds);
    QVERIFY2(outcome.isDone(), "the snapshot waited for its settle time");
    QCOMPARE(outcome.errorMessage(),
             u"Impossible de charger le site : le navigateur intégré s'est arrêté de façon inattendue"_s);
    QVERIFY(!analyzer.isRunning());
    QVERIFY(renderer > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(renderer), kEnds);

    // The next snapshot has a helper of its own.
    disconnect(&analyzer, nullptr, this, nullptr);
    analyzer.setTiming(fastTiming());
    const auto next = runToEnd(analyzer.snapshot(m_server->url(u"/short"_s), 1), kEnds);
    QVERIFY2(next.succeeded(), qPrintable(next.errorMessage()));
}

// A helper started ahead serves the snapshot, stays for the next ones, whichever analyzer asks; once it is killed
// between snapshots, the next snapshot starts another.
void tst_WebsiteBrandAnalyzer::keptReaderServesTheNextSnapshots()
{
    WebsiteBrandAnalyzer::endKeptReader();
    QCOMPARE(WebsiteBrandAnalyzer::keptReaderProcessId(), 0);
    WebsiteBrandAnalyzer analyzer;
    analyzer.setTiming(fastTiming());
    analyzer.prepare();
    const qint64 prepared = WebsiteBrandAnalyzer::keptReaderProcessId();
    QVERIFY(prepared > 0);
    QList<qint64> readers;
    const auto snapshotWith = [&](WebsiteBrandAnalyzer &by, const QString &path) {
        connect(&by, &WebsiteBrandAnalyzer::stageChanged, this, [&] { readers.append(by.readerProcessId()); });
        const auto outcome = runToEnd(by.snapshot(m_server->url(path), 1), kEnds);
        disconnect(&by, nullptr, this, nullptr);
        return outcome.succeeded() ? outcome.value().title : outcome.errorMessage();
    };
    QCOMPARE(snapshotWith(analyzer, u"/short"_s), u"Court"_s);
    QCOMPARE(snapshotWith(analyzer, u"/"_s), u"Atelier Nova"_s);
    {
        WebsiteBrandAnalyzer other;
        other.setTiming(fastTiming());
        QCOMPARE(snapshotWith(other, u"/short"_s), u"Court"_s);
    }
    QVERIFY(!readers.isEmpty());
    for (const qint64 reader : std::as_const(readers))
        QCOMPARE(reader, prepared);
    QCOMPARE(WebsiteBrandAnalyzer::keptReaderProcessId(), prepared);

    ::kill(pid_t(prepared), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(prepared), kEnds);
    readers.clear();
    QCOMPARE(snapshotWith(analyzer, u"/short"_s), u"Court"_s);
    QVERIFY(!readers.isEmpty());
    QVERIFY(readers.first() != prepared);
    QVERIFY(processAlive(WebsiteBrandAnalyzer::keptReaderProcessId()));
}

// The kept helper ends with the application, whether it quits or is killed; the application here is this test
// program run again (see main).
void tst_WebsiteBrandAnalyzer::keptReaderEndsWithTheApplication_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("application quits") << false;
    QTest::newRow("application killed") << true;
}

void tst_WebsiteBrandAnalyzer::keptReaderEndsWithTheApplication()
{
    QFETCH(bool, killed);
    QProcess application;
    application.start(QCoreApplication::applicationFilePath(),
                      {killed ? u"--keep-reader-until-killed"_s : u"--keep-reader-then-quit"_s});
    QVERIFY(application.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(application.canReadLine() || application.state() == QProcess::NotRunning, kEnds);
    const qint64 reader = application.readLine().trimmed().toLongLong();
    QVERIFY(reader > 0);
    if (killed)
        ::kill(pid_t(application.processId()), SIGKILL);
    QVERIFY(application.waitForFinished(30000));
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(reader), kEnds);
}

int main(int argc, char **argv)
{
    // The site reader inherits this environment: as root, Chromium runs only without its sandbox.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    // The application of keptReaderEndsWithTheApplication: it starts a helper ahead, says its process id once the
    // helper runs, then quits or waits to be killed.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(u"--keep-reader-then-quit"_s) || arguments.contains(u"--keep-reader-until-killed"_s)) {
        WebsiteBrandAnalyzer().prepare();
        const qint64 reader = WebsiteBrandAnalyzer::keptReaderProcessId();
        std::printf("%lld\n", static_cast<long long>(reader));
        std::fflush(stdout);
        if (arguments.contains(u"--keep-reader-then-quit"_s))
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return reader > 0 ? app.exec() : 1;
    }
    tst_WebsiteBrandAnalyzer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WebsiteBrandAnalyzer.moc"
