// The assistant store itself: the persisted provider choice, change notifications, starting a new conversation
// (which proposals go), answered questions, name folding, plan decoding, step titles, and the prompt builders'
// edge cases that the end-to-end golden files do not show.
#include "AssistantFixture.h"

#include "ai/AIProviderError.h"
#include "ai/ReplyDecoding.h"
#include "assistant/AssistantStore.h"
#include "model/PostVariant.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/TemporarySettings.h"

#include "support/TestMain.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

// Each slot gets a fresh settings file, in-memory model and store from init(), so no slot sees
// another's settings, posts or conversation.
class tst_AssistantStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void providerSetting_data();
    void providerSetting();
    void selectingAKindIsSaved();
    void resetDeletesOnlyUnkeptProposals_data();
    void resetDeletesOnlyUnkeptProposals();
    void resetWithoutContextKeepsPostsAndClearsTheConversation();
    void markAnsweredOnce();
    void propertiesForViews();
    void projectNameKey_data();
    void projectNameKey();
    void planDecoding_data();
    void planDecoding();
    void stepTitles();
    void systemPromptEdges();
    void conversationPromptEdges();

private:
    void failedSend(const QString &text, const QList<Project *> &selected = {});

    // cleanup() releases these four in the reverse of the order init() builds them.
    std::unique_ptr<TemporarySettings> m_settingsFile;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<ModelContext> m_context;
    std::unique_ptr<AssistantStore> m_store;
    // Lives for the whole test case: init() only resets its clock, and each store is built from
    // its own m_env.make().
    TestEnvironment m_env;
};

void tst_AssistantStore::initTestCase()
{
    // Set once for every slot, because the expected prompt texts, weekday names and error messages
    // are all French.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

void tst_AssistantStore::init()
{
    m_settingsFile = std::make_unique<TemporarySettings>();
    m_settings = std::make_unique<Settings>(m_settingsFile->settings());
    m_context = ModelContext::openInMemory(veskoSchema());
    // With autosave off, the model is saved only when a slot calls save() itself, as
    // resetDeletesOnlyUnkeptProposals does.
    m_context->setAutosaveEnabled(false);
    *m_env.clock = paris(u"2026-12-10 17:20"_s);
    // Built after the clock is set, from a fresh environment.
    m_store = std::make_unique<AssistantStore>(*m_settings, m_env.make());
}

void tst_AssistantStore::cleanup()
{
    // The store goes first, before the model and the settings it was built with.
    m_store.reset();
    m_context.reset();
    m_settings.reset();
    m_settingsFile.reset();
}

// A request without an AI service ends at once with an error turn: a quick way to fill the conversation.
void tst_AssistantStore::failedSend(const QString &text, const QList<Project *> &selected)
{
    // The null AI service is what makes the request fail at once; the QVERIFY below checks that
    // the store is no longer working when send() returns.
    m_store->send(text, selected, m_context->fetch<Project>(), {}, m_context.get(), nullptr, std::nullopt);
    QVERIFY(!m_store->isWorking());
}

void tst_AssistantStore::providerSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    // The first two rows show that only the exact lowercase raw words map to a kind.
    QTest::addColumn<QString>("kind"); // empty: none
    QTest::newRow("apple is the local model") << QVariant(u"apple"_s) << u"apple"_s;
    QTest::newRow("gemini") << QVariant(u"gemini"_s) << u"gemini"_s;
    // An unknown provider word yields no kind rather than an error.
    QTest::newRow("another word") << QVariant(u"mistral"_s) << QString();
    // Matching is case-sensitive: "Claude" is not claude.
    QTest::newRow("letter case counts") << QVariant(u"Claude"_s) << QString();
    // An invalid QVariant means the key is never written at all.
    QTest::newRow("missing") << QVariant() << QString();
}

