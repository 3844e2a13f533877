// The Telegram bridge against the backend's fake "telegram-setup" function: the error texts, the working and
// silent operations, the AI key hand-over, history paging and refresh, the proposal import (one at a time, never
// twice: a claim with no answer is sent again and made once, and neither a claim nor the posts it brings go further
// than the settings file can record), and what is forgotten when the user changes.
#include "CloudFixture.h"

#include "publishing/cloud/CloudPostFormat.h"
#include "publishing/cloud/TelegramImportLedger.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

// Qt Test case for the Telegram service, checked against the fake backend function. `init` builds
// a fresh `CloudFixture` before each slot and `cleanup` drops it, so no status, pairing, history
// or settings carry from one test to the next. Each test calls `TelegramService` through
// `f->telegram` and waits for it with `finish` or `StartedTask`. It then checks the service's own
// state (status, pairing, messages, `info`, `lastError`), the requests the fake server recorded,
// the posts made in the projects and the settings file. Tests about running at the same time hold
// one route's answer and wait for `answerHeld` to stop a request halfway.
class tst_TelegramService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void errorTexts_data();
    void errorTexts();
    void withoutAccountNothingIsSent();
    void botOperations();
    void shareAIKey_data();
    void shareAIKey();
    void historyPagesAndRefresh();
    void importMakesPostsInTheirProjects();
    void importDates_data();
    void importDates();
    void twoImportsAtOnceImportOnce();
    void failedClaimIsSentAgainAndMadeOnce();
    void claimWaitsUntilItCanBeKept();
    void postsWaitUntilTheirEntriesCanBeKept();
    void anotherUserStartsFromNothing();
    void qrCode();

private:
    // Builds a draft proposal in the fixture's default project; entries in `fields` replace these
    // defaults, because `insert` overwrites a key that is already present.
    QJsonObject proposal(const QString &id, const QJsonObject &fields = {}) const;
    std::unique_ptr<CloudFixture> f;
    // Usage events the service reports, as name and properties, in the order they arrive; `init`
    // clears the list and installs the callback that fills it.
    QList<std::pair<QString, QMap<QString, QString>>> events;
};

// Route prefix used to queue or hold answers on the fake server; `f->requests` filters by the
// shorter "telegram-setup/..." path instead.
static const QString kSetup = u"/functions/v1/telegram-setup/"_s;

void tst_TelegramService::init()
{
    // A new fixture for each test, so every slot starts signed out with empty projects and an
    // empty settings file.
    f = std::make_unique<CloudFixture>();
    events.clear();
    f->telegram->setUsageEvents([this](const QString &name, const QMap<QString, QString> &properties) {
        events.append({name, properties});
    });
    // Default status the fake function reports. `botOperations` reads `maxPosts` 3 back from here
    // after connecting.
    f->functions.setTelegramStatus(QJsonObject{{u"connected"_s, true},
                                               {u"paired"_s, false},
                                               {u"hasAiKey"_s, false},
                                               {u"enabled"_s, true},
                                               {u"maxPosts"_s, 3},
                                               {u"botUsername"_s, QJsonValue::Null}});
}

void tst_TelegramService::cleanup()
{
    // Destroys the fixture, and the service with it, before the next `init` creates another one.
    f.reset();
}

