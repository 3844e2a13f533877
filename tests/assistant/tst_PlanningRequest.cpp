// The planning request end to end against a fake Claude: the exact prompts (golden files, French dates in a Paris
// calendar), the schema, the drafts created, the usage event, the timeline; a second send while working, the
// failure exits, and a reset or a project deletion while the provider works.
#include "AssistantServices.h"
#include "ManualSleeper.h"

#include "model/BrandKit.h"
#include "model/PostVariant.h"
#include "model/SocialAccount.h"

#include "support/Golden.h"
#include "support/TestMain.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Endpoint path the fake server routes; each test that expects a request answers POST on it, and
// the failure rows reuse it for the error reply.
const QString kMessages = u"/v1/messages"_s;
// The sentence most tests send: three posts for Nova on Instagram next week at 18h. endToEnd
// checks the store reads a count of 3, the instagram platform and the Nova project out of it.
const QString kSentence = u"3 posts pour Nova sur Instagram la semaine prochaine à 18h"_s;

// Builds one planned post as the fake model returns it. The time is fixed at 18:00, there is one
// Instagram variant whose text is the title plus " en images", and the hashtag is nova. So
// "Coulisses" becomes the body "Coulisses en images\n\n#nova" in endToEnd.
QJsonObject plannedJson(const QString &project, const QString &date, const QString &title)
{
    return QJsonObject{
        {u"projectName"_s, project},
        {u"date"_s, date},
        {u"time"_s, u"18:00"_s},
        {u"title"_s, title},
        {u"platforms"_s, QJsonArray{u"instagram"_s}},
        {u"variants"_s, QJsonArray{QJsonObject{{u"platform"_s, u"instagram"_s}, {u"text"_s, title + u" en images"_s}}}},
        {u"hashtags"_s, QJsonArray{u"nova"_s}}};
}

// Builds the fake model's text answer. With questions = 2 it adds ids q0 and q1, labelled
// "Question 1 ?" and "Question 2 ?", each with the options Oui and Non. An empty posts array and 0
// questions give a plan that only carries a message.
QString planReply(const QJsonArray &posts, int questions = 1, const QString &message = u"Trois posts prêts."_s)
{
    QJsonArray qs;
    // Ids count from 0 but labels from 1, which is why the third kept question in
    // questionsCappedAndNoPostsNoEvent has id q2.
    for (int i = 0; i < questions; ++i)
        qs.append(QJsonObject{{u"id"_s, u"q"_s + QString::number(i)},
                              {u"question"_s, u"Question "_s + QString::number(i + 1) + u" ?"_s},
                              {u"options"_s, QJsonArray{u"Oui"_s, u"Non"_s}}});
    // All three keys are present here; the "a plan key missing" row drops posts to show the store
    // rejects such an answer.
    const QJsonObject plan{{u"message"_s, message}, {u"questions"_s, qs}, {u"posts"_s, posts}};
    // Prose and a code fence around the object still decode.
    return u"Voici le plan :\n```json\n"_s + QString::fromUtf8(QJsonDocument(plan).toJson()) + u"```"_s;
}

// Three Nova posts on 15, 16 and 17 December. With the fixture's posts none of these days is
// taken, so endToEnd expects them kept unchanged at 18:00 +01.
QString threePostReply()
{
    return planReply(QJsonArray{plannedJson(u"Nova"_s, u"2026-12-15"_s, u"Coulisses"_s),
                                plannedJson(u"Nova"_s, u"2026-12-16"_s, u"Conseil"_s),
                                plannedJson(u"Nova"_s, u"2026-12-17"_s, u"Offre"_s)});
}

} // namespace