void tst_AssistantStore::providerSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, kind);
    // Skipped for the "missing" row, so the key stays absent rather than holding an empty value.
    if (stored.isValid())
        m_settings->setValue(AssistantStore::providerKey, stored);
    // A new store is needed because m_store was built in init(), before the value was written.
    const AssistantStore store(*m_settings, m_env.make());
    // An empty QString stands for "no kind" so the two columns compare directly.
    QCOMPARE(store.selectedKind() ? rawValue(*store.selectedKind()) : QString(), kind);
    // Whatever the stored provider, a new store starts with an empty conversation, no step, no
    // ideas and no digests.
    QVERIFY(store.messages().isEmpty() && !store.isWorking() && !store.currentStep() && store.ideas().isEmpty()
            && store.ideasKey().isEmpty() && store.newsDigests().isEmpty());
}

void tst_AssistantStore::selectingAKindIsSaved()
{
    QSignalSpy changed(m_store.get(), &AssistantStore::selectedKindChanged);
    m_store->setSelectedKind(AIProviderKind::gemini);
    // The kind is stored as its raw lowercase word, the same form providerSetting reads back.
    QCOMPARE(m_settings->text(AssistantStore::providerKey), u"gemini"_s);
    QCOMPARE(changed.count(), 1);

    // The same value again writes the setting but notifies nobody.
    m_settings->remove(AssistantStore::providerKey);
    // Removing the key first proves that the write happens even though the value is unchanged.
    m_store->setSelectedKind(AIProviderKind::gemini);
    QCOMPARE(m_settings->text(AssistantStore::providerKey), u"gemini"_s);
    QCOMPARE(changed.count(), 1);

    // Clearing the choice removes the key instead of storing an empty value, and it counts as a
    // change.
    m_store->setSelectedKind(std::nullopt);
    QVERIFY(!m_settings->contains(AssistantStore::providerKey));
    QCOMPARE(changed.count(), 2);
    // A store started afterwards reads back no choice.
    QCOMPARE(AssistantStore(*m_settings, m_env.make()).selectedKind(), std::nullopt);

    // A choice the settings file refuses is not taken: the next start would bring the stored one back unsaid.
    m_store->setSelectedKind(AIProviderKind::gemini);
    // Created after the gemini choice, so it counts only the refusal below.
    QSignalSpy refusal(m_store.get(), &AssistantStore::choiceErrorChanged);
    m_settingsFile->blockWrites();
    m_store->setSelectedKind(AIProviderKind::openai);
    // The previous choice stays in memory, matching what is on disk.
    QCOMPARE(m_store->selectedKind(), std::optional(AIProviderKind::gemini));
    // The French message mentions the folder ("dossier"); its text is printed if the check fails.
    QVERIFY2(m_store->choiceError().contains(u"dossier"_s), qPrintable(m_store->choiceError()));
    QCOMPARE(refusal.count(), 1);
    m_settingsFile->allowWrites();
    // Once writes succeed again, the same choice is taken, the error is cleared and a new store
    // reads it back.
    m_store->setSelectedKind(AIProviderKind::openai);
    QCOMPARE(m_store->selectedKind(), std::optional(AIProviderKind::openai));
    QVERIFY(m_store->choiceError().isEmpty());
    QCOMPARE(AssistantStore(*m_settings, m_env.make()).selectedKind(), std::optional(AIProviderKind::openai));

    // The property system sees the same value.
    QVERIFY(m_store->setProperty("selectedKind", QVariant::fromValue(std::optional(AIProviderKind::claude))));
    QCOMPARE(m_store->selectedKind(), std::optional(AIProviderKind::claude));
}

void tst_AssistantStore::resetDeletesOnlyUnkeptProposals_data()
{
    QTest::addColumn<bool>("proposal");
    QTest::addColumn<QString>("status");
    // Only variants.at(1) gets this state, so one unusual variant is enough to protect the whole
    // post.
    QTest::addColumn<QString>("variantState"); // of one of its variants; the others stay pending
    QTest::addColumn<bool>("deleted");
    // Reading the rows: only a post that is still a proposal, still a draft, and has no variant
    // publishing or published is deleted.
    QTest::newRow("draft proposal") << true << u"draft"_s << u"pending"_s << true;
    QTest::newRow("draft proposal with a failed variant") << true << u"draft"_s << u"failed"_s << true;
    // The "kept draft" row differs from the first only by the proposal flag.
    QTest::newRow("kept draft") << false << u"draft"_s << u"pending"_s << false;
    QTest::newRow("proposal scheduled from the sheet") << true << u"scheduled"_s << u"pending"_s << false;
    QTest::newRow("proposal published") << true << u"published"_s << u"published"_s << false;
    QTest::newRow("proposal with a variant going out") << true << u"draft"_s << u"publishing"_s << false;
    QTest::newRow("proposal with a published variant") << true << u"draft"_s << u"published"_s << false;
}