QJsonObject tst_TelegramService::proposal(const QString &id, const QJsonObject &fields) const
{
    // The project ID is the default project's cloud ID, so without overrides the post lands in
    // `f->project`.
    QJsonObject p{{u"id"_s, id}, {u"projectId"_s, f->project->cloudID()}, {u"status"_s, u"draft"_s}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

// Each row gives an HTTP status and a body, and the text `lastError` must show. Known codes become
// fixed sentences whichever key carries them (`error`, `code` or `error_code`). Otherwise the
// server's message is shown. A body that is not JSON is shown as it is. A 200 answer with `ok`
// false still counts as a failure.
void tst_TelegramService::errorTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("not paired") << 409 << R"({"error": "not_paired"})"_ba
                                << u"Ouvre le lien d'appairage dans Telegram d'abord."_s;
    QTest::newRow("model not found") << 400 << R"({"code": "model_not_found", "message": "nope"})"_ba
                                     << u"Ce modèle n'existe pas chez ce fournisseur."_s;
    QTest::newRow("invalid model") << 400 << R"({"error_code": "invalid_model", "msg": "nope"})"_ba
                                   << u"Ce modèle n'existe pas chez ce fournisseur."_s;
    // Only the server's own message is expected for this code, not a fixed sentence.
    QTest::newRow("code in other letter case")
        << 400 << R"({"code": "Invalid_Token", "message": "Jeton ?"})"_ba << u"Jeton ?"_s;
    QTest::newRow("message without code") << 500 << R"({"message": "Serveur saturé"})"_ba << u"Serveur saturé"_s;
    QTest::newRow("not JSON") << 502 << "Bad gateway from upstream"_ba << u"Bad gateway from upstream"_s;
    QTest::newRow("ok false") << 200 << R"({"ok": false})"_ba << u"Telegram n'a pas confirmé l'opération."_s;
}

void tst_TelegramService::errorTexts()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QVERIFY(f->signIn());
    // Replaces the send-test reply with this row's raw body and status.
    f->backend.server().route("POST", kSetup + u"send-test"_s).queue(FakeResponse::rawJson(body, status));
    // `isWorkingChanged` must fire exactly twice, once when the call starts and once when it ends,
    // even though the call fails.
    QSignalSpy working(f->telegram.get(), &TelegramService::isWorkingChanged);
    finish(f->telegram->sendTestMessage());
    QCOMPARE(f->telegram->lastError(), std::optional<QString>(text));
    // A failed call leaves no success text behind.
    QVERIFY(!f->telegram->info());
    QVERIFY(!f->telegram->isWorking());
    QCOMPARE(working.count(), 2);
}

// Without signing in, only `connectBot` reports an error. Status refresh, history and import stay
// silent, and no request reaches the fake backend at all.
void tst_TelegramService::withoutAccountNothingIsSent()
{
    finish(f->telegram->connectBot(u"123:abc"_s));
    QCOMPARE(f->telegram->lastError(),
             std::optional<QString>(u"Connecte-toi à ton compte VeskoDesk pour continuer."_s));
    finish(f->telegram->refreshStatus());
    finish(f->telegram->loadHistory(true));
    finish(f->telegram->importProposals(*f->context));
    QVERIFY(!f->telegram->status());
    QVERIFY(f->calls().isEmpty());
}

void tst_TelegramService::botOperations()
{
    QVERIFY(f->signIn());
    // The token is trimmed before it is sent: "  123:abc\n" goes out as "123:abc".
    finish(f->telegram->connectBot(u"  123:abc\n"_s));
    QCOMPARE(f->requests("POST", u"telegram-setup/connect"_s).constFirst().json()[u"botToken"_s].toString(),
             u"123:abc"_s);
    QVERIFY(f->telegram->pairing());
    QCOMPARE(f->telegram->status()->connected, true);
    QCOMPARE(f->telegram->status()->maxPosts, 3);
    const QString firstLink = f->telegram->pairing()->deepLink;
    // A new pairing must come with a different deep link than the one `connect` returned.
    finish(f->telegram->createPairing());
    QVERIFY(f->telegram->pairing()->deepLink != firstLink);

    // With both settings left unset, only the time zone is sent. Setting the first one to false
    // adds `enabled` false to the same body.
    finish(f->telegram->updateSettings(std::nullopt, std::nullopt));
    finish(f->telegram->updateSettings(false, std::nullopt));
    const QList<FakeRequest> settings = f->requests("POST", u"telegram-setup/settings"_s);
    // This computer's time zone goes with every change.
    const QString zone = TelegramService::localTimeZoneID();
    QCOMPARE(settings.at(0).json().object(), (QJsonObject{{u"timeZone"_s, zone}}));
    QCOMPARE(settings.at(1).json().object(), (QJsonObject{{u"enabled"_s, false}, {u"timeZone"_s, zone}}));

    finish(f->telegram->sendTestMessage());
    QCOMPARE(f->telegram->info(), std::optional<QString>(u"Message de test envoyé dans Telegram."_s));
    // First disconnect: the backend answers without confirming (`disconnected` false). The service
    // keeps the pairing, sets an error and leaves the earlier success text alone.
    f->backend.server()
        .route("DELETE", kSetup + u"connect"_s)
        .queue(FakeResponse::json(QJsonObject{{u"disconnected"_s, false}}));
    finish(f->telegram->disconnectBot());
    QVERIFY(f->telegram->pairing()); // not confirmed: kept
    QVERIFY(f->telegram->lastError());
    QCOMPARE(f->telegram->info(), std::optional<QString>(u"Message de test envoyé dans Telegram."_s));
    // Second disconnect uses the fake function's normal reply. This time the pairing and the error
    // are cleared, and the status shows it is no longer connected.
    finish(f->telegram->disconnectBot());
    QVERIFY(!f->telegram->pairing());
    QVERIFY(!f->telegram->lastError());
    QCOMPARE(f->telegram->status()->connected, false);
}

