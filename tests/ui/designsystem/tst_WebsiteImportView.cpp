// The website import panel against a fixture site on a local server and a fake AI provider: the stages in order,
// the suggestion and its preview, applying it, the colours-only suggestion without a provider and after an AI
// failure, a site that does not load, and a panel closed mid-import. The pure parts (colours-only suggestion,
// stage states, preview labels) are tables.
#include "ai/AIProviderKind.h"
#include "ai/AIService.h"
#include "ai/BrandSuggestion.h"
#include "model/Settings.h"
#include "support/FakeServer.h"
#include "support/InMemorySecretStore.h"
#include "support/TemporarySettings.h"
#include "ui/designsystem/ColorsOnlySuggestion.h"
#include "ui/designsystem/StageTracker.h"
#include "ui/designsystem/SuggestionPreview.h"
#include "ui/designsystem/WebsiteImportView.h"
#include "ui/theme/ThemedButton.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vesko;
using vesko::test::InMemorySecretStore;

// Registers std::optional<QString> with the meta-type system so QTest::addColumn and QFETCH in
// colorsOnly_data and colorsOnly can carry the theme colour; an empty optional stands for a
// snapshot that has no theme colour.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The page m_site serves at its root. Its title and meta description are what
// withoutAProviderOnlyColours sees as the name "Atelier Nova" and the summary. The two 900px
// sections make the page tall, and the colours and font families in its styles are the same ones
// kSuggestion names.
const QByteArray kSite = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>Atelier Nova | Vélos faits main</title>
<meta name="description" content="Des vélos faits main à Lyon">
<style>
  body { margin: 0; background: #ffffff; color: #1f1b16; font-family: "DejaVu Sans", sans-serif; }
  h1 { margin: 0; height: 60px; color: #e84a2f; font-family: 'Noto Serif', serif; }
  section { height: 900px; }
  #a { background: #e84a2f; color: #e84a2f; }
  #b { background: #2f6fe8; color: #2f6fe8; }
</style></head>
<body><h1>Roulez libre</h1><section id="a"></section><section id="b"></section></body></html>
)HTML";

// Builds the JSON body that the fake AI server returns on POST /v1/messages: a content array
// holding a single text block whose text is the given string, plus an end_turn stop reason.
QJsonObject claudeReply(const QString &text)
{
    return QJsonObject{{u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}}},
                       {u"stop_reason"_s, u"end_turn"_s}};
}

// The suggestion the fake AI returns. Its colours come with and without a leading "#" and in both
// cases, and its hashtags come with and without "#". withTheAI expects "#e84a2f" to be shown as
// "#E84A2F", so the preview normalises what it is given.
const QString kSuggestion =
    uR"({"projectName":"Atelier Nova","summary":"Des vélos faits main","offering":"Vélos sur mesure",)"
    uR"("tagline":"Roulez libre","primaryColor":"#e84a2f","secondaryColor":"2F6FE8","accentColor":"FFD166",)"
    uR"("backgroundColor":"FFFFFF","headlineFont":"Noto Serif","bodyFont":"DejaVu Sans",)"
    uR"("toneOfVoice":"Chaleureux","audience":"Cyclistes urbains","hashtags":["#velo","lyon"]})"_s;

// Short waits on purpose, limits that fit a machine whose cores are all busy (the helper's browser alone can take
// tens of seconds to start there).
WebsiteBrandAnalyzer::Timing fastTiming()
{
    // Only settle and scrollPause are kept short. The 4 min deadline is the same as kEnds (240 000
    // ms), so a test waiting for "done" gives the analyzer its whole deadline before it gives up.
    WebsiteBrandAnalyzer::Timing t;
    t.settle = 50ms;
    t.scrollPause = 100ms;
    t.loadTimeout = 2min;
    t.deadline = 4min;
    return t;
}

// How long a test waits for an import to end: only a failing test waits it out.
constexpr int kEnds = 240'000;

} // namespace

