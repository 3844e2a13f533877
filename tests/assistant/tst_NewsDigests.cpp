// News digests: the provider chosen for research, the exact research prompt, one digest per project and UTC day
// in memory and in the settings cache (names folding alike share it), failures retried at the next run, old
// cache keys pruned, and a project deleted while another is researched.
#include "AssistantServices.h"

#include "support/StartedTask.h"

#include "support/TestMain.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Request path of the claude provider; tests route their canned claude replies to it.
const QString kClaude = u"/v1/messages"_s;

} // namespace

// Inherits the shared service fixture privately, so the slots reach its members such as
// m_settings, m_keys, m_server, m_store and m_context directly.
class tst_NewsDigests : public QObject, private AssistantServices {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void providerChoice_data();
    void providerChoice();
    void researchPrompt_data();
    void researchPrompt();
    void disabledStillServesTheCache();
    void namesFoldingAlikeShareADigest();
    void failureInTheMiddleIsRetried();
    void cacheKeyUsesTheUtcDate();
    void memoryEntryServesOnlyItsDay();
    void oldKeysArePruned();
    void projectDeletedDuringAResearch();

private:
    Project *project(const QString &name, const QString &market = {}, const QString &summary = {});
    bool refresh(const QList<Project *> &projects);
};

void tst_NewsDigests::initTestCase()
{
    // The French default locale sets the weekday and month wording of the research prompt and,
    // when a project has no market, the country it names, France and FR in the first
    // researchPrompt row.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

void tst_NewsDigests::init()
{
    openServices();
    // A fresh store for each test, built after the services open, over their settings and an
    // environment made from m_env, so later changes to *m_env.clock reach the store.
    m_store = std::make_unique<AssistantStore>(*m_settings, m_env.make());
}

void tst_NewsDigests::cleanup()
{
    closeServices();
}

Project *tst_NewsDigests::project(const QString &name, const QString &market, const QString &summary)
{
    // Every project gets the tagline L'accroche, which the research prompt uses when the summary
    // is empty.
    Project *p = m_context->insert(std::make_unique<Project>(name, u"L'accroche"_s, u"✨"_s, u"000000"_s));
    p->setMarket(market);
    p->setSummary(summary);
    return p;
}

bool tst_NewsDigests::refresh(const QList<Project *> &projects)
{
    // Runs the news task to completion and returns its value; a task that fails also counts as
    // false.
    const auto outcome = runToEnd(m_store->refreshNews(projects, m_ai.get()));
    return outcome.succeeded() && outcome.value();
}

void tst_NewsDigests::providerChoice_data()
{
    QTest::addColumn<QString>("defaultKind");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("used"); // "claude", "gemini" or empty for no request
    QTest::newRow("claude key") << QString() << QStringList{u"claude"_s} << u"claude"_s;
    // An openai default is not used for research: with gemini and openai keys saved, gemini
    // answers.
    QTest::newRow("default openai, gemini key only")
        << u"openai"_s << QStringList{u"gemini"_s, u"openai"_s} << u"gemini"_s;
    QTest::newRow("default gemini with both keys")
        << u"gemini"_s << QStringList{u"claude"_s, u"gemini"_s} << u"gemini"_s;
    // An openai key alone sends no request, and refresh returns false.
    QTest::newRow("openai key only") << u"openai"_s << QStringList{u"openai"_s} << QString();
    QTest::newRow("nothing") << QString() << QStringList() << QString();
}

void tst_NewsDigests::providerChoice()
{
    QFETCH(QString, defaultKind);
    QFETCH(QStringList, keys);
    QFETCH(QString, used);
    if (!defaultKind.isEmpty())
        m_settings->setValue(AIService::defaultProviderKey, defaultKind);
    for (const QString &kind : keys)
        m_keys->save(u"key"_s, u"ai.apikey."_s + kind);
    m_server->route("POST", kClaude).reply(claudeTextReply(u"Fait du jour"_s));
    // Gemini requests are matched on the :generateContent suffix rather than a fixed path; both
    // providers answer the same text, so only the request path tells which one ran.
    m_server->routeWhere([](const FakeRequest &r) { return r.path.endsWith(u":generateContent"_s); })
        .reply(FakeResponse::json(
            QJsonObject{{u"candidates"_s,
                         QJsonArray{QJsonObject{
                             {u"content"_s,
                              QJsonObject{{u"parts"_s, QJsonArray{QJsonObject{{u"text"_s, u"Fait du jour"_s}}}}}}}}}}));

    Project *nova = project(u"Nova"_s);
    QCOMPARE(refresh({nova}), !used.isEmpty());
    if (used.isEmpty()) {
        QVERIFY(m_server->requests().isEmpty());
        return;
    }
    QCOMPARE(m_server->requests().size(), 1);
    // The single request's path tells the providers apart: the :generateContent suffix for gemini,
    // the claude path otherwise.
    QCOMPARE(m_server->requests().first().path.endsWith(u":generateContent"_s), used == u"gemini");
    QCOMPARE(m_store->newsDigests().value(u"Nova"_s), u"Fait du jour"_s);
    // The digest is also written to the settings cache, under the folded name and the fixture
    // clock's UTC day.
    QCOMPARE(m_settings->text(u"vesko.news.nova.2026-12-10"_s), u"Fait du jour"_s);
}

void tst_NewsDigests::researchPrompt_data()
{
    QTest::addColumn<QString>("market");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("country"); // sent as the search location
    // The fixed instructions that every expected prompt ends with, after the country line.
    const QString tail =
        u".\nTrouve 5 actualités, tendances ou événements des 3 dernières semaines (ou à venir dans les 3 prochaines semaines) utiles pour créer des publications réseaux sociaux pour ce projet : secteur d'activité, clients visés, saison, événements locaux, réglementation.\nUne ligne par fait : date — fait — idée de post. Pas d'introduction ni de conclusion."_s;
    QTest::newRow("no market, French locale")
        << QString() << u"Vélos pliants."_s
        << u"Nous sommes le jeudi 10 décembre 2026.\nProjet : Nova. Vélos pliants.\nPays : France"_s + tail << u"FR"_s;
    // An empty summary falls back to the project's tagline after Projet : Nova.
    QTest::newRow("Switzerland, empty summary gives the tagline")
        << u"CH"_s << QString()
        << u"Nous sommes le jeudi 10 décembre 2026.\nProjet : Nova. L'accroche\nPays : Suisse"_s + tail << u"CH"_s;
    // A code with no known country name stays as written in the prompt and sends an empty search
    // location country.
    QTest::newRow("unknown code kept as written")
        << u"ZZZ"_s << u"x"_s << u"Nous sommes le jeudi 10 décembre 2026.\nProjet : Nova. x\nPays : ZZZ"_s + tail
        << QString();
}

void tst_NewsDigests::researchPrompt()
{
    QFETCH(QString, market);
    QFETCH(QString, summary);
    QFETCH(QString, prompt);
    QFETCH(QString, country);
    // Only a claude key is saved, so the request body has the claude layout with a tools array.
    m_keys->save(u"key"_s, u"ai.apikey.claude"_s);
    m_server->route("POST", kClaude).reply(claudeTextReply(u"ok"_s));
    QVERIFY(refresh({project(u"Nova"_s, market, summary)}));
    const FakeRequest &request = m_server->requests().first();
    QCOMPARE(firstMessageText(request), prompt);
    // The first tool carries the search settings: at most three uses, and the country of the row.
    const QJsonObject tool =
        QJsonDocument::fromJson(request.body).object().value(u"tools"_s).toArray().first().toObject();
    QCOMPARE(tool.value(u"max_uses"_s).toInt(), 3);
    QCOMPARE(tool.value(u"user_location"_s).toObject().value(u"country"_s).toString(), country);
}

void tst_NewsDigests::disabledStillServesTheCache()
{
    m_keys->save(u"key"_s, u"ai.apikey.claude"_s);
    // With news turned off, refresh sends nothing and returns false, yet a digest already cached
    // under today's key is still read.
    m_settings->setValue(AssistantStore::newsEnabledKey, false);
    m_settings->setValue(u"vesko.news.nova.2026-12-10"_s, u"En cache"_s);
    Project *nova = project(u"Nova"_s);
    Project *other = project(u"Autre"_s);
    QVERIFY(!m_store->isNewsEnabled());
    QVERIFY(!refresh({nova, other}));
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(m_store->newsDigest(*nova), std::optional<QString>(u"En cache"_s));
    // A project with nothing cached gets no digest at all, not an empty one.
    QCOMPARE(m_store->newsDigest(*other), std::nullopt);
    // The system prompt quotes the cached digest under the project's name in brackets.
    QVERIFY(m_store->systemPrompt({nova}, {}).contains(u"[Nova]\nEn cache"_s));

    // A text value that is not a boolean still counts as enabled.
    m_settings->setValue(AssistantStore::newsEnabledKey, u"peut-être"_s);
    QVERIFY(m_store->isNewsEnabled());
}

void tst_NewsDigests::namesFoldingAlikeShareADigest()
{
    m_keys->save(u"key"_s, u"ai.apikey.claude"_s);
    m_server->route("POST", kClaude).reply(claudeTextReply(u"Café du jour"_s));
    Project *accented = project(u"Café"_s);
    Project *plain = project(u"cafe"_s);
    // Café and cafe fold to one key, so a single request serves both, and each original name maps
    // to the shared digest.
    QVERIFY(refresh({accented, plain}));
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_store->newsDigests(),
             (AssistantStore::NewsDigestMap{{u"Café"_s, u"Café du jour"_s}, {u"cafe"_s, u"Café du jour"_s}}));
    // The cache key lower-cases the name and drops its accent.
    QCOMPARE(m_store->newsCacheKey(*plain), u"vesko.news.cafe.2026-12-10"_s);
}