// Rows where `error` is set must stop before any request is sent. A local model is refused even
// when a key is stored for it. A cloud provider with no stored key gets the same sentence with its
// display name. When model and workspace are empty they are left out of the body; otherwise they
// are sent as `model` and `workspaceId`.
void tst_TelegramService::shareAIKey_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("storedKey");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QJsonObject>("body");
    const QString missing = u"Aucune clé API enregistrée pour %1. Ajoute-la dans Réglages › IA."_s;
    QTest::newRow("local model") << int(AIProviderKind::localModel) << u"k"_s << QString() << QString()
                                 << missing.arg(displayName(AIProviderKind::localModel)) << QJsonObject();
    QTest::newRow("no key") << int(AIProviderKind::claude) << QString() << QString() << QString()
                            << missing.arg(u"Claude"_s) << QJsonObject();
    QTest::newRow("empty model and workspace")
        << int(AIProviderKind::openai) << u"sk-1"_s << QString() << QString() << QString()
        << QJsonObject{{u"provider"_s, u"openai"_s}, {u"apiKey"_s, u"sk-1"_s}};
    QTest::newRow("model and workspace") << int(AIProviderKind::gemini) << u"g-1"_s << u"gemini-pro"_s << u"ws-9"_s
                                         << QString()
                                         << QJsonObject{{u"provider"_s, u"gemini"_s},
                                                        {u"apiKey"_s, u"g-1"_s},
                                                        {u"model"_s, u"gemini-pro"_s},
                                                        {u"workspaceId"_s, u"ws-9"_s}};
}

void tst_TelegramService::shareAIKey()
{
    QFETCH(int, kind);
    QFETCH(QString, storedKey);
    QFETCH(QString, model);
    QFETCH(QString, workspace);
    QFETCH(QString, error);
    QFETCH(QJsonObject, body);
    QVERIFY(f->signIn());
    const auto provider = AIProviderKind(kind);
    // Stores the key under the name the service looks up: "ai.apikey." followed by the provider's
    // raw value.
    if (!storedKey.isEmpty())
        f->keychain.save(storedKey, u"ai.apikey."_s + rawValue(provider));
    // An empty workspace in the row means no workspace, which is passed as `std::nullopt`.
    finish(f->telegram->shareAIKey(provider, model, workspace.isEmpty() ? std::nullopt : std::optional(workspace)));
    const QList<FakeRequest> sent = f->requests("POST", u"telegram-setup/ai"_s);
    if (!error.isEmpty()) {
        QCOMPARE(f->telegram->lastError(), std::optional<QString>(error));
        QVERIFY(sent.isEmpty());
        return;
    }
    QVERIFY(!f->telegram->lastError());
    QCOMPARE(sent.constFirst().json().object(), body);
    QCOMPARE(f->telegram->info(),
             std::optional<QString>(u"Clé "_s + displayName(provider) + u" confiée au bot Telegram."_s));
    // After a key is shared, the status is fetched exactly once, so `hasAiKey` can be read again.
    QCOMPARE(f->requests("GET", u"telegram-setup/status"_s).size(), 1);
}