// The members used without a declaration here (m_server, m_store, m_context, m_keys, m_settings,
// m_env, m_ai) come from the privately inherited AssistantServices. init opens them before each
// test and cleanup closes them after it.
class tst_PlanningRequest : public QObject, private AssistantServices {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void endToEnd();
    void earlyAnswerJumpsToChecking();
    void slowAnswerWalksTheTimeline();
    void secondSendWhileWorkingIsIgnored();
    void nothingToSend();
    void emptyTextWithSelectedProject();
    void dismissedEntitiesAndSelectedProjectsNamedOnce();
    void failureExits_data();
    void failureExits();
    void questionsCappedAndNoPostsNoEvent();
    void resetAndDeletionDuringTheWait();
    void proposalsNoMessageShowsLeaveTheirDaysFree();

private:
    // Sends with Nova and Café Lumière always passed as the known projects. selected and ignored
    // default to empty, and the last argument is always nullopt.
    void send(const QString &text, const QList<Project *> &selected = {}, const QSet<QString> &ignored = {});
    // Blocks until the store stops working, for up to 10 s, pumping the event loop so the fake
    // server and the pacing can run.
    void sendAndWait(const QString &text, const QList<Project *> &selected = {}, const QSet<QString> &ignored = {});

    // Usage events the store emits, as name and properties, captured by the sink installed in init
    // and cleared before each test.
    QList<std::pair<QString, QMap<QString, QString>>> m_events;
    // Fixture projects owned by the context. Tests that delete one must null it here so cleanup
    // does not touch a dead object.
    Project *m_nova = nullptr;
    Project *m_cafe = nullptr;
};

