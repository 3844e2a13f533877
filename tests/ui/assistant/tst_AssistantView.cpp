// The assistant page offscreen with the real assistant store and a fake Claude: sending and answering, the
// reveal of a reply, the cards' and bulk actions with their usage events, a new conversation, double clicks, and
// leaving the page while a reply is typed.
#include "assistant/AssistantFixture.h"
#include "assistant/AssistantStore.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/AutoVisual.h"
#include "support/FakeServer.h"
#include "support/InMemorySecretStore.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"
#include "ui/assistant/AssistantBubble.h"
#include "ui/assistant/AssistantInputBar.h"
#include "ui/assistant/AssistantView.h"
#include "ui/assistant/DraftCard.h"
#include "ui/assistant/EmptyAssistantState.h"
#include "ui/assistant/PromptEditorController.h"
#include "ui/assistant/PromptTextView.h"
#include "ui/assistant/QuestionsForm.h"
#include "ui/assistant/UserBubble.h"
#include "ui/theme/Motion.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

using namespace Qt::StringLiterals;
using namespace vesko;
using namespace vesko::test;

namespace {

// Wraps a plan as a Claude messages reply. The plan's JSON text is the single text content block,
// and stop_reason is end_turn.
FakeResponse claudeReply(const QJsonObject &plan)
{
    const QString text = QString::fromUtf8(QJsonDocument(plan).toJson());
    return FakeResponse::json(
        QJsonObject{{u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}}},
                    {u"stop_reason"_s, u"end_turn"_s}});
}

// Builds one Instagram post for Nova on the given date at 18:00. Its single variant reads "<title>
// en images" and it carries the hashtag nova.
QJsonObject planned(const QString &date, const QString &title)
{
    return QJsonObject{
        {u"projectName"_s, u"Nova"_s},
        {u"date"_s, date},
        {u"time"_s, u"18:00"_s},
        {u"title"_s, title},
        {u"platforms"_s, QJsonArray{u"instagram"_s}},
        {u"variants"_s, QJsonArray{QJsonObject{{u"platform"_s, u"instagram"_s}, {u"text"_s, title + u" en images"_s}}}},
        {u"hashtags"_s, QJsonArray{u"nova"_s}}};
}

// The plan every test gets back: a message plus three posts titled Coulisses, Conseil and Offre on
// consecutive days. Each asked question uses the same id "q" and offers Oui or Non; the default of
// zero gives an empty questions array.
QJsonObject threePosts(int questions = 0)
{
    QJsonArray qs;
    for (int i = 0; i < questions; ++i)
        qs.append(QJsonObject{{u"id"_s, u"q"_s},
                              {u"question"_s, u"Question "_s + QString::number(i + 1) + u" ?"_s},
                              {u"options"_s, QJsonArray{u"Oui"_s, u"Non"_s}}});
    return QJsonObject{
        {u"message"_s, u"Trois posts prêts pour Nova."_s},
        {u"questions"_s, qs},
        {u"posts"_s, QJsonArray{planned(u"2026-12-15"_s, u"Coulisses"_s), planned(u"2026-12-16"_s, u"Conseil"_s),
                                planned(u"2026-12-17"_s, u"Offre"_s)}}};
}

} // namespace

// init() rebuilds every member for each test, and cleanup() resets them in an order that keeps
// references valid. env is a plain value that neither of them resets.
class tst_AssistantView : public QObject {
    Q_OBJECT

    std::unique_ptr<TemporarySettings> settingsFile;
    // settings wraps the temporary file's settings, so it must go before settingsFile.
    std::unique_ptr<Settings> settings;
    std::unique_ptr<InMemorySecretStore> keys;
    std::unique_ptr<FakeServer> server;
    std::unique_ptr<AIService> ai;
    std::unique_ptr<ModelContext> context;
    TestEnvironment env;
    std::unique_ptr<AssistantStore> store;
    // Each usage event the view reports is recorded here as its name and properties, in order.
    QList<std::pair<QString, QMap<QString, QString>>> events;
    // Titles of the posts the view asked to open.
    QStringList opened;
    Project *nova = nullptr;
    std::unique_ptr<AssistantServices> services;