// Each test gets new servers, settings, keyring, network manager and AI service from init(), and
// cleanup() drops them all, so no route, key or request carries over from one test to the next.
class tst_WebsiteImportView : public QObject {
    Q_OBJECT

private:
    // m_site serves kSite and m_ai answers as the AI provider. Tests read the requests() of each
    // to see what was or was not asked.
    std::unique_ptr<FakeServer> m_site;
    std::unique_ptr<FakeServer> m_ai;
    std::unique_ptr<TemporarySettings> m_temp;
    std::unique_ptr<Settings> m_settings;
    // The keyring starts empty, so no provider has a key and the AI is unavailable until a test
    // saves one under apiKeyAccount.
    std::unique_ptr<InMemorySecretStore> m_keys;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<AIService> m_service;

    // Every panel starts from the fixture site's base URL and fastTiming. A compact panel shows no
    // thumbnails (see withoutAProviderOnlyColours). An empty OnApply suits the tests that never
    // apply.
    std::unique_ptr<WebsiteImportView> makePanel(WebsiteImportView::OnApply onApply = {}, bool compact = false)
    {
        auto panel = std::make_unique<WebsiteImportView>(*m_service, m_site->baseUrl().toString(), compact,
                                                         std::move(onApply));
        panel->setTiming(fastTiming(), 0ms);
        return panel;
    }
    // The stages the panel went through, in order, without repeats.
    static QList<int> stagesOf(WebsiteImportView &panel, std::function<void()> act)
    {
        // Records the stage each time changed fires, using -1 while stage() is empty, and appends
        // only when the stage differs from the last entry. Emissions loading, loading, capturing
        // give [loading, capturing].
        QList<int> seen;
        auto connection = QObject::connect(&panel, &WebsiteImportView::changed, [&] {
            const int now = panel.stage() ? int(*panel.stage()) : -1;
            if (seen.isEmpty() || seen.last() != now)
                seen.append(now);
        });
        // act must wait for the end of the import itself; stages reached after it returns are not
        // recorded.
        act();
        // The lambda holds seen by reference. Disconnecting before returning keeps later changed
        // signals from writing into a list that no longer exists.
        QObject::disconnect(connection);
        return seen;
    }

private Q_SLOTS:
    // Order matters: the AI service is built on the keyring, settings and network manager, so
    // those must exist first.
    void init()
    {
        m_site = std::make_unique<FakeServer>();
        // Any GET on "/" returns kSite as UTF-8 HTML with status 200.
        m_site->route("GET", u"/"_s).reply(FakeResponse::text(kSite, 200, "text/html; charset=utf-8"));
        m_ai = std::make_unique<FakeServer>();
        m_temp = std::make_unique<TemporarySettings>();
        m_settings = std::make_unique<Settings>(m_temp->settings());
        m_keys = std::make_unique<InMemorySecretStore>();
        m_network = std::make_unique<QNetworkAccessManager>();
        // Without a proxy, requests go straight to the local fake servers.
        m_network->setProxy(QNetworkProxy::NoProxy);
        m_service = std::make_unique<AIService>(*m_keys, *m_settings, *m_network);
        // Sends requests for the claude provider kind to m_ai instead of a real endpoint.
        m_service->setBaseURL(AIProviderKind::claude, m_ai->baseUrl());
    }
    // Resets in the reverse order of init: the service, built from references to the keyring,
    // settings and network manager, goes before them.
    void cleanup()
    {
        m_service.reset();
        m_network.reset();
        m_keys.reset();
        m_settings.reset();
        m_temp.reset();
        m_ai.reset();
        m_site.reset();
    }