void tst_AssistantStore::resetDeletesOnlyUnkeptProposals()
{
    QFETCH(bool, proposal);
    QFETCH(QString, status);
    QFETCH(QString, variantState);
    QFETCH(bool, deleted);
    // The last argument is a colour given as six hex digits.
    Project *project = m_context->insert(std::make_unique<Project>(u"Nova"_s, QString(), QString(), u"000000"_s));
    Post *post = m_context->insert(std::make_unique<Post>(u"P"_s, QString(), std::nullopt, PostStatus::draft));
    post->setProject(project);
    post->setIsProposal(proposal);
    post->setStatusRaw(status);
    QList<PostVariant *> variants;
    // One variant per selectable platform. The count of 5 checked at the end means there are five,
    // and at(1) below needs at least two.
    for (SocialPlatform platform : SocialPlatforms::selectable())
        variants << m_context->insert(std::make_unique<PostVariant>(platform, QString(), true));
    variants.at(1)->setPublishStateRaw(variantState);
    post->setVariants(variants);
    // A proposal from an earlier run of the application, saved and reloaded, goes the same way.
    m_context->save();

    // A reset with a model context is what may delete proposals; resetWithoutContext… shows that
    // the call without one leaves posts alone.
    m_store->resetConversation(m_context.get());
    QCOMPARE(post->isDeleted(), deleted);
    // The variants are deleted with their post, all of them or none.
    QCOMPARE(m_context->fetchCount<PostVariant>(), deleted ? 0 : 5);
}

void tst_AssistantStore::resetWithoutContextKeepsPostsAndClearsTheConversation()
{
    Project *nova = m_context->insert(std::make_unique<Project>(u"Nova"_s, QString(), QString(), u"000000"_s));
    Post *proposal = m_context->insert(std::make_unique<Post>(u"P"_s, QString(), std::nullopt, PostStatus::draft));
    proposal->setIsProposal(true);
    // Each failed send adds two messages, the user's turn and the error turn, hence the size of 2.
    failedSend(u"Bonjour"_s, {nova});
    QCOMPARE(m_store->messages().size(), 2);
    QCOMPARE(m_store->messages().at(1).text, u"Le service IA n'est pas disponible."_s);
    // Marks the error turn as answered, so the reset has an answered set to clear.
    m_store->markAnswered(m_store->messages().at(1).id);
    // Sets a provider choice so the reset can be shown to leave it alone.
    m_store->setSelectedKind(AIProviderKind::openai);

    QSignalSpy messages(m_store.get(), &AssistantStore::messagesChanged);
    QSignalSpy answered(m_store.get(), &AssistantStore::answeredQuestionMessagesChanged);
    m_store->resetConversation();
    QVERIFY(m_store->messages().isEmpty());
    QVERIFY(m_store->answeredQuestionMessages().isEmpty());
    // Each list is announced once.
    QCOMPARE(messages.count(), 1);
    QCOMPARE(answered.count(), 1);
    QVERIFY(!proposal->isDeleted());
    QCOMPARE(m_store->selectedKind(), std::optional(AIProviderKind::openai));
    // A reset of an already empty conversation emits nothing more: the count stays at 1.
    m_store->resetConversation();
    QCOMPARE(messages.count(), 1);

    // A kept proposal stays for good: accepting is what scheduling and publishing do.
    proposal->acceptProposal();
    // Accepting clears the proposal flag, so a reset that is given the context no longer treats
    // the post as its own.
    QVERIFY(!proposal->isProposal());
    m_store->resetConversation(m_context.get());
    QVERIFY(!proposal->isDeleted());
}