void tst_TelegramService::historyPagesAndRefresh()
{
    QVERIFY(f->signIn());
    QList<QJsonObject> log;
    // 100 messages, newest first, from id 100 down to id 1. Odd ids are incoming and even ids
    // outgoing.
    for (int id = 100; id >= 1; --id)
        log.append(QJsonObject{{u"id"_s, id},
                               {u"direction"_s, id % 2 ? u"in"_s : u"out"_s},
                               {u"text"_s, u"m"_s},
                               {u"kind"_s, u"text"_s},
                               {u"createdAt"_s, u"2026-05-04T16:00:00Z"_s}});
    f->functions.setTelegramMessages(log);
    // A reset load fetches one page of 50 messages, ids 100 to 51.
    finish(f->telegram->loadHistory(true));
    QCOMPARE(f->telegram->messages().size(), 50);
    QVERIFY(f->telegram->hasMoreHistory());
    finish(f->telegram->loadHistory(false));
    // The next page asks for messages before the oldest one loaded, which is id 51.
    QCOMPARE(f->requests("GET", u"telegram-setup/messages"_s).constLast().query.queryItemValue(u"before"_s), u"51"_s);
    QCOMPARE(f->telegram->messages().size(), 100);
    QVERIFY(f->telegram->hasMoreHistory()); // exactly 50, though nothing older exists
    finish(f->telegram->loadHistory(false));
    QVERIFY(!f->telegram->hasMoreHistory());
    QCOMPARE(f->telegram->messages().size(), 100);

    // A page overlapping what is loaded: the known ones are dropped, still counted for the page size.
    f->backend.server()
        .route("GET", kSetup + u"messages"_s)
        .queue(FakeResponse::json(QJsonObject{{u"messages"_s, QJsonArray{log.at(98), log.at(99)}}}));
    finish(f->telegram->loadHistory(false));
    QCOMPARE(f->telegram->messages().size(), 100);

    QSignalSpy changed(f->telegram.get(), &TelegramService::messagesChanged);
    // With nothing new on the backend, a refresh must not emit `messagesChanged`.
    finish(f->telegram->refreshMessages());
    QCOMPARE(changed.count(), 0);
    // Adds ids 102 and 101 at the front of the log.
    log.prepend(QJsonObject{{u"id"_s, 102},
                            {u"direction"_s, u"in"_s},
                            {u"text"_s, u"n"_s},
                            {u"kind"_s, u"proposals"_s},
                            {u"createdAt"_s, u"2026-05-04T16:01:00Z"_s}});
    log.insert(1, QJsonObject{{u"id"_s, 101},
                              {u"direction"_s, u"out"_s},
                              {u"text"_s, u"n"_s},
                              {u"kind"_s, u"text"_s},
                              {u"createdAt"_s, u"2026-05-04T16:00:30Z"_s}});
    // After the swap the backend lists 101 before 102. The refresh must still order the messages
    // newest first (102, 101, 100) and must not bring back `hasMoreHistory`.
    std::swap(log[0], log[1]); // the backend may answer out of order
    f->functions.setTelegramMessages(log);
    finish(f->telegram->refreshMessages());
    QCOMPARE(f->telegram->messages().size(), 102);
    QCOMPARE(f->telegram->messages().at(0).id, 102);
    QCOMPARE(f->telegram->messages().at(1).id, 101);
    QCOMPARE(f->telegram->messages().at(2).id, 100);
    QVERIFY(!f->telegram->hasMoreHistory());
}