    // The services refer to the fixture's context, settings, store and ai, so init() must have run
    // first. Each call replaces the previous services object.
    std::unique_ptr<AssistantView> makeView()
    {
        services = std::make_unique<AssistantServices>(AssistantServices{*context, *settings, *store, *ai});
        services->usageEvents = [this](const QString &event, const QMap<QString, QString> &properties) {
            events.append({event, properties});
        };
        // Opening succeeds only once per test. The first request records the post's title and
        // returns true, and every later request returns false without recording anything.
        services->openPost = [this](const PersistentIdentifier &post) {
            if (!opened.isEmpty())
                return false;
            opened.append(context->model<Post>(post)->title());
            return true;
        };
        QNetworkAccessManager *none = nullptr;
        // The dictation service gets a transcription client built with a null network manager.
        auto view = std::make_unique<AssistantView>(
            *services,
            std::make_unique<DictationService>(TranscriptionClient(QUrl(u"http://127.0.0.1:9/v1"_s), u"w"_s, none)),
            AssistantBubble::Timing{1, 1, 1});
        view->resize(1000, 800);
        // The view is shown so that isVisible checks on its buttons, banners and error lines can
        // be true. A hidden window makes every child report not visible.
        view->show();
        return view;
    }

    // Fills the editor, sends, and waits up to 60 seconds for the store to finish the request.
    void sendAndWait(AssistantView &view, const QString &text)
    {
        view.editor()->textView()->setPlainText(text);
        view.send();
        QTRY_VERIFY_WITH_TIMEOUT(!store->isWorking(), 60000);
    }

private Q_SLOTS:
    // Every test starts from fresh settings, a saved Claude key, a fake server behind the AI
    // service, an in-memory model, a fixed clock set before the store is made, news turned off,
    // and one saved project, Nova.
    void init()
    {
        settingsFile = std::make_unique<TemporarySettings>();
        settings = std::make_unique<Settings>(settingsFile->settings());
        keys = std::make_unique<InMemorySecretStore>();
        keys->save(u"sk-test"_s, u"ai.apikey.claude"_s);
        server = std::make_unique<FakeServer>();
        ai = makeAIService(*keys, *settings, server->baseUrl());
        context = ModelContext::openInMemory(veskoSchema());
        // With autosave off, the model is written only by explicit save calls such as the one
        // below.
        context->setAutosaveEnabled(false);
        *env.clock = paris(u"2026-12-10 17:20"_s);
        store = std::make_unique<AssistantStore>(*settings, env.make());
        settings->setValue(AssistantStore::newsEnabledKey, false);
        nova = context->insert(std::make_unique<Project>(u"Nova"_s, u"Vélos"_s, u"🚲"_s, u"5B5CF6"_s));
        nova->setSummary(u"Vélos électriques pliants pour la ville."_s);
        context->save();
        events.clear();
        opened.clear();
    }
    // Resets in reverse dependency order. services refers to context, settings, store and ai, so
    // it goes first, and settingsFile goes last because settings wraps it.
    void cleanup()
    {
        services.reset();
        store.reset();
        context.reset();
        ai.reset();
        server.reset();
        keys.reset();
        settings.reset();
        settingsFile.reset();
    }

    void sendClearsTheFieldOnlyWhenTaken()
    {
        server->route("POST"_ba, u"/v1/messages"_s).reply(claudeReply(threePosts()));
        auto view = makeView();
        // Blank: nothing sent, the field keeps its text.
        view->editor()->textView()->setPlainText(u"   \n "_s);
        view->send();
        QVERIFY(store->messages().isEmpty());
        QCOMPARE(view->editor()->text(), u"   \n "_s);

        view->editor()->textView()->setPlainText(u"3 posts pour Nova demain"_s);
        // Ignoring the first entity the editor found must travel with the sent message as one
        // ignored key. After sending, the ignored list is emptied along with the text.
        view->editor()->ignore(view->editor()->entities().first());
        QVERIFY(!view->editor()->ignored().isEmpty());
        view->send();
        QCOMPARE(store->messages().size(), 1);
        QCOMPARE(store->messages().first().ignoredEntityKeys.size(), 1);
        QCOMPARE(view->editor()->text(), QString());
        QVERIFY(view->editor()->ignored().isEmpty());
        // Once the reply arrives there are two messages and two rows: the user's bubble first,
        // then the reply. The new conversation button is shown.
        QTRY_VERIFY_WITH_TIMEOUT(!store->isWorking(), 10000);
        QCOMPARE(store->messages().size(), 2);
        QCOMPARE(view->rows().size(), 2);
        QVERIFY(qobject_cast<UserBubble *>(view->rows()[0]));
        QVERIFY(view->newConversationButton()->isVisible());
    }