void tst_AssistantStore::markAnsweredOnce()
{
    QSignalSpy answered(m_store.get(), &AssistantStore::answeredQuestionMessagesChanged);
    // The id need not belong to any message.
    const QUuid id = QUuid::createUuid();
    m_store->markAnswered(id);
    // The second call with the same id changes nothing and emits nothing.
    m_store->markAnswered(id);
    QCOMPARE(m_store->answeredQuestionMessages(), QSet<QUuid>{id});
    QCOMPARE(answered.count(), 1);
}

void tst_AssistantStore::propertiesForViews()
{
    // A view binds through the meta-object: every observed field is a readable property with a change signal.
    const QMetaObject *meta = m_store->metaObject();
    QStringList names;
    // Starting at propertyOffset() skips QObject's own properties such as objectName, so only
    // AssistantStore's properties are checked.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        QVERIFY2(property.hasNotifySignal(), property.name());
        QVERIFY2(m_store->property(property.name()).isValid(), property.name());
        names << QString::fromLatin1(property.name());
    }
    // The properties in declaration order. A property added to the store must be added here too,
    // with a notify signal.
    QCOMPARE(names, (QStringList{u"selectedKind"_s, u"messages"_s, u"isWorking"_s, u"currentStep"_s,
                                 u"answeredQuestionMessages"_s, u"newsDigests"_s, u"researchingProjects"_s, u"ideas"_s,
                                 u"isLoadingIdeas"_s, u"ideasKey"_s}));
    // Fills the conversation so the comparison below is not between two empty lists.
    failedSend(u"Bonjour"_s);
    // The messages must survive the trip through QVariant unchanged, which is what a view
    // receives.
    QCOMPARE(m_store->property("messages").value<QList<AssistantMessage>>(), m_store->messages());
}

void tst_AssistantStore::projectNameKey_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    // Lower case, accents dropped, spaces removed, digits kept.
    QTest::newRow("accents, case, digits") << u"Café Lumière 2"_s << u"cafelumiere2"_s;
    QTest::newRow("punctuation and emoji") << u"🚀 Nova — l'atelier!"_s << u"novalatelier"_s;
    // ß becomes "ss" and Œ becomes "oe", so folding can lengthen a name.
    QTest::newRow("sharp s and ligature") << u"Straße Œuvre"_s << u"strasseoeuvre"_s;
    // A combining acute accent after a plain letter is dropped, like a precomposed one.
    QTest::newRow("decomposed accent") << u"Cafe\u0301"_s << u"cafe"_s;
    // Letters and digits of other scripts, here CJK and an Arabic-Indic digit, are kept as they
    // are.
    QTest::newRow("other scripts stay") << u"東京 Café ٣"_s << u"東京cafe٣"_s;
    // A name of only punctuation folds to an empty key.
    QTest::newRow("nothing left") << u"— !!"_s << QString();
}

void tst_AssistantStore::projectNameKey()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(vesko::projectNameKey(name), key);
}

void tst_AssistantStore::planDecoding_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("error"); // empty: decodes
    // The post object carries an unknown "extra" key, which decoding must ignore.
    const QString post = uR"({"projectName":"Nova","date":"2026-12-15","time":"18:00","title":"T","platforms":["x"],)"
                         uR"("variants":[{"platform":"x","text":"t"}],"hashtags":[],"extra":1})"_s;
    QTest::newRow("complete, unknown keys ignored")
        << uR"(Voici : {"message":"ok","questions":[{"id":"a","question":"Q ?","options":["1","2"]}],"posts":[)"_s
               + post + u"],\"note\":true}"_s
        << QString();
    // In the failing rows, the error column holds the name of the missing or mistyped field, which
    // the message must contain.
    QTest::newRow("posts missing") << uR"({"message":"ok","questions":[]})"_s << u"posts"_s;
    QTest::newRow("message of another type") << uR"({"message":3,"questions":[],"posts":[]})"_s << u"message"_s;
    QTest::newRow("variant without text")
        << uR"({"message":"","questions":[],"posts":[{"projectName":"N","date":"d","time":"t","title":"T","platforms":[],"variants":[{"platform":"x"}],"hashtags":[]}]})"_s
        << u"text"_s;
    // Plain text with no object at all; the message names JSON.
    QTest::newRow("no object") << u"Je ne sais pas."_s << QString(u"JSON"_s);
}