void tst_NewsDigests::failureInTheMiddleIsRetried()
{
    m_keys->save(u"key"_s, u"ai.apikey.claude"_s);
    // Replies are served in order: Alpha gets Un, Beta a 529 error, Gamma Trois, and any later
    // request Deux.
    m_server->route("POST", kClaude)
        .queue(claudeTextReply(u"Un"_s))
        .queue(FakeResponse::json(QJsonObject{{u"error"_s, QJsonObject{{u"message"_s, u"surchargé"_s}}}}, 529))
        .queue(claudeTextReply(u"Trois"_s))
        .reply(claudeTextReply(u"Deux"_s));
    QSignalSpy researching(m_store.get(), &AssistantStore::researchingProjectsChanged);
    Project *a = project(u"Alpha"_s);
    Project *b = project(u"Beta"_s);
    Project *c = project(u"Gamma"_s);
    // Beta's failure does not stop the run: three requests are sent, and only Alpha and Gamma keep
    // a digest.
    QVERIFY(refresh({a, b, c}));
    QCOMPARE(m_server->requests().size(), 3);
    QCOMPARE(m_store->newsDigests().keys(), (QStringList{u"Alpha"_s, u"Gamma"_s}));
    QVERIFY(m_store->researchingProjects().isEmpty());
    // Six change signals for the three researched projects.
    QCOMPARE(researching.count(), 6);

    // The second run asks only for Beta, the one project with no digest for today, and gets the
    // default reply Deux.
    QVERIFY(refresh({a, b, c}));
    QCOMPARE(m_server->requests().size(), 4);
    QCOMPARE(m_store->newsDigests().value(u"Beta"_s), u"Deux"_s);
    // With every project served, a third run sends nothing and returns false.
    QVERIFY(!refresh({a, b, c}));
    QCOMPARE(m_server->requests().size(), 4);
}