    // Traces: a theme colour becomes the primary, and saturated colours fill secondary then
    // accent, so F2F2F2 is passed over. When colours run out, 1F1B16 fills the gaps and FFFFFF is
    // the background. A palette of only white, black and grey gives FFFFFF, 000000, 000000,
    // FFFFFF.
    void colorsOnly_data()
    {
        QTest::addColumn<std::optional<QString>>("theme");
        QTest::addColumn<QStringList>("colors");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("dark theme, saturated colours")
            << std::optional(u"2B2B2B"_s) << QStringList{u"FFFFFF"_s, u"E84A2F"_s, u"2F6FE8"_s, u"F2F2F2"_s}
            << QStringList{u"2B2B2B"_s, u"E84A2F"_s, u"2F6FE8"_s, u"FFFFFF"_s};
        QTest::newRow("all neutral") << std::optional<QString>() << QStringList{u"FFFFFF"_s, u"000000"_s, u"8A8A8A"_s}
                                     << QStringList{u"FFFFFF"_s, u"000000"_s, u"000000"_s, u"FFFFFF"_s};
        QTest::newRow("one colour") << std::optional<QString>() << QStringList{u"E84A2F"_s}
                                    << QStringList{u"E84A2F"_s, u"1F1B16"_s, u"1F1B16"_s, u"FFFFFF"_s};
        QTest::newRow("theme only") << std::optional(u"FF7A59"_s) << QStringList()
                                    << QStringList{u"FF7A59"_s, u"1F1B16"_s, u"1F1B16"_s, u"FFFFFF"_s};
        QTest::newRow("nothing at all") << std::optional<QString>() << QStringList()
                                        << QStringList{u"1F1B16"_s, u"1F1B16"_s, u"1F1B16"_s, u"FFFFFF"_s};
    }
    // The expected list is in the order primary, secondary, accent, background.
    void colorsOnly()
    {
        QFETCH(std::optional<QString>, theme);
        QFETCH(QStringList, colors);
        QFETCH(QStringList, expected);
        WebsiteSnapshot snapshot;
        snapshot.themeColor = theme;
        snapshot.colors = colors;
        const BrandSuggestion s = colorsOnlySuggestion(snapshot);
        QCOMPARE((QStringList{s.primaryColor, s.secondaryColor, s.accentColor, s.backgroundColor}), expected);
    }

    // The name is the title, trimmed, up to the first separator: "Petal-Court | …" gives "Petal"
    // and "Atelier Nova — vélos" gives "Atelier Nova". The headline font is the first font found
    // and the body font the second, or the first again if there is only one. With no fonts both
    // fall back to fixed families. The tagline is the description when there is one, otherwise the
    // raw title. Offering, tone and hashtags stay empty.
    void colorsOnlyTexts()
    {
        WebsiteSnapshot snapshot;
        snapshot.title = u"  Petal-Court | La gestion de salon"_s;
        snapshot.fonts = {u"Fraunces"_s};
        BrandSuggestion s = colorsOnlySuggestion(snapshot);
        QCOMPARE(s.projectName, u"Petal"_s); // cut at the hyphen
        QCOMPARE(s.headlineFont, u"Fraunces"_s);
        QCOMPARE(s.bodyFont, u"Fraunces"_s);
        QCOMPARE(s.tagline, snapshot.title); // no description: the whole title, untrimmed
        snapshot.title = u"Atelier Nova — vélos"_s;
        snapshot.metaDescription = u"Des vélos"_s;
        snapshot.fonts = {u"A"_s, u"B"_s, u"C"_s};
        s = colorsOnlySuggestion(snapshot);
        QCOMPARE(s.projectName, u"Atelier Nova"_s);
        QCOMPARE(s.summary, u"Des vélos"_s);
        QCOMPARE(s.tagline, u"Des vélos"_s);
        QCOMPARE(s.bodyFont, u"B"_s);
        QVERIFY(s.offering.isEmpty() && s.toneOfVoice.isEmpty() && s.hashtags.isEmpty());
        snapshot.fonts.clear();
        s = colorsOnlySuggestion(snapshot);
        QCOMPARE(s.headlineFont, u"SF Pro Display"_s);
        QCOMPARE(s.bodyFont, u"SF Pro Text"_s);
    }

    // stateOf(step, current): a step equal to the current one is current, a later one is pending,
    // an earlier one is passed, and done counts as passed once reached. The tracker lists 3 steps
    // or 4 depending on the bool, like the three stages without a provider and the four with the
    // AI.
    void stageStates()
    {
        using Stage = WebsiteBrandAnalyzer::Stage;
        using State = StageTracker::StepState;
        QCOMPARE(StageTracker::stateOf(Stage::loading, Stage::loading), State::current);
        QCOMPARE(StageTracker::stateOf(Stage::capturing, Stage::loading), State::pending);
        QCOMPARE(StageTracker::stateOf(Stage::loading, Stage::capturing), State::passed);
        QCOMPARE(StageTracker::stateOf(Stage::done, Stage::done), State::passed);
        StageTracker tracker;
        tracker.setCurrent(Stage::capturing, false);
        QCOMPARE(tracker.steps().size(), 3);
        tracker.setCurrent(Stage::capturing, true);
        QCOMPARE(tracker.steps().size(), 4);
    }