void tst_TelegramService::importMakesPostsInTheirProjects()
{
    QVERIFY(f->signIn());
    // A second project named "Atelier", the target for proposals that name it.
    auto *other = f->context->insert(std::make_unique<Project>(u"Atelier"_s, QString(), QString(), u"FF8800"_s));
    // p1 has an unknown project ID but the name "Atelier", so it goes to the other project. p2 has
    // no ID and names "atelier" in lowercase. p3 is scheduled there with a cloud post. p4 says
    // "Scheduled" with a capital letter in the default project.
    f->functions.setProposals({
        proposal(u"p1"_s, {{u"projectId"_s, u"unknown"_s},
                           {u"projectName"_s, u"Atelier"_s},
                           {u"title"_s, u"Portes ouvertes"_s},
                           {u"platforms"_s, QJsonArray{u"instagram"_s, u"threads"_s}},
                           {u"variants"_s,
                            QJsonArray{QJsonObject{{u"platform"_s, u"linkedin"_s}, {u"text"_s, u"Texte LI"_s}}}}}),
        proposal(u"p2"_s, {{u"projectName"_s, u"atelier"_s}, {u"projectId"_s, QJsonValue::Null}}),
        proposal(u"p3"_s, {{u"projectId"_s, QJsonValue::Null},
                           {u"projectName"_s, u"Atelier"_s},
                           {u"status"_s, u"scheduled"_s},
                           {u"scheduledAt"_s, u"2026-05-04T16:00:00Z"_s},
                           {u"cloudPostId"_s, u"cloud-3"_s}}),
        proposal(u"p4"_s, {{u"status"_s, u"Scheduled"_s}, {u"cloudPostId"_s, u"cloud-4"_s}}),
    });
    finish(f->telegram->importProposals(*f->context));

    // p2's name differs in case only: skipped and left on the backend.
    QCOMPARE(f->functions.proposals().size(), 1);
    // All accepted proposals are claimed in one request, in the order the backend listed them.
    QCOMPARE(f->requests("POST", u"telegram-setup/imported"_s).constFirst().json()[u"ids"_s].toArray(),
             (QJsonArray{u"p1"_s, u"p3"_s, u"p4"_s}));
    QCOMPARE(f->telegram->info(), std::optional<QString>(u"3 publication(s) importée(s) depuis Telegram."_s));
    // One usage event for the whole import, with the count as text.
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.at(0).second.value(u"count"_s), u"3"_s);
    QCOMPARE(events.at(0).second.value(u"source"_s), u"telegram"_s);

    // p1 and p3 land in "Atelier", in proposal order.
    const QList<Post *> made = other->posts();
    QCOMPARE(made.size(), 2);
    Post *first = made.at(0);
    QCOMPARE(first->title(), u"Portes ouvertes"_s);
    // The only variant text, written for "linkedin", becomes the body and the text of all five
    // variants of the post.
    QCOMPARE(first->body(), u"Texte LI"_s);
    QCOMPARE(first->statusRaw(), u"draft"_s);
    QStringList enabled;
    for (const PostVariant *variant : first->variants()) {
        QCOMPARE(variant->text(), u"Texte LI"_s);
        if (variant->isEnabled())
            enabled.append(variant->platformRaw());
    }
    QCOMPARE(first->variants().size(), 5);
    // Of the listed platforms, "instagram" and "threads", only "instagram" is enabled.
    QCOMPARE(enabled, QStringList{u"instagram"_s});
    QVERIFY(!first->cloudID());

    Post *scheduled = made.at(1);
    QCOMPARE(scheduled->statusRaw(), u"scheduled"_s);
    QCOMPARE(scheduled->cloudID(), std::optional<QString>(u"cloud-3"_s));
    // A proposal that is already scheduled with a cloud post is linked to it as synced. Its
    // fingerprint is the one computed from the post as it was made, so it does not count as
    // changed locally.
    QVERIFY(scheduled->cloudSyncedAt());
    QCOMPARE(scheduled->cloudFingerprint(), std::optional<QString>(makeCloudFingerprint(*scheduled)));

    // p4's status does not match "scheduled" exactly, so it comes in as a local draft with no
    // cloud link.
    Post *capitalised = f->project->posts().constLast();
    QCOMPARE(capitalised->statusRaw(), u"draft"_s);
    QVERIFY(!capitalised->cloudID());
}

void tst_TelegramService::importDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("date");
    // A fraction of a second is kept to the millisecond, and an offset is turned into UTC:
    // 18:00+02:00 becomes 16:00Z. A time with no zone, or text that is not a date, leaves no
    // scheduled time; the expected invalid `QDateTime` stands for that.
    QTest::newRow("with fraction") << u"2026-05-04T16:00:00.500Z"_s
                                   << QDateTime(QDate(2026, 5, 4), QTime(16, 0, 0, 500), Qt::UTC);
    QTest::newRow("with offset") << u"2026-05-04T18:00:00+02:00"_s
                                 << QDateTime(QDate(2026, 5, 4), QTime(16, 0), Qt::UTC);
    QTest::newRow("no zone") << u"2026-05-04T16:00:00"_s << QDateTime();
    QTest::newRow("not a date") << u"demain"_s << QDateTime();
}

void tst_TelegramService::importDates()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, date);
    QVERIFY(f->signIn());
    f->functions.setProposals({proposal(u"p1"_s, {{u"status"_s, u"scheduled"_s}, {u"scheduledAt"_s, text}})});
    finish(f->telegram->importProposals(*f->context));
    Post *post = f->project->posts().constLast();
    // The status stays "scheduled" even when the date is dropped.
    QCOMPARE(post->statusRaw(), u"scheduled"_s);
    QCOMPARE(post->scheduledAt().value_or(QDateTime()), date);
}

