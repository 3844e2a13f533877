// Idea cards: the preset cards from projects and occasions, the once-a-day key, and the AI's cards replacing the
// presets (only the first four, never on a bad answer, never two requests at once).
#include "AssistantServices.h"

#include "support/TestMain.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Every slot routes the fake server's Claude replies on this path.
const QString kMessagesPath = u"/v1/messages"_s;

// A JSON reply with count ideas titled "Idée 0", "Idée 1"…, each for Nova with the "sparkles"
// symbol.
QString ideasReply(int count)
{
    QJsonArray ideas;
    for (int i = 0; i < count; ++i)
        ideas.append(QJsonObject{{u"title"_s, u"Idée "_s + QString::number(i)},
                                 {u"prompt"_s, u"Fais "_s + QString::number(i)},
                                 {u"symbol"_s, u"sparkles"_s},
                                 {u"projectName"_s, u"Nova"_s}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u"ideas"_s, ideas}}).toJson());
}

QStringList titles(const QList<AssistantIdea> &ideas)
{
    QStringList out;
    for (const AssistantIdea &idea : ideas)
        out << idea.title;
    return out;
}

} // namespace

// The services it opens and closes supply the settings, keys, model, fake server, AI client and
// store used here.
class tst_IdeaCards : public QObject, private AssistantServices {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void presetCards();
    void keyAndOncePerDay();
    void aiCardsReplaceThePresets();
    void badAnswersKeepThePresets_data();
    void badAnswersKeepThePresets();
    void oneRequestAtATime();

private:
    void load(bool force, std::optional<AIProviderKind> kind = std::nullopt);

    // Set in init() and cleared in cleanup() before the model that owns it is closed.
    Project *m_nova = nullptr;
};