    // Labels come out in upper case with "#". The short "#fff" and the unset colours each show as
    // "#000000". Each hashtag gets exactly one leading "#", a "#" inside a tag is dropped ("a#b"
    // becomes "#ab"), and tags are joined by two spaces.
    void previewLabels()
    {
        SuggestionPreview preview;
        BrandSuggestion s;
        s.primaryColor = u"#c2417f"_s;
        s.secondaryColor = u"#fff"_s;
        s.hashtags = {u"#velo"_s, u"lyon"_s, u"a#b"_s};
        preview.setSuggestion(s);
        QCOMPARE(preview.swatchLabels(), (QStringList{u"#C2417F"_s, u"#000000"_s, u"#000000"_s, u"#000000"_s}));
        QCOMPARE(preview.hashtagsText(), u"#velo  #lyon  #ab"_s);
        QVERIFY(preview.taglineText().isEmpty());
        QVERIFY(preview.toneText().isEmpty());
    }

    // An address of whitespace only disables the button; a bare host name without a scheme is
    // enough to enable it.
    void addressRules()
    {
        auto panel = makePanel();
        panel->addressField()->setText(u"   "_s);
        QVERIFY(!panel->analyzeButton()->isEnabled());
        panel->addressField()->setText(u"nova.example"_s);
        QVERIFY(panel->analyzeButton()->isEnabled());
        QCOMPARE(panel->analyzeButton()->text(), u"Analyser"_s);
    }