void tst_TelegramService::twoImportsAtOnceImportOnce()
{
    QVERIFY(f->signIn());
    f->functions.setProposals({proposal(u"p1"_s), proposal(u"p2"_s)});
    // Holding the proposals list stops the first import halfway, after its request has been sent.
    auto &list = f->backend.server().route("GET", kSetup + u"proposals"_s);
    list.hold();
    QSignalSpy held(&f->backend.server(), &FakeServer::answerHeld);
    StartedTask<> first(f->telegram->importProposals(*f->context));
    // The long timeout only bounds the wait for the first request to arrive.
    QVERIFY(held.wait(60000));
    // A second import while the first is still running ends on its own, without a request of its
    // own.
    StartedTask<> second(f->telegram->importProposals(*f->context));
    QVERIFY(second.wait());
    list.hold(false);
    f->backend.server().release();
    QVERIFY(first.wait());
    // Only one list request was made, and each proposal became one post.
    QCOMPARE(f->requests("GET", u"telegram-setup/proposals"_s).size(), 1);
    QCOMPARE(f->project->posts().size(), 2);
}

void tst_TelegramService::failedClaimIsSentAgainAndMadeOnce()
{
    QVERIFY(f->signIn());
    f->functions.setProposals({proposal(u"p1"_s, {{u"status"_s, u"scheduled"_s}})});
    // The claim fails with 500. The import must then make nothing and report no success.
    f->backend.server().route("POST", kSetup + u"imported"_s).queue(FakeResponse::withStatus(500));
    // The claim got no answer: nothing is made, since another computer of the account may have been given it.
    finish(f->telegram->importProposals(*f->context));
    QCOMPARE(f->project->posts().size(), 0);
    QVERIFY(!f->telegram->info());

    // The same claim goes again, after a restart too; the post is made once.
    f->makeServices();
    finish(f->account->restore());
    finish(f->telegram->importProposals(*f->context));
    QCOMPARE(f->project->posts().size(), 1);
    QCOMPARE(f->telegram->info(), std::optional<QString>(u"1 publication(s) importée(s) depuis Telegram."_s));
    const QList<FakeRequest> claims = f->requests("POST", u"telegram-setup/imported"_s);
    QCOMPARE(claims.size(), 2);
    QCOMPARE(claims.at(1).json()[u"ids"_s].toArray(), QJsonArray{u"p1"_s});
    // The resent claim carries the same claim value as the failed one and the same proposal ID, so
    // the backend can tell it is the same request.
    QCOMPARE(claims.at(1).json()[u"claim"_s], claims.at(0).json()[u"claim"_s]);
    QVERIFY(f->functions.proposals().isEmpty());
    // Once the claim succeeds and its post is made, both ledger keys are removed from the
    // settings.
    QVERIFY(!f->settings.contains(TelegramImportLedger::settingsKey));
    QVERIFY(!f->settings.contains(TelegramImportLedger::claimKey));
    // A further import finds nothing left and makes no second post.
    finish(f->telegram->importProposals(*f->context));
    QCOMPARE(f->project->posts().size(), 1);
}

void tst_TelegramService::claimWaitsUntilItCanBeKept()
{
    QVERIFY(f->signIn());
    f->functions.setProposals(
        {proposal(u"p1"_s), proposal(u"p2"_s, {{u"status"_s, u"scheduled"_s}}), proposal(u"p3"_s)});
    // The settings file refuses every write, so the claim cannot be recorded before it would be
    // sent.
    f->settingsFile.blockWrites();
    finish(f->telegram->importProposals(*f->context));
    // A claim the file does not hold would take the proposals from the backend for good, had it been sent.
    QCOMPARE(f->requests("POST", u"telegram-setup/imported"_s).size(), 0);
    QCOMPARE(f->functions.proposals().size(), 3);
    QCOMPARE(f->project->posts().size(), 0);
    // The error joins the import failure, the settings file's own reason (which names the file)
    // and a note that the import will be tried again.
    QCOMPARE(
        f->telegram->lastError(),
        std::optional<QString>(u"Les propositions de Telegram n'ont pas été importées : la demande n'a pas pu "
                               u"être notée avant de partir. Impossible d'enregistrer les réglages dans le "
                               u"fichier « %1 » : le chemin désigne un dossier, pas un fichier. Les réglages "
                               u"déjà enregistrés sont intacts. Elles le seront à la prochaine synchronisation."_s.arg(
                                   f->settingsFile.fileName())));

    // With writes allowed again, the first import claims and makes all three posts. The second
    // finds no proposals and sends no claim.
    f->settingsFile.allowWrites();
    finish(f->telegram->importProposals(*f->context));
    finish(f->telegram->importProposals(*f->context));
    QCOMPARE(f->requests("POST", u"telegram-setup/imported"_s).size(), 1);
    QCOMPARE(f->project->posts().size(), 3);
    QVERIFY(f->functions.proposals().isEmpty());
}