void tst_IdeaCards::initTestCase()
{
    // The cards, prompts and dates checked here are French.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

void tst_IdeaCards::init()
{
    openServices();
    // A Claude key, so that loading with AIProviderKind::claude can send a request.
    m_keys->save(u"sk"_s, u"ai.apikey.claude"_s);
    AssistantEnvironment env = m_env.make();
    // The variety seed in the ideas prompt comes out as 9999 with this, as
    // aiCardsReplaceThePresets checks.
    env.random = [](quint32 bound) { return bound - 1; }; // no shuffling; the seed is the bound
    // Replaces the store with one that uses this fixed random function.
    m_store = std::make_unique<AssistantStore>(*m_settings, env);
    m_nova = m_context->insert(std::make_unique<Project>(u"Nova"_s, u"Vélos"_s, u"🚲"_s, u"000000"_s));
    m_nova->setSummary(u"Vélos pliants"_s);
    // The French market gives the French occasions for the cards.
    m_nova->setMarket(u"FR"_s);
}

void tst_IdeaCards::cleanup()
{
    m_nova = nullptr;
    closeServices();
}

void tst_IdeaCards::load(bool force, std::optional<AIProviderKind> kind)
{
    // Passes every project in the model, the test AI client, the optional provider and the force
    // flag.
    m_store->loadIdeas(m_context->fetch<Project>(), m_ai.get(), kind, force);
}

void tst_IdeaCards::presetCards()
{
    // Three occasions within 45 days (Christmas, New Year's Eve, New Year), then the four fixed cards.
    const QList<AssistantIdea> cards = m_store->fallbackIdeas({m_nova});
    // Without shuffling, the first four of the seven cards are kept: three occasions, then
    // "Coulisses".
    QCOMPARE(titles(cards), (QStringList{u"Noël"_s, u"Réveillon du Nouvel An"_s, u"Nouvel An"_s, u"Coulisses"_s}));
    QCOMPARE(cards.first().prompt,
             u"Prépare 2 publications pour Noël (25 décembre) sur Nova, en reliant l'événement à notre activité."_s);
    QCOMPARE(cards.first().symbol, u"gift.fill"_s);
    QCOMPARE(
        cards.at(3).prompt,
        u"Planifie 2 publications coulisses sur Nova cette semaine : l'équipe, la fabrication du produit, les petites victoires."_s);
    QCOMPARE(cards.at(3).symbol, u"person.2.fill"_s);
    QCOMPARE(cards.at(3).projectName, u"Nova"_s);

    // With shuffling, four of the seven cards remain.
    AssistantEnvironment env = m_env.make();
    int calls = 0;
    // Alternates between 0 and 1 so the order changes.
    env.random = [&calls](quint32) { return quint32(calls++ % 2); };
    const AssistantStore shuffling(*m_settings, env);
    const QList<AssistantIdea> shuffled = shuffling.fallbackIdeas({m_nova});
    QCOMPARE(shuffled.size(), 4);
    // Six draws for the seven cards.
    QCOMPARE(calls, 6);
    QVERIFY(shuffled != cards);
}

void tst_IdeaCards::keyAndOncePerDay()
{
    QSignalSpy ideas(m_store.get(), &AssistantStore::ideasChanged);
    QSignalSpy loading(m_store.get(), &AssistantStore::isLoadingIdeasChanged);
    // With no provider, only the preset cards are set, and no loading state is entered.
    load(false);
    const qint64 midnight = paris(u"2026-12-10 00:00"_s).toSecsSinceEpoch();
    // The key starts with the day's Paris midnight in seconds. The trailing number follows the
    // summary's length: 13 characters in "Vélos pliants", 21 after the edit below.
    QCOMPARE(m_store->ideasKey(), QString::number(midnight) + u".0|Nova13"_s);
    QCOMPARE(m_store->ideas().size(), 4);
    QCOMPARE(ideas.count(), 1);
    QCOMPARE(loading.count(), 0);

    load(false, AIProviderKind::claude); // same day, same projects: nothing, not even the AI
    QCOMPARE(ideas.count(), 1);
    QVERIFY(m_server->requests().isEmpty());

    m_nova->setSummary(u"Vélos pliants, légers"_s);
    // The key follows the new summary, but without force the cards are not replaced.
    load(false);
    QCOMPARE(m_store->ideasKey(), QString::number(midnight) + u".0|Nova21"_s);
    QCOMPARE(ideas.count(), 1); // the cards shown stay unless forced

    // No project: nothing changes, even forced.
    m_store->loadIdeas({}, m_ai.get(), AIProviderKind::claude, true);
    QCOMPARE(m_store->ideas().size(), 4);
    QVERIFY(!m_store->ideasKey().isEmpty());
}

void tst_IdeaCards::aiCardsReplaceThePresets()
{
    // Six ideas after some prose; only four are expected to remain.
    m_server->route("POST", kMessagesPath).reply(claudeTextReply(u"Voilà : "_s + ideasReply(6)));
    // A news digest for Nova dated today. The system prompt below shows it under "[Nova]".
    m_settings->setValue(u"vesko.news.nova.2026-12-10"_s, u"Salon du cycle"_s);
    load(true, AIProviderKind::claude);
    QVERIFY(m_store->isLoadingIdeas());
    // While the request runs, the preset cards are still shown.
    QCOMPARE(titles(m_store->ideas()).first(), u"Noël"_s);
    QTRY_VERIFY(!m_store->isLoadingIdeas());
    // The AI's cards replace the presets entirely, cut to the first four.
    QCOMPARE(titles(m_store->ideas()), (QStringList{u"Idée 0"_s, u"Idée 1"_s, u"Idée 2"_s, u"Idée 3"_s}));

    const QJsonObject body = QJsonDocument::fromJson(m_server->requests().first().body).object();
    const QString system = body.value(u"system"_s).toString();
    QVERIFY2(
        system.startsWith(
            u"Tu proposes 4 idées de publications réseaux sociaux, variées et concrètes, pour les projets ci-dessous. Nous sommes le jeudi 10 décembre 2026.\n"_s),
        qPrintable(system));
    QVERIFY(system.contains(
        u"\nVeille d'actualité du jour :\n[Nova]\nSalon du cycle\nRepères de calendrier (à n'utiliser que s'ils sont vraiment pertinents) : Noël le 25 décembre ; Réveillon du Nouvel An le 31 décembre ; Nouvel An le 1 janvier ; Soldes d'hiver le 13 janvier.\n"_s));
    QVERIFY(system.endsWith(
        u", en français, 1 à 2 phrases. projectName : nom exact du projet.\nGraine de variété : 9999."_s));
    QCOMPARE(firstMessageText(body), u"Donne les 4 idées au format JSON demandé."_s);
    QCOMPARE(body.value(u"max_tokens"_s).toInt(), 2000);
    // The schema sent with the request is exactly ideasSchema().
    QCOMPARE(body.value(u"output_config"_s).toObject().value(u"format"_s).toObject().value(u"schema"_s).toObject(),
             QJsonDocument::fromJson(AssistantStore::ideasSchema().toUtf8()).object());
}

void tst_IdeaCards::badAnswersKeepThePresets_data()
{
    QTest::addColumn<QString>("reply");
    // Each row is a reply the store must reject: an empty list, text with no JSON, and an idea
    // missing its symbol.
    QTest::newRow("no ideas") << ideasReply(0);
    QTest::newRow("not JSON") << u"Aucune idée."_s;
    QTest::newRow("an idea without symbol")
        << u"{\"ideas\":[{\"title\":\"t\",\"prompt\":\"p\",\"projectName\":\"n\"}]}"_s;
}

void tst_IdeaCards::badAnswersKeepThePresets()
{
    QFETCH(QString, reply);
    m_server->route("POST", kMessagesPath).reply(claudeTextReply(reply));
    // Not forced, but this is the first load of the day, so the request is sent.
    load(false, AIProviderKind::claude);
    QTRY_VERIFY(!m_store->isLoadingIdeas());
    // After a rejected answer, the same four preset cards remain.
    QCOMPARE(titles(m_store->ideas()).first(), u"Noël"_s);
    QCOMPARE(m_store->ideas().size(), 4);
}

void tst_IdeaCards::oneRequestAtATime()
{
    // The answer is held until release(), so the first request stays in flight.
    m_server->route("POST", kMessagesPath).reply(claudeTextReply(ideasReply(2)).heldBack());
    QSignalSpy held(m_server.get(), &FakeServer::answerHeld);
    load(false, AIProviderKind::claude);
    // Waits until the request has reached the server and is being held.
    QVERIFY(held.wait(60000));
    m_nova->setName(u"Nova Bikes"_s);
    // A forced load with changed projects still sends nothing while a request is in progress.
    load(true, AIProviderKind::claude);
    QCOMPARE(m_server->requests().size(), 1);
    m_server->release();
    QTRY_VERIFY(!m_store->isLoadingIdeas());
    // The first request's two ideas replace all the presets, even though there are fewer than
    // four.
    QCOMPARE(titles(m_store->ideas()), (QStringList{u"Idée 0"_s, u"Idée 1"_s}));
}

VESKO_TEST_MAIN(tst_IdeaCards)
#include "tst_IdeaCards.moc"