    // Return (or Enter) in the address starts the import and goes no further: the dialog around the panel, a new
    // project's sheet, does not take it for its default button, which would create the project without the import.
    void returnInTheAddressOnlyImports_data()
    {
        // The columns are plain ints so the key and its modifiers can travel through QTest's data
        // table. Keypad Enter arrives with KeypadModifier, as a real keypad sends it.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void returnInTheAddressOnlyImports()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        // A sheet built like a new project's dialog: the compact panel above a default button that
        // would accept it.
        QDialog sheet;
        auto *layout = new QVBoxLayout(&sheet);
        auto panel = makePanel({}, true);
        layout->addWidget(panel.get());
        auto *create = new QPushButton(u"Créer"_s);
        create->setDefault(true);
        layout->addWidget(create);
        QSignalSpy created(create, &QPushButton::clicked);
        sheet.show();
        panel->setFocus();
        // setFocus on the panel must put focus in the address field, so that the key below goes
        // where a user's typing would.
        QCOMPARE(sheet.focusWidget(), panel->addressField());

        QTest::keyClick(panel->addressField(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(panel->isBusy());
        // The default button was never clicked, the sheet is still open, and result() is still 0,
        // so the key did not accept the dialog.
        QCOMPARE(created.count(), 0);
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.result(), 0);
        layout->removeWidget(panel.get());
        // Destroying the panel while its import is busy must also end the import, before the sheet
        // goes at the end of scope.
        panel.reset(); // the import goes with its panel
    }

    // With a key saved, the AI is available. The run must go through all four stages, take its
    // values from the AI reply, rename the button to "Relancer", and, not being compact, show
    // thumbnails.
    void withTheAI()
    {
        m_keys->save(u"sk-claude"_s, apiKeyAccount(AIProviderKind::claude));
        m_ai->route("POST", u"/v1/messages"_s).reply(FakeResponse::json(claudeReply(kSuggestion)));
        std::optional<BrandSuggestion> applied;
        std::optional<WebsiteSnapshot> appliedSnapshot;
        auto panel = makePanel([&](const BrandSuggestion &s, const WebsiteSnapshot &w) {
            applied = s;
            appliedSnapshot = w;
        });
        panel->show();
        QVERIFY(panel->isAIAvailable());
        const QList<int> stages = stagesOf(*panel, [&] {
            panel->startImport();
            // The wait happens inside act, so stagesOf sees every stage up to done.
            QTRY_VERIFY_WITH_TIMEOUT(panel->stage() == WebsiteBrandAnalyzer::Stage::done, kEnds);
        });
        using Stage = WebsiteBrandAnalyzer::Stage;
        QCOMPARE(stages,
                 (QList<int>{int(Stage::loading), int(Stage::capturing), int(Stage::analyzing), int(Stage::done)}));
        QVERIFY(!panel->error());
        QCOMPARE(panel->suggestion()->projectName, u"Atelier Nova"_s);
        QCOMPARE(panel->preview()->swatchLabels().first(), u"#E84A2F"_s);
        QCOMPARE(panel->analyzeButton()->text(), u"Relancer"_s);
        QVERIFY(panel->thumbnailCount() > 0);
        // apply hands both the suggestion and the snapshot to OnApply. The snapshot keeps the
        // whole page title, separator included.
        panel->apply();
        QVERIFY(applied);
        QCOMPARE(applied->tagline, u"Roulez libre"_s);
        QCOMPARE(appliedSnapshot->title, u"Atelier Nova | Vélos faits main"_s);
    }

    // Without a key there is no analyzing stage: the colours-only suggestion takes the name from
    // the title and the summary from the meta description, and the AI server gets no request at
    // all.
    void withoutAProviderOnlyColours()
    {
        auto panel = makePanel({}, true);
        QVERIFY(!panel->isAIAvailable());
        const QList<int> stages = stagesOf(*panel, [&] {
            panel->startImport();
            QTRY_VERIFY_WITH_TIMEOUT(panel->stage() == WebsiteBrandAnalyzer::Stage::done, kEnds);
        });
        using Stage = WebsiteBrandAnalyzer::Stage;
        QCOMPARE(stages, (QList<int>{int(Stage::loading), int(Stage::capturing), int(Stage::done)}));
        QVERIFY(!panel->error());
        QCOMPARE(panel->suggestion()->projectName, u"Atelier Nova"_s);
        QCOMPARE(panel->suggestion()->summary, u"Des vélos faits main à Lyon"_s);
        QCOMPARE(panel->thumbnailCount(), 0); // compact
        QVERIFY(m_ai->requests().isEmpty());
    }

    // "Captures et styles" is the step in progress while the captures are taken, not once they are over.
    void progressFollowsTheAnalyzer()
    {
        auto panel = makePanel({}, true);
        WebsiteBrandAnalyzer::Timing timing = fastTiming();
        // A 600 ms settle keeps the capturing stage open long enough for a changed signal to
        // arrive while the captures are still under way.
        timing.settle = 600ms;
        panel->setTiming(timing, 0ms);
        std::optional<bool> capturedWhenShown;
        // Only the first changed signal in the capturing stage is recorded; a snapshot already
        // present then would mean the step was shown only after the captures.
        connect(panel.get(), &WebsiteImportView::changed, this, [&] {
            if (!capturedWhenShown && panel->stage() == WebsiteBrandAnalyzer::Stage::capturing)
                capturedWhenShown = panel->snapshot().has_value();
        });
        panel->startImport();
        QTRY_VERIFY_WITH_TIMEOUT(panel->stage() == WebsiteBrandAnalyzer::Stage::done, kEnds);
        QCOMPARE(capturedWhenShown, std::optional(false));
    }

    // The analysis puts no window of its own on the desktop: the application creates none, and the helper draws
    // off screen even when the session around it has a display (here one it could not reach).
    void analysisOpensNoWindow()
    {
        auto panel = makePanel({}, true);
        panel->show();
        // Counts the top-level widgets that are visible. It is compared before and after, while
        // the timer below catches any window that only appears briefly.
        const auto visibleWindows = [] {
            const QWidgetList all = QApplication::topLevelWidgets();
            return std::count_if(all.begin(), all.end(), [](QWidget *w) { return w->isVisible(); });
        };
        const qsizetype before = QApplication::topLevelWidgets().size();
        const auto shownBefore = visibleWindows();
        qsizetype most = before;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this,
                [&] { most = std::max(most, qsizetype(QApplication::topLevelWidgets().size())); });
        // Every 10 ms the highest top-level widget count seen so far is kept in most.
        watch.start(10);
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        const QByteArray display = qgetenv("DISPLAY");
        // Only what startImport launches runs under the xcb platform and display ":97". The saved
        // values are put back before the checks, so the rest of the run sees the original
        // environment.
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", ":97");
        panel->startImport();
        QTRY_VERIFY_WITH_TIMEOUT(panel->stage() == WebsiteBrandAnalyzer::Stage::done || panel->error(), kEnds);
        qputenv("QT_QPA_PLATFORM", platform);
        qputenv("DISPLAY", display);
        QVERIFY2(!panel->error(), qPrintable(panel->error().value_or(QString())));
        // The peak never rose above the starting count, so not even a short-lived top-level widget
        // was created, and the number of visible windows is unchanged.
        QCOMPARE(most, before);
        QCOMPARE(visibleWindows(), shownBefore);
    }