void tst_NewsDigests::cacheKeyUsesTheUtcDate()
{
    Project *p = project(u"Café Lumière"_s);
    *m_env.clock = paris(u"2026-12-11 00:30"_s); // 23:30 UTC on the 10th
    // The name folds to cafelumiere, with the space and accents dropped; the day is taken in UTC,
    // and Paris in winter is one hour ahead, so 00:30 is still the 10th.
    QCOMPARE(m_store->newsCacheKey(*p), u"vesko.news.cafelumiere.2026-12-10"_s);
    *m_env.clock = paris(u"2026-12-11 01:00"_s);
    QCOMPARE(m_store->newsCacheKey(*p), u"vesko.news.cafelumiere.2026-12-11"_s);
}

void tst_NewsDigests::memoryEntryServesOnlyItsDay()
{
    m_keys->save(u"key"_s, u"ai.apikey.claude"_s);
    // The first request is answered with Jeudi, every later one with Vendredi.
    m_server->route("POST", kClaude).queue(claudeTextReply(u"Jeudi"_s)).reply(claudeTextReply(u"Vendredi"_s));
    Project *nova = project(u"Nova"_s);
    QVERIFY(refresh({nova}));
    QCOMPARE(m_store->newsDigest(*nova), std::optional<QString>(u"Jeudi"_s));

    // The application keeps running into the next UTC day: yesterday's digest is not today's.
    *m_env.clock = paris(u"2026-12-11 09:00"_s);
    // Once the clock is on the next day, the memory entry no longer counts, and the system prompt
    // drops it too.
    QCOMPARE(m_store->newsDigest(*nova), std::nullopt);
    QVERIFY(!m_store->systemPrompt({nova}, {}).contains(u"Jeudi"_s));
    // A new refresh researches again and stores the new day's digest, for two requests in total.
    QVERIFY(refresh({nova}));
    QCOMPARE(m_store->newsDigest(*nova), std::optional<QString>(u"Vendredi"_s));
    QCOMPARE(m_server->requests().size(), 2);
}