void tst_AssistantStore::planDecoding()
{
    QFETCH(QString, reply);
    QFETCH(QString, error);
    // A successful decode must belong to the one row with no error. A thrown AIProviderError must
    // belong to a row that expects one.
    try {
        const AssistantPlan plan = decodeJSONReply<AssistantPlan>(reply);
        QVERIFY2(error.isEmpty(), "decoded a plan that should fail");
        // Only the first row reaches these checks, so its values are the ones expected.
        QCOMPARE(plan.message, u"ok"_s);
        QCOMPARE(plan.questions.first().options, (QStringList{u"1"_s, u"2"_s}));
        QCOMPARE(plan.posts.first().variants.first().text, u"t"_s);
        // Encoding and decoding again gives an equal plan.
        QCOMPARE(AssistantPlan::fromJson(plan.toJson()), plan);
    } catch (const AIProviderError &e) {
        QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
        QCOMPARE(e.kind(), AIProviderError::Kind::invalidResponse);
        QVERIFY2(e.message().startsWith(u"Réponse inattendue du fournisseur : JSON invalide : "_s),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
    }
}

void tst_AssistantStore::stepTitles()
{
    QStringList titles;
    QList<int> raws;
    // Iterates the steps in declaration order, pairing each title with its raw value.
    for (AssistantStep step : AssistantSteps::allCases()) {
        titles << title(step);
        raws << rawValue(step);
    }
    QCOMPARE(titles, (QStringList{u"Je lis ta demande"_s, u"Je choisis les meilleures dates"_s,
                                  u"J'écris les publications"_s, u"Je vérifie le calendrier"_s}));
    // Four steps, numbered 0 to 3 without gaps.
    QCOMPARE(raws, (QList<int>{0, 1, 2, 3}));
}

void tst_AssistantStore::systemPromptEdges()
{
    // No project: the sheets say so and the occasions are the user's region's.
    QString prompt = m_store->systemPrompt({}, {});
    // With no project, the sheet section still appears and reads "aucun projet".
    QVERIFY(prompt.contains(u"Projets de l'utilisateur :\naucun projet\n\n"_s));
    // The calendar is French and the clock is 10 December 2026, so the French Christmas appears on
    // Friday 25 December.
    QVERIFY(prompt.contains(u"Noël (France) : vendredi 25 décembre — pistes : "_s));
    // 10 is the limit when maxPostsKey is unset.
    QVERIFY(
        prompt.contains(u"Au maximum 10 publications par réponse. Si on t'en demande plus, fais-en 10 et dis-le."_s));

    // Two projects of the user's market: its occasions once.
    Project *a = m_context->insert(std::make_unique<Project>(u"A"_s, u"a"_s, QString(), u"000000"_s));
    Project *b = m_context->insert(std::make_unique<Project>(u"B"_s, u"b"_s, QString(), u"000000"_s));
    // Only a has a market. The count of 1 below shows that the French occasions are listed once,
    // not once per project.
    a->setMarket(u"FR"_s);
    // Written after m_store was built, and the prompt below shows 25: the limit is read when the
    // prompt is made.
    m_settings->setValue(AssistantStore::maxPostsKey, 25);
    prompt = m_store->systemPrompt({a, b}, {});
    QCOMPARE(prompt.count(u"Noël (France)"_s), 1);
    QVERIFY(
        prompt.contains(u"Au maximum 25 publications par réponse. Si on t'en demande plus, fais-en 25 et dis-le."_s));
    // No news digest is given, so the prompt tells the model to rely on its own knowledge.
    QVERIFY(prompt.contains(u"aucune veille disponible : appuie-toi sur ta connaissance de la saison et du secteur"_s));

    // A locale without a region: France stands in, in the sheet and for the occasions.
    AssistantEnvironment env = m_env.make();
    // "fr" has no territory part.
    env.calendar = [] { return CalendarContext(u"Europe/Paris"_s, u"fr"_s); };
    AssistantStore regionless(*m_settings, env);
    prompt = regionless.systemPrompt({b}, {});
    // The project's sheet names France as its country, and Christmas is labelled with France.
    QVERIFY(prompt.contains(u"\n  Pays : France\n"_s));
    QVERIFY(prompt.contains(u"Noël (France)"_s));

    // Spaces count as filled; a market with no known name is written as is.
    b->setSummary(u"  "_s);
    // "XX" has no known country name, so the code itself appears in the sheet and the occasion
    // label.
    b->setMarket(u"XX"_s);
    // Built with m_store, whose calendar is fr_FR, not with the regionless store.
    prompt = m_store->systemPrompt({b}, {});
    QVERIFY(prompt.contains(u"Ce que fait le projet :   \n"_s));
    QVERIFY(prompt.contains(u"\n  Pays : XX\n"_s));
    QVERIFY(prompt.contains(u"Noël (XX) : vendredi 25 décembre"_s));
}

void tst_AssistantStore::conversationPromptEdges()
{
    Project *nova = m_context->insert(std::make_unique<Project>(u"Nova"_s, QString(), QString(), u"000000"_s));
    Project *cafe = m_context->insert(std::make_unique<Project>(u"Café"_s, QString(), QString(), u"000000"_s));
    // This first turn targets Café, which is deleted before the prompt is built.
    failedSend(u"Demande alpha"_s, {cafe});
    // Six more turns target Nova, then one has no selection: eight failed sends make the 16
    // messages checked below.
    for (const QString &word : {u"beta"_s, u"gamma"_s, u"delta"_s, u"epsilon"_s, u"zeta"_s, u"eta"_s})
        failedSend(u"Demande "_s + word, {nova});
    failedSend(u"Et ensuite ?"_s);
    QCOMPARE(m_store->messages().size(), 16);
    m_context->deleteObject(cafe);

    const QString prompt = m_store->conversationPrompt(m_context->fetch<Project>());
    // The transcript is the first block before a blank line, one line per message.
    const QStringList lines = prompt.section(u"\n\n"_s, 0, 0).split(u'\n');
    // Only the last 12 of the 16 messages are kept. The alpha and beta turns and their replies
    // drop out, so the transcript opens with gamma.
    QCOMPARE(lines.size(), 12);
    // A turn with a selection is prefixed with the selected projects' names.
    QCOMPARE(lines.first(), u"Utilisateur : [Projets sélectionnés : Nova] Demande gamma"_s);
    QCOMPARE(lines.at(1), u"Assistant : Le service IA n'est pas disponible."_s);
    // The last turn had no selection, so it has no prefix.
    QCOMPARE(lines.at(10), u"Utilisateur : Et ensuite ?"_s);
    // No constraints in the last sentence: only the closing instruction follows.
    QVERIFY(prompt.endsWith(
        u"Assistant : Le service IA n'est pas disponible.\n\nRéponds au dernier message de l'utilisateur avec le JSON demandé."_s));

    // The only target of a turn was deleted: its line has no project prefix.
    m_store->resetConversation();
    Project *gone = m_context->insert(std::make_unique<Project>(u"Parti"_s, QString(), QString(), u"000000"_s));
    failedSend(u"Salut"_s, {gone});
    m_context->deleteObject(gone);
    // The deleted project is not in the list passed in, so no name is left for the prefix.
    QVERIFY(m_store->conversationPrompt(m_context->fetch<Project>()).startsWith(u"Utilisateur : Salut\n"_s));
}

VESKO_TEST_MAIN(tst_AssistantStore)
#include "tst_AssistantStore.moc"