void tst_TelegramService::postsWaitUntilTheirEntriesCanBeKept()
{
    QVERIFY(f->signIn());
    f->functions.setProposals({proposal(u"p1"_s), proposal(u"p2"_s)});
    // Holds the claim's answer, so writes can be blocked after the claim is saved but before its
    // answer is handled.
    auto &claims = f->backend.server().route("POST", kSetup + u"imported"_s);
    claims.hold();
    QSignalSpy held(&f->backend.server(), &FakeServer::answerHeld);
    StartedTask<> import(f->telegram->importProposals(*f->context));
    QVERIFY(held.wait(60000));
    // The claim is on disk and answered, but what it makes cannot be recorded: kept, the posts would be made again
    // when the claim is sent again after a restart.
    f->settingsFile.blockWrites();
    claims.hold(false);
    f->backend.server().release();
    QVERIFY(import.wait());
    // No posts are kept when the proposals they come from cannot be recorded as imported.
    QCOMPARE(f->project->posts().size(), 0);
    QVERIFY(f->telegram->lastError());
    QVERIFY2(f->telegram->lastError()->contains(u"le chemin désigne un dossier"_s),
             qPrintable(*f->telegram->lastError()));

    // The same claim goes again; each proposal is made once.
    f->settingsFile.allowWrites();
    finish(f->telegram->importProposals(*f->context));
    finish(f->telegram->importProposals(*f->context));
    const QList<FakeRequest> sent = f->requests("POST", u"telegram-setup/imported"_s);
    // Two claim requests in all, the second repeating the first claim value. The extra import
    // after them sends nothing.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(1).json()[u"claim"_s], sent.at(0).json()[u"claim"_s]);
    QCOMPARE(f->project->posts().size(), 2);
    QVERIFY(f->functions.proposals().isEmpty());
}

void tst_TelegramService::anotherUserStartsFromNothing()
{
    QVERIFY(f->signIn());
    // Builds up status, pairing and a page of history for the first account.
    finish(f->telegram->createPairing());
    finish(f->telegram->refreshStatus());
    f->functions.setTelegramMessages({QJsonObject{{u"id"_s, 1},
                                                  {u"direction"_s, u"in"_s},
                                                  {u"text"_s, u"t"_s},
                                                  {u"kind"_s, u"text"_s},
                                                  {u"createdAt"_s, u"x"_s}}});
    finish(f->telegram->loadHistory(true));
    QVERIFY(f->telegram->status() && f->telegram->pairing() && !f->telegram->messages().isEmpty());
    // After signing out and in as another user, status, pairing and history are gone, and
    // `hasMoreHistory` is true again, as it is before any load.
    f->signOut();
    QVERIFY(f->signIn(u"marc@example.fr"_s));
    QVERIFY(!f->telegram->status());
    QVERIFY(!f->telegram->pairing());
    QVERIFY(f->telegram->messages().isEmpty());
    QVERIFY(f->telegram->hasMoreHistory());
}

void tst_TelegramService::qrCode()
{
    // The image has the requested size, with a white corner and at least 21 black pixels along the
    // middle row. A size of 0 gives a null image.
    const QImage image = qrCodeImage(u"https://t.me/nova_bot?start=code-1"_s, 220);
    QCOMPARE(image.size(), QSize(220, 220));
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
    int dark = 0;
    for (int x = 0; x < 220; ++x)
        dark += image.pixelColor(x, 110) == QColor(Qt::black) ? 1 : 0;
    QVERIFY(dark > 20);
    QVERIFY(qrCodeImage(u"x"_s, 0).isNull());
}

VESKO_TEST_MAIN(tst_TelegramService)
#include "tst_TelegramService.moc"