void tst_NewsDigests::oldKeysArePruned()
{
    m_keys->save(u"key"_s, u"ai.apikey.claude"_s);
    m_server->route("POST", kClaude).reply(claudeTextReply(u"Neuf"_s));
    // Two stale news keys from earlier days, plus today's key for a project that this run does not
    // research.
    m_settings->setValue(u"vesko.news.nova.2026-12-08"_s, u"vieux"_s);
    m_settings->setValue(u"vesko.news.autre.2026-12-09"_s, u"vieux"_s);
    m_settings->setValue(u"vesko.news.autre.2026-12-10"_s, u"du jour"_s);
    m_settings->setValue(AssistantStore::newsEnabledKey, true);
    m_settings->setValue(AssistantStore::providerKey, u"claude"_s);
    QVERIFY(refresh({project(u"Nova"_s)}));
    // After the run, only today's news keys and the non-news settings remain; stale keys are
    // removed for both projects, including the one that was not refreshed.
    QStringList keys = m_settings->backing().allKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{u"vesko.assistant.provider"_s, u"vesko.news.autre.2026-12-10"_s,
                                u"vesko.news.enabled"_s, u"vesko.news.nova.2026-12-10"_s}));
}

void tst_NewsDigests::projectDeletedDuringAResearch()
{
    m_keys->save(u"key"_s, u"ai.apikey.claude"_s);
    // The claude reply is held back until release, so the test can act while the first research
    // waits.
    m_server->route("POST", kClaude).reply(claudeTextReply(u"ok"_s).heldBack());
    Project *first = project(u"Premier"_s);
    Project *second = project(u"Second"_s);
    QSignalSpy held(m_server.get(), &FakeServer::answerHeld);
    StartedTask<bool> outcome(m_store->refreshNews({first, second}, m_ai.get()));
    // Waits up to sixty seconds for the server to hold the first answer.
    QVERIFY(held.wait(60000));
    // Only Premier is being researched at that moment; Second has not started.
    QCOMPARE(m_store->researchingProjects(), QSet<QString>{u"Premier"_s});
    // Second is deleted while still waiting; after the release the run ends with true, sends no
    // request for it and stores no digest for it.
    m_context->deleteObject(second);
    m_server->release();
    QVERIFY(outcome.wait());
    QVERIFY(outcome.succeeded() && outcome.value());
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_store->newsDigests().keys(), QStringList{u"Premier"_s});
}

VESKO_TEST_MAIN(tst_NewsDigests)
#include "tst_NewsDigests.moc"