    // With the Claude key removed, no AI kind is available. The connect button shows, the subtitle
    // asks for a connection, and send neither stores a message nor clears the field.
    void noAIKeepsTheText()
    {
        (void)keys->remove(u"ai.apikey.claude"_s);
        auto view = makeView();
        QVERIFY(view->availableKinds().isEmpty());
        QVERIFY(view->connectButton()->isVisible());
        QCOMPARE(view->subtitle()->text(), u"Connecte une IA pour commencer"_s);
        view->editor()->textView()->setPlainText(u"Un post"_s);
        view->send();
        QVERIFY(store->messages().isEmpty());
        QCOMPARE(view->editor()->text(), u"Un post"_s);
    }

    void replyRevealsCardsThenActions()
    {
        server->route("POST"_ba, u"/v1/messages"_s).reply(claudeReply(threePosts()));
        auto view = makeView();
        sendAndWait(*view, u"3 posts pour Nova"_s);
        QCOMPARE(view->replies().size(), 1);
        AssistantBubble *bubble = view->replies().first();
        const QUuid id = bubble->message().id;
        // The reply's id joins animated once its reveal has run. All three cards are revealed by
        // then, each starting as a proposal.
        QTRY_VERIFY(view->animated().contains(id));
        QCOMPARE(bubble->revealedCards(), 3);
        QList<DraftCard *> cards = bubble->cards();
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards[0]->pillText(), u"Proposition"_s);

        // One card kept, one scheduled from their own buttons.
        cards[0]->keepButton()->click();
        cards[1]->scheduleButton()->click();
        QCOMPARE(cards[0]->pillText(), u"Brouillon"_s);
        QCOMPARE(cards[1]->pillText(), u"Planifié"_s);
        QStringList names;
        for (const auto &event : std::as_const(events))
            names.append(event.first);
        QVERIFY2(names.contains(u"draft_kept"_s) && names.contains(u"post_scheduled"_s), qPrintable(names.join(u',')));
        // The Instagram post got its automatic visual when scheduled (automatic visuals are on by default).
        QVERIFY(!cards[1]->post()->media().isEmpty() || !AutoVisual(*settings).isEnabled());