void tst_PlanningRequest::initTestCase()
{
    // Sets the default locale once for all tests, so locale-formatted text in the prompts matches
    // the French golden files.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

void tst_PlanningRequest::init()
{
    openServices();
    // The key is saved under the name the "no key" failure row removes, which is how that row
    // reaches the missing-key error.
    m_keys->save(u"sk-test"_s, u"ai.apikey.claude"_s);
    // A zero port would mean the fake server is not listening, and every request would fail for
    // the wrong reason.
    QVERIFY(m_server->port() != 0);
    // A fresh store per test with the default environment. The timeline tests replace it with one
    // built on a ManualSleeper.
    m_store = std::make_unique<AssistantStore>(*m_settings, m_env.make());
    m_events.clear();
    // Captures by this, so the sink must not outlive the test object; it is reinstalled with each
    // new store in init.
    m_store->setUsageEventSink([this](const QString &event, const QMap<QString, QString> &properties) {
        m_events.append({event, properties});
    });

    // Nova's summary, offering, market and brand kit below are the fixture the prompts were
    // recorded against. Changing any value may change the prompts endToEnd compares to golden
    // files.
    m_nova = m_context->insert(
        std::make_unique<Project>(u"Nova"_s, u"Le vélo électrique qui plie"_s, u"🚲"_s, u"5B5CF6"_s));
    m_nova->setSummary(u"Vélos électriques pliants pour la ville."_s);
    m_nova->setOffering(u"Vente et location longue durée"_s);
    m_nova->setMarket(u"CH"_s);
    m_nova->setBrandKit(m_context->insert(std::make_unique<BrandKit>(
        u"5B5CF6"_s, u"111111"_s, u"FF7A59"_s, u"FFFFFF"_s, u"Inter"_s, u"Inter"_s, u"Complice et direct"_s,
        u"Citadins de 25 à 45 ans"_s, QStringList{u"#nova"_s, u"velo"_s})));
    // Two Instagram accounts and one LinkedIn account, all attached to Nova.
    for (const SocialPlatform platform :
         {SocialPlatform::instagram, SocialPlatform::linkedin, SocialPlatform::instagram}) {
        SocialAccount *account = m_context->insert(
            std::make_unique<SocialAccount>(platform, u"Nova"_s, u"id"_s, u"token"_s));
        account->setProject(m_nova);
    }
    // The second project has no accounts, posts of its own apart from the one below, or brand kit.
    m_cafe = m_context->insert(std::make_unique<Project>(u"Café Lumière"_s, u"Torréfacteur"_s, u"☕"_s, u"7A4B2A"_s));

    // Nova's posts: yesterday, today at 08:00, twice tomorrow, and one without a date.
    for (const QString &when :
         {u"2026-12-09 10:00"_s, u"2026-12-10 08:00"_s, u"2026-12-11 09:00"_s, u"2026-12-11 18:00"_s}) {
        Post *post = m_context->insert(
            std::make_unique<Post>(u"Déjà prévu"_s, QString(), paris(when), PostStatus::scheduled));
        post->setProject(m_nova);
    }
    // A post with no date, which cannot occupy any day.
    m_context->insert(std::make_unique<Post>(u"Sans date"_s, QString(), std::nullopt, PostStatus::draft))
        ->setProject(m_nova);
    // Café Lumière publishes on 14 December; another project's day never counts for Nova.
    m_context->insert(std::make_unique<Post>(u"Café"_s, QString(), paris(u"2026-12-14 09:00"_s), PostStatus::draft))
        ->setProject(m_cafe);

    // A dated news line for Nova kept in settings under a per-project, per-date key.
    m_settings->setValue(u"vesko.news.nova.2026-12-10"_s, u"10/12 — Salon du cycle à Genève — montrer le pliage"_s);
}

void tst_PlanningRequest::cleanup()
{
    // Nulled before closeServices, since closing the services destroys the context that owns these
    // objects.
    m_nova = m_cafe = nullptr;
    closeServices();
}

void tst_PlanningRequest::send(const QString &text, const QList<Project *> &selected, const QSet<QString> &ignored)
{
    m_store->send(text, selected, {m_nova, m_cafe}, ignored, m_context.get(), m_ai.get(), std::nullopt);
}

void tst_PlanningRequest::sendAndWait(const QString &text, const QList<Project *> &selected,
                                      const QSet<QString> &ignored)
{
    send(text, selected, ignored);
    // QTRY_VERIFY_WITH_TIMEOUT polls and processes events, so the fake server and pacing keep
    // running until the store is idle.
    QTRY_VERIFY_WITH_TIMEOUT(!m_store->isWorking(), 10000);
}

void tst_PlanningRequest::endToEnd()
{
    m_server->route("POST", kMessages).reply(claudeTextReply(threePostReply()));
    QList<std::optional<AssistantStep>> steps;
    // Records the step on every change, including the final nullopt when the run ends, so the
    // exact sequence can be compared.
    connect(m_store.get(), &AssistantStore::currentStepChanged, this, [&] { steps << m_store->currentStep(); });

    sendAndWait(kSentence);

    // One send makes exactly one provider request, with no retries.
    QCOMPARE(m_server->requests().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(m_server->requests().first().body).object();
    QString why;
    QVERIFY2(matchesGolden(u"assistant/planning-system.txt"_s, body.value(u"system"_s).toString(), &why),
             qPrintable(why));
    const QString conversation = firstMessageText(body);
    QVERIFY2(matchesGolden(u"assistant/planning-conversation.txt"_s, conversation, &why), qPrintable(why));
    QVERIFY2(matchesGolden(u"assistant/plan-schema.json"_s, AssistantStore::planSchema(), &why), qPrintable(why));
    // The schema sent in output_config.format.schema must be the same object as planSchema, not
    // only match the golden text.
    QCOMPARE(body.value(u"output_config"_s).toObject().value(u"format"_s).toObject().value(u"schema"_s).toObject(),
             QJsonDocument::fromJson(AssistantStore::planSchema().toUtf8()).object());
    QCOMPARE(body.value(u"max_tokens"_s).toInt(), 16000);

    QCOMPARE(m_store->messages().size(), 2);
    const AssistantMessage &user = m_store->messages().at(0);
    QCOMPARE(user.role, AssistantMessage::Role::user);
    QCOMPARE(user.text, kSentence);
    // No project was selected, yet the user message names Nova: the project comes from the name in
    // the sentence.
    QCOMPARE(user.projectIDs, QList<PersistentIdentifier>{m_nova->persistentModelID()});
    QCOMPARE(user.constraints.count, std::optional<int>(3));
    QCOMPARE(user.constraints.platforms, QStringList{u"instagram"_s});
    const AssistantMessage &answer = m_store->messages().at(1);
    QCOMPARE(answer.role, AssistantMessage::Role::assistant);
    QCOMPARE(answer.text, u"Trois posts prêts."_s);
    QCOMPARE(answer.questions.size(), 1);
    QVERIFY(!answer.isError);
    QCOMPARE(answer.adjustments, QStringList());
    QCOMPARE(answer.postIDs.size(), 3);

    QStringList placed;
    for (const PersistentIdentifier &id : answer.postIDs) {
        const Post *post = m_context->model<Post>(id);
        QVERIFY(post);
        QVERIFY(post->isProposal());
        QCOMPARE(post->project(), m_nova);
        // Each created post has 5 variants, though the reply gave only one.
        QCOMPARE(post->variants().size(), 5);
        // Joins the Paris-time date with the body, which is the variant text, a blank line and the
        // hashtag.
        placed << parisText(*post->scheduledAt()) + u' ' + post->body();
    }
    QCOMPARE(placed, (QStringList{u"2026-12-15 18:00+01 Coulisses en images\n\n#nova"_s,
                                  u"2026-12-16 18:00+01 Conseil en images\n\n#nova"_s,
                                  u"2026-12-17 18:00+01 Offre en images\n\n#nova"_s}));
    QVERIFY(!m_context->hasChanges()); // saved

    QCOMPARE(m_events.size(), 1);
    QCOMPARE(m_events.first().first, u"draft_created"_s);
    // The count travels as a string: three posts give "3".
    QCOMPARE(m_events.first().second, (QMap<QString, QString>{{u"source"_s, u"assistant"_s}, {u"count"_s, u"3"_s}}));

    // With an instant sleeper the pacing runs through before the answer; nothing moves back or after the end.
    QCOMPARE(steps,
             (QList<std::optional<AssistantStep>>{AssistantStep::reading, AssistantStep::dates, AssistantStep::writing,
                                                  AssistantStep::checking, std::nullopt}));
    QVERIFY(!m_store->isWorking());

    // The next request's conversation prompt carries both turns.
    const QString next = m_store->conversationPrompt({m_nova, m_cafe});
    // The next prompt renders each earlier turn on one line: the user turn with its selected
    // projects, and the answer with its questions and the number of drafts created.
    QVERIFY2(next.startsWith(u"Utilisateur : [Projets sélectionnés : Nova] "_s + kSentence
                             + u"\nAssistant : Trois posts prêts. (questions : Question 1 ?) (3 brouillons créés)"_s),
             qPrintable(next));
}

void tst_PlanningRequest::earlyAnswerJumpsToChecking()
{
    ManualSleeper sleeper;
    // Copies the default environment and only swaps the sleep function, so each wait blocks until
    // the test releases it.
    AssistantEnvironment env = m_env.make();
    env.sleep = sleeper.sleeper();
    m_store = std::make_unique<AssistantStore>(*m_settings, env);
    m_server->route("POST", kMessages).reply(claudeTextReply(threePostReply()));

    send(kSentence);
    // Right after send the first step is already set and the store is working, before any wait has
    // run.
    QCOMPARE(m_store->currentStep(), std::optional(AssistantStep::reading));
    QVERIFY(m_store->isWorking());
    // The answer arrives before the first pacing step: straight to checking, then the 0.45 s wait.
    QTRY_COMPARE(sleeper.asked.size(), 2);
    QCOMPARE(sleeper.asked,
             (QList<std::chrono::milliseconds>{std::chrono::milliseconds(1400), std::chrono::milliseconds(450)}));
    QCOMPARE(m_store->currentStep(), std::optional(AssistantStep::checking));
    // Until the waits end, only the user's message exists; the answer is not applied.
    QCOMPARE(m_store->messages().size(), 1);

    sleeper.release(); // ends both waits: the plan is applied
    QTRY_VERIFY(!m_store->isWorking());
    QCOMPARE(m_store->currentStep(), std::nullopt);
    QCOMPARE(m_store->messages().size(), 2);
    // The pacing task, stepped on, never sets a step again and ends.
    for (int i = 0; i < 3 && sleeper.pending > 0; ++i) {
        sleeper.release();
        // Signal waits resume through the event loop.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        QCOMPARE(m_store->currentStep(), std::nullopt);
    }
    QCOMPARE(sleeper.pending, 0);
    // The first pacing wait, the 450 ms wait and at most two more pacing waits.
    QVERIFY(sleeper.asked.size() <= 4);
}

void tst_PlanningRequest::slowAnswerWalksTheTimeline()
{
    ManualSleeper sleeper;
    AssistantEnvironment env = m_env.make();
    env.sleep = sleeper.sleeper();
    m_store = std::make_unique<AssistantStore>(*m_settings, env);
    // heldBack keeps the answer until m_server->release(), and answerHeld fires once the request
    // has arrived.
    m_server->route("POST", kMessages).reply(claudeTextReply(threePostReply()).heldBack());
    QSignalSpy held(m_server.get(), &FakeServer::answerHeld);

    send(kSentence);
    QVERIFY(held.wait(60000));
    QCOMPARE(m_store->currentStep(), std::optional(AssistantStep::reading));
    // Each released 1400 ms wait moves one step: reading to dates, then writing, then checking.
    for (const AssistantStep step : {AssistantStep::dates, AssistantStep::writing, AssistantStep::checking}) {
        sleeper.release(); // 1.4 s more
        QTRY_COMPARE(m_store->currentStep(), std::optional(step));
    }
    // After checking, the pacing task asks for no more waits: three pacing waits in all.
    QTRY_COMPARE(sleeper.pending, 0); // the pacing task is done after its third step
    QCOMPARE(sleeper.asked.size(), 3);

    m_server->release();
    // The answer's arrival starts the 450 ms wait; the plan is applied only after it is released.
    QTRY_COMPARE(sleeper.pending, 1); // the 0.45 s wait before applying
    QCOMPARE(sleeper.asked.last(), std::chrono::milliseconds(450));
    QCOMPARE(m_store->messages().size(), 1);
    sleeper.release();
    QTRY_VERIFY(!m_store->isWorking());
    QCOMPARE(m_store->messages().at(1).postIDs.size(), 3);
}

void tst_PlanningRequest::secondSendWhileWorkingIsIgnored()
{
    m_server->route("POST", kMessages).reply(claudeTextReply(threePostReply()).heldBack());
    QSignalSpy held(m_server.get(), &FakeServer::answerHeld);
    send(kSentence);
    QVERIFY(held.wait(60000));
    // Sent while the first request is held: it adds no message and makes no request.
    send(u"2 posts pour Café Lumière demain"_s);
    QCOMPARE(m_store->messages().size(), 1);
    QCOMPARE(m_server->requests().size(), 1);
    m_server->release();
    QTRY_VERIFY(!m_store->isWorking());
    QCOMPARE(m_store->messages().size(), 2);
}

void tst_PlanningRequest::nothingToSend()
{
    QSignalSpy changed(m_store.get(), &AssistantStore::messagesChanged);
    // Whitespace-only text with nothing selected sends nothing and does not even signal a change.
    send(u"  \n "_s);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!m_store->isWorking());
    QVERIFY(m_server->requests().isEmpty());
}

void tst_PlanningRequest::emptyTextWithSelectedProject()
{
    // An answer with no posts and no questions, only a message.
    m_server->route("POST", kMessages).reply(claudeTextReply(planReply({}, 0, u"Que veux-tu publier ?"_s)));
    // Whitespace text still goes out when a project is selected; the stored text is emptied and
    // the constraints carry the project's cloud ID and name.
    sendAndWait(u"  "_s, {m_cafe});
    const AssistantMessage &user = m_store->messages().at(0);
    QCOMPARE(user.text, QString());
    QCOMPARE(user.constraints.projectIDs, QStringList{m_cafe->cloudID()});
    QCOMPARE(user.constraints.projectNames, QStringList{u"Café Lumière"_s});
    QCOMPARE(m_store->messages().at(1).text, u"Que veux-tu publier ?"_s);
}

void tst_PlanningRequest::dismissedEntitiesAndSelectedProjectsNamedOnce()
{
    m_server->route("POST", kMessages).reply(claudeTextReply(planReply({}, 0)));
    // Dismissing the instagram platform entity drops the platform constraint, so the prompt has no
    // imposed-networks line.
    const QSet<QString> ignored{u"platform|instagram"_s};
    sendAndWait(kSentence, {m_nova}, ignored);
    const AssistantMessage &user = m_store->messages().at(0);
    QCOMPARE(user.ignoredEntityKeys, ignored);
    QCOMPARE(user.constraints.platforms, QStringList());
    QCOMPARE(user.constraints.projectIDs, QStringList{m_nova->cloudID()});
    QCOMPARE(user.projectIDs, QList<PersistentIdentifier>{m_nova->persistentModelID()});
    const QString conversation = firstMessageText(m_server->requests().first());
    QVERIFY(!conversation.contains(u"Réseaux imposés"_s));
    // Nova is both selected and named in the sentence, yet the projects line appears only once.
    QCOMPARE(conversation.count(u"- Projet(s) : Nova. Uniquement ce(s) projet(s)."_s), 1);
}

void tst_PlanningRequest::failureExits_data()
{
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reply");
    // An empty message, as in the server error row, only requires a non-empty error text, because
    // startsWith of an empty string always holds.
    QTest::addColumn<QString>("message"); // the start of the error message
    QTest::newRow("no key") << false << 200 << QString()
                            << u"Aucune clé API enregistrée pour Claude. Ajoute-la dans Réglages › IA."_s;
    QTest::newRow("no JSON object") << true << 200 << u"Désolé, je ne peux pas."_s
                                    << u"Réponse inattendue du fournisseur : JSON invalide : "_s;
    QTest::newRow("a plan key missing") << true << 200 << u"{\"message\": \"ok\", \"questions\": []}"_s
                                        << u"Réponse inattendue du fournisseur : JSON invalide : "_s;
    QTest::newRow("server error") << true << 500 << u"boom"_s << QString();
}

void tst_PlanningRequest::failureExits()
{
    QFETCH(bool, withKey);
    QFETCH(int, status);
    QFETCH(QString, reply);
    QFETCH(QString, message);
    // Without the stored key the store fails before making any request.
    if (!withKey)
        QVERIFY(m_keys->remove(u"ai.apikey.claude"_s).succeeded());
    if (status == 200)
        m_server->route("POST", kMessages).reply(claudeTextReply(reply));
    else
        m_server->route("POST", kMessages).reply(FakeResponse::text(reply.toUtf8(), status));
    const qsizetype postsBefore = m_context->fetchCount<Post>();
    // Saved first so that any post a failed run inserted would show in the count below.
    m_context->save();

    sendAndWait(kSentence);

    QCOMPARE(m_store->messages().size(), 2);
    const AssistantMessage &error = m_store->messages().at(1);
    QVERIFY(error.isError);
    QVERIFY2(error.text.startsWith(message) && !error.text.isEmpty(), qPrintable(error.text));
    // An error message carries no posts, no questions and no constraints.
    QVERIFY(error.postIDs.isEmpty() && error.questions.isEmpty() && error.constraints.isEmpty());
    QCOMPARE(m_store->currentStep(), std::nullopt);
    QCOMPARE(m_context->fetchCount<Post>(), postsBefore);
    QVERIFY(m_events.isEmpty());
    // One request when the key exists, none when it is missing.
    QCOMPARE(m_server->requests().size(), withKey ? 1 : 0);
}

void tst_PlanningRequest::questionsCappedAndNoPostsNoEvent()
{
    // Five questions and no posts.
    m_server->route("POST", kMessages).reply(claudeTextReply(planReply({}, 5, u"Précise un peu."_s)));
    sendAndWait(u"des posts"_s);
    const AssistantMessage &answer = m_store->messages().at(1);
    // Only the first three questions are kept, in order.
    QCOMPARE(answer.questions.size(), 3);
    QCOMPARE(answer.questions.at(2).id, u"q2"_s);
    QVERIFY(answer.postIDs.isEmpty());
    // No posts created means no draft_created event.
    QVERIFY(m_events.isEmpty());
}

void tst_PlanningRequest::proposalsNoMessageShowsLeaveTheirDaysFree()
{
    // Left by a conversation of an earlier run: shown nowhere, so it must not take 15 December.
    Post *orphan = m_context->insert(
        std::make_unique<Post>(u"Oubliée"_s, QString(), paris(u"2026-12-15 10:00"_s), PostStatus::draft));
    // A proposal dated 15 December that no message in this conversation refers to.
    orphan->setIsProposal(true);
    orphan->setProject(m_nova);
    const PersistentIdentifier orphanID = orphan->persistentModelID();
    m_server->route("POST", kMessages).reply(claudeTextReply(threePostReply()));

    sendAndWait(kSentence);
    const QJsonObject body = QJsonDocument::fromJson(m_server->requests().first().body).object();
    QString why;
    QVERIFY2(matchesGolden(u"assistant/planning-system.txt"_s, body.value(u"system"_s).toString(), &why),
             qPrintable(why));
    // The first run keeps 15 December with no adjustment: the orphan proposal did not take the
    // day.
    const AssistantMessage first = m_store->messages().last();
    QCOMPARE(first.adjustments, QStringList());
    QCOMPARE(parisText(*m_context->model<Post>(first.postIDs.first())->scheduledAt()), u"2026-12-15 18:00+01"_s);

    // The proposals this conversation shows do take their days.
    sendAndWait(kSentence);
    const AssistantMessage second = m_store->messages().last();
    QCOMPARE(second.postIDs.size(), 3);
    QCOMPARE(parisText(*m_context->model<Post>(second.postIDs.first())->scheduledAt()), u"2026-12-18 18:00+01"_s);

    // Deletes the proposal no message refers to and keeps the six proposals the two answers
    // created.
    m_store->discardOrphanProposals(*m_context);
    QVERIFY(!m_context->model<Post>(orphanID));
    for (const PersistentIdentifier &id : first.postIDs + second.postIDs)
        QVERIFY(m_context->model<Post>(id));
}

void tst_PlanningRequest::resetAndDeletionDuringTheWait()
{
    // A proposal of an earlier request, and one the user has since scheduled.
    Post *oldProposal = m_context->insert(
        std::make_unique<Post>(u"Ancienne"_s, QString(), paris(u"2026-12-20 10:00"_s), PostStatus::draft));
    oldProposal->setIsProposal(true);
    oldProposal->setProject(m_cafe);
    Post *kept = m_context->insert(
        std::make_unique<Post>(u"Gardée"_s, QString(), paris(u"2026-12-21 10:00"_s), PostStatus::draft));
    kept->setIsProposal(true);
    kept->setProject(m_cafe);
    kept->setStatus(PostStatus::scheduled);
    // Scheduled and accepted, so it is no longer an open proposal.
    kept->acceptProposal();

    // One post per project, so a deletion of Nova during the wait leaves exactly one post that can
    // be placed.
    m_server->route("POST", kMessages)
        .reply(claudeTextReply(planReply(QJsonArray{plannedJson(u"Nova"_s, u"2026-12-15"_s, u"A"_s),
                                                    plannedJson(u"Café Lumière"_s, u"2026-12-16"_s, u"B"_s)}))
                   .heldBack());
    QSignalSpy held(m_server.get(), &FakeServer::answerHeld);
    send(kSentence);
    QVERIFY(held.wait(60000));

    // Resetting while the answer is held deletes the open proposal, keeps the accepted one and
    // empties the messages.
    m_store->resetConversation(m_context.get());
    QVERIFY(oldProposal->isDeleted());
    QVERIFY(!kept->isDeleted());
    const PersistentIdentifier novaID = m_nova->persistentModelID();
    // Nova is deleted while the request is still pending; the answer's Nova post must then find no
    // project.
    m_context->deleteObject(m_nova);
    m_nova = nullptr;
    QVERIFY(m_store->messages().isEmpty());

    m_server->release();
    QTRY_VERIFY(!m_store->isWorking());

    // The answer joins the conversation of that moment; nothing went to the deleted project.
    QCOMPARE(m_store->messages().size(), 1);
    const AssistantMessage &answer = m_store->messages().first();
    QVERIFY(!answer.isError);
    QCOMPARE(answer.postIDs.size(), 1);
    const Post *created = m_context->model<Post>(answer.postIDs.first());
    QVERIFY(created);
    QCOMPARE(created->project(), m_cafe);
    // The Nova post is skipped and reported as an adjustment instead of failing the whole answer.
    QCOMPARE(answer.adjustments.first(), u"Projet « Nova » introuvable, publication ignorée."_s);
    QVERIFY(!m_context->model<Project>(novaID));
}

// Entry point from the test support header; the moc include after it is needed for the Q_OBJECT
// class defined in this file.
VESKO_TEST_MAIN(tst_PlanningRequest)
#include "tst_PlanningRequest.moc"