    // When the AI answers 500, the import still reaches done: the error wraps the AI's reason in a
    // fixed French sentence, and the suggestion is the colours-only one, whose offering is empty.
    void aiFailureFallsBackToColours()
    {
        m_keys->save(u"sk-claude"_s, apiKeyAccount(AIProviderKind::claude));
        m_ai->route("POST", u"/v1/messages"_s)
            .reply(FakeResponse::json(QJsonObject{{u"error"_s, QJsonObject{{u"message"_s, u"Internal"_s}}}}, 500));
        auto panel = makePanel();
        panel->startImport();
        QTRY_VERIFY_WITH_TIMEOUT(panel->stage() == WebsiteBrandAnalyzer::Stage::done, kEnds);
        QVERIFY(panel->error());
        QVERIFY2(panel->error()->startsWith(u"L'IA n'a pas pu analyser le site ("_s), qPrintable(*panel->error()));
        QVERIFY(panel->error()->endsWith(u"). Couleurs relevées automatiquement à la place."_s));
        QVERIFY(panel->suggestion());
        QVERIFY(panel->suggestion()->offering.isEmpty());
    }

    // The address points at the base URL of a server that has just been destroyed. Loading fails,
    // the stage goes back to empty, there is no suggestion, and apply does not call OnApply.
    void siteThatDoesNotLoad()
    {
        bool applied = false;
        auto panel = makePanel([&](const BrandSuggestion &, const WebsiteSnapshot &) { applied = true; });
        QUrl dead = m_site->baseUrl();
        m_site.reset(); // nobody listens there any more
        panel->addressField()->setText(dead.toString());
        panel->startImport();
        QTRY_VERIFY_WITH_TIMEOUT(panel->error().has_value(), kEnds);
        QVERIFY2(panel->error()->startsWith(u"Impossible de charger le site"_s), qPrintable(*panel->error()));
        QVERIFY(!panel->stage());
        QVERIFY(!panel->suggestion());
        panel->apply();
        QVERIFY(!applied);
        // m_site holds a server again, as in every other test, when cleanup resets it.
        m_site = std::make_unique<FakeServer>();
    }

    // Waiting until the site has a request makes sure the import has really started before the
    // panel is destroyed.
    void closingAbandonsTheImport()
    {
        m_keys->save(u"sk-claude"_s, apiKeyAccount(AIProviderKind::claude));
        m_ai->route("POST", u"/v1/messages"_s).reply(FakeResponse::json(claudeReply(kSuggestion)));
        bool applied = false;
        auto panel = makePanel([&](const BrandSuggestion &, const WebsiteSnapshot &) { applied = true; });
        QPointer<WebsiteImportView> guard(panel.get());
        panel->startImport();
        QTRY_VERIFY_WITH_TIMEOUT(!m_site->requests().isEmpty(), kEnds);
        panel.reset(); // the sheet closes mid-import
        // 300 ms gives any pending work time to run. Afterwards the panel must be gone, must not
        // have applied anything, and must never have reached the AI.
        QTest::qWait(300);
        QVERIFY(!guard);
        QVERIFY(!applied);
        QVERIFY(m_ai->requests().isEmpty());
    }
};

// A main of its own, so that the environment is set before QApplication exists. Values already set
// by the caller are kept, and offscreen is only the default.
int main(int argc, char **argv)
{
    // The site reader inherits this environment: as root, Chromium runs only without its sandbox.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tst_WebsiteImportView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WebsiteImportView.moc"