        // "Tout planifier": the kept draft and the remaining proposal, not the scheduled one.
        events.clear();
        // scheduleAll reports a single post_scheduled event whose count is 2: the kept draft and
        // the remaining proposal.
        bubble->scheduleAll();
        QCOMPARE(events.constLast().first, u"post_scheduled"_s);
        QCOMPARE(events.constLast().second.value(u"count"_s), u"2"_s);
        QCOMPARE(cards[0]->post()->status(), PostStatus::scheduled);
        // With every post scheduled, keep-all is hidden, and calling keepAll then reports no
        // event.
        QVERIFY(!bubble->keepAllButton()->isVisible());
        // Nothing left to keep: no event.
        events.clear();
        bubble->keepAll();
        QVERIFY(events.isEmpty());
    }

    // keepAll counts a post that was already kept. After card 0 is kept, one draft_kept event
    // still reports 3.
    void keepAllCountsEveryPost()
    {
        server->route("POST"_ba, u"/v1/messages"_s).reply(claudeReply(threePosts()));
        auto view = makeView();
        sendAndWait(*view, u"3 posts pour Nova"_s);
        AssistantBubble *bubble = view->replies().first();
        QTRY_COMPARE(bubble->revealedCards(), 3);
        bubble->cards()[0]->keep();
        events.clear();
        bubble->keepAll();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].first, u"draft_kept"_s);
        QCOMPARE(events[0].second.value(u"count"_s), u"3"_s);
    }

    void aPostWithoutNetworkIsNotScheduled()
    {
        server->route("POST"_ba, u"/v1/messages"_s).reply(claudeReply(threePosts()));
        auto view = makeView();
        sendAndWait(*view, u"3 posts pour Nova"_s);
        AssistantBubble *bubble = view->replies().first();
        QTRY_COMPARE(bubble->revealedCards(), 3);
        DraftCard *card = bubble->cards()[0];
        // With every variant turned off, the post has no network to go to.
        for (PostVariant *variant : card->post()->variants())
            variant->setIsEnabled(false);
        // Scheduling is then refused: the post stays a draft proposal, the bubble's error line
        // shows the no-network text, and no event is reported.
        card->schedule();
        QCOMPARE(card->post()->status(), PostStatus::draft);
        QVERIFY(card->post()->isProposal());
        QVERIFY(bubble->errorLine()->isVisible());
        QCOMPARE(bubble->errorLine()->text(), DraftCard::noNetworkText());
        QVERIFY(events.isEmpty());
    }

    void doubleClicksDoNothingTwice()
    {
        server->route("POST"_ba, u"/v1/messages"_s).reply(claudeReply(threePosts()));
        auto view = makeView();
        sendAndWait(*view, u"3 posts pour Nova"_s);
        AssistantBubble *bubble = view->replies().first();
        QTRY_COMPARE(bubble->revealedCards(), 3);
        DraftCard *card = bubble->cards()[2];
        // The second call adds nothing: one medium with prompt "auto", the visual shown and its
        // button hidden.
        card->generateVisual();
        card->generateVisual();
        QCOMPARE(card->post()->media().size(), 1);
        QCOMPARE(card->post()->media().first()->prompt(), u"auto"_s);
        QVERIFY(card->showsVisual());
        QVERIFY(!card->visualButton()->isVisible());
        // Two clicks on the third card, Offre, leave exactly one opened title.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(opened, QStringList{u"Offre"_s});
    }

    void answersAreTakenOnlyWhenIdle()
    {
        // The first request asks a question; the ideas of the empty state go to the same endpoint.
        server->route("POST"_ba, u"/v1/messages"_s).handle([](const FakeRequest &request) {
            // Only a request whose body contains "3 posts pour Nova" gets one question. Every
            // other request gets none, including the empty state's idea requests, "Autre chose"
            // and the answer "Oui".
            return claudeReply(threePosts(request.body.contains("3 posts pour Nova") ? 1 : 0));
        });
        auto view = makeView();
        sendAndWait(*view, u"3 posts pour Nova"_s);
        AssistantBubble *bubble = view->replies().first();
        QuestionsForm *form = bubble->questionsForm();
        QVERIFY(form);
        // The form takes answers only after the reply's text has finished appearing.
        QTRY_VERIFY(bubble->isTextDone());
        QVERIFY(!form->isDisabledForm());

        // While a request runs the form takes no answer.
        server->route("POST"_ba, u"/v1/messages"_s).hold();
        view->editor()->textView()->setPlainText(u"Autre chose"_s);
        view->send();
        QVERIFY(store->isWorking());
        QVERIFY(form->isDisabledForm());
        // An answer sent while the store is working is dropped, and the message is not marked as
        // answered.
        view->send(u"Oui"_s, bubble->message().id);
        QVERIFY(!store->answeredQuestionMessages().contains(bubble->message().id));
        // hold(false) stops holding new requests, and release sends the held one on so the store
        // can finish.
        server->route("POST"_ba, u"/v1/messages"_s).hold(false);
        server->release();
        QTRY_VERIFY_WITH_TIMEOUT(!store->isWorking(), 10000);
        QVERIFY(!form->isDisabledForm());

        // Idle: the answer is sent and marked; the field keeps its text.
        view->editor()->textView()->setPlainText(u"brouillon"_s);
        // Choosing an option while idle sends it as the last message, marks the question message
        // as answered and disables the form. The editor keeps its unsent text.
        form->choose(0, u"Oui"_s);
        QVERIFY(store->answeredQuestionMessages().contains(bubble->message().id));
        QVERIFY(form->isDisabledForm());
        QCOMPARE(store->messages()[store->messages().size() - 1].text, u"Oui"_s);
        QCOMPARE(view->editor()->text(), u"brouillon"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isWorking(), 10000);
    }

    void newConversationDeletesProposals()
    {
        server->route("POST"_ba, u"/v1/messages"_s).reply(claudeReply(threePosts()));
        auto view = makeView();
        sendAndWait(*view, u"3 posts pour Nova"_s);
        AssistantBubble *bubble = view->replies().first();
        QTRY_COMPARE(bubble->revealedCards(), 3);
        // One card is kept, so the new conversation deletes only the two remaining proposals and
        // one post stays in the model.
        bubble->cards()[0]->keep();
        view->startNewConversation();
        QVERIFY(store->messages().isEmpty());
        // The rows are removed asynchronously, hence QTRY. The animated set is emptied too.
        QTRY_VERIFY(view->rows().isEmpty());
        QCOMPARE(context->fetch<Post>().size(), 1);
        QVERIFY(view->animated().isEmpty());
    }

    void leavingMidTypewriterWritesNothing()
    {
        server->route("POST"_ba, u"/v1/messages"_s).reply(claudeReply(threePosts()));
        auto view = makeView();
        view->editor()->textView()->setPlainText(u"3 posts pour Nova"_s);
        // Sent without sendAndWait so that the view can be destroyed right after the store
        // finishes, before the bubble's reveal.
        view->send();
        QTRY_VERIFY_WITH_TIMEOUT(!store->isWorking(), 10000);
        // Gone before its words and cards are shown: no timer fires into it.
        view.reset();
        // The short wait gives any pending reveal timer the chance to fire. All three posts must
        // still be untouched proposals.
        QTest::qWait(50);
        const QList<Post *> posts = context->fetch<Post>();
        QCOMPARE(posts.size(), 3);
        for (const Post *post : posts)
            QVERIFY(post->isProposal());
    }

    // The ideas heading says whether the AI is writing the cards; once the section is on screen, each change
    // cross-fades: the old line's picture leaves while the new one comes in, and both end at rest.
    void ideasHeadingCrossFades()
    {
        // The idea request is held, so the heading stays on its loading text until release. The
        // 400 answer then ends the loading.
        server->route("POST"_ba, u"/v1/messages"_s).hold().reply(FakeResponse::text("requête refusée", 400));
        auto view = makeView();
        auto *empty = view->findChild<EmptyAssistantState *>();
        QVERIFY(empty);
        QLabel *heading = nullptr;
        // The heading is found by the prefix of its loading text.
        for (QLabel *label : empty->ideasSection()->findChildren<QLabel *>())
            if (label->text().startsWith(u"L'IA PRÉPARE"_s))
                heading = label;
        QVERIFY(heading);
        QTRY_VERIFY(server->heldCount() > 0);
        // Both must be at rest before the watch starts, so any motion seen later comes from the
        // change itself.
        QTRY_VERIFY(!isInMotion(empty->ideasSection()) && !isInMotion(heading));

        // Looked at as the change happens: the heading has moved on to its new text.
        bool fading = false;
        qsizetype pictures = 0;
        QString text;
        // The lambda runs inside the signal, so it reads the heading and section at the very
        // moment the loading flag changes.
        connect(store.get(), &AssistantStore::isLoadingIdeasChanged, this, [&] {
            text = heading->text();
            fading = isInMotion(heading);
            pictures = leavingPictures(empty->ideasSection()).size();
        });
        // release returns how many held requests it let go; exactly one idea request was waiting.
        QCOMPARE(server->release(), 1);
        QTRY_VERIFY(!store->isLoadingIdeas());
        // At the moment of the change, the heading already shows its new text, is in motion, and
        // the section carries one leaving picture of the old line.
        QCOMPARE(text, u"IDÉES DU JOUR"_s);
        QVERIFY(fading);
        QCOMPARE(pictures, 1);
        QTRY_VERIFY(!isInMotion(heading) && leavingPictures(empty->ideasSection()).isEmpty());
        QCOMPARE(heading->text(), u"IDÉES DU JOUR"_s);
    }

    void useIdeaFillsTheField()
    {
        auto view = makeView();
        // useIdea puts the project's name in front of the idea with " · " and only fills the
        // field; nothing is sent.
        view->useIdea(u"Deux posts sur la rentrée"_s, nova->persistentModelID());
        QCOMPARE(view->editor()->text(), u"Nova · Deux posts sur la rentrée"_s);
        QVERIFY(store->messages().isEmpty());
    }

    void refusedChoiceOfTheAIIsSaid()
    {
        // A second key makes openai selectable alongside Claude.
        keys->save(u"sk-test"_s, u"ai.apikey.openai"_s);
        auto view = makeView();
        auto *banner = view->findChild<StatusBanner *>(u"aiChoiceRefusal"_s);
        QVERIFY(banner && banner->isHidden());
        // While writes are blocked, saving the choice fails. The banner appears with text
        // containing "dossier" and the selection stays empty.
        settingsFile->blockWrites();
        store->setSelectedKind(AIProviderKind::openai);
        QVERIFY(banner->isVisible());
        QVERIFY2(banner->text().contains(u"dossier"_s), qPrintable(banner->text()));
        QCOMPARE(store->selectedKind(), std::nullopt);
        // Once writes are allowed, the same choice hides the banner and stores "openai" under the
        // provider key.
        settingsFile->allowWrites();
        store->setSelectedKind(AIProviderKind::openai);
        QVERIFY(banner->isHidden());
        QCOMPARE(settings->text(AssistantStore::providerKey), u"openai"_s);
    }
};

VESKO_GUI_TEST_MAIN(tst_AssistantView)
#include "tst_AssistantView.moc"
