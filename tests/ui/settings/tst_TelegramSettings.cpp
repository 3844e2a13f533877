// The Telegram section's rules and its controller on the backend's fake "telegram-setup" function: the steps shown
// per state, the keys that may be entrusted, what opening sends, the bot's limit sent in order with its latest
// value, actions refused while one runs, and the refresh loop (one request per period, stopped when hidden).
#include "model/KeychainError.h"
#include "publishing/cloud/CloudFixture.h"
#include "publishing/cloud/TelegramService.h"
#include "support/TestMain.h"
#include "ui/common/Stepper.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/settings/MessageBubble.h"
#include "ui/settings/TelegramHistoryMerge.h"
#include "ui/settings/TelegramHistoryView.h"
#include "ui/settings/TelegramSettingsController.h"
#include "ui/settings/TelegramSettingsRules.h"
#include "ui/settings/TelegramSettingsSection.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <algorithm>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

// These declarations let the optional status, the optional pairing and the history plan be QTest
// columns.
Q_DECLARE_METATYPE(std::optional<vesko::TelegramStatus>)
Q_DECLARE_METATYPE(std::optional<vesko::TelegramPairing>)
Q_DECLARE_METATYPE(vesko::TelegramHistoryPlan)

class tst_TelegramSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void steps_data();
    void steps();
    void shareableProviders_data();
    void shareableProviders();
    void labels();
    void openingAsksForStatusAndHistoryOnly();
    void limitChangesGoOneAtATimeWithTheLatestValue();
    void actionsWaitWhileTheServiceWorks();
    void connectReportsOnlyASuccess();
    void sharingReadsModelAndWorkspaceAtTheClick();
    void refreshLoopSkipsABusyPeriodAndStopsWhenHidden();
    void linksOpenOnlyOnTelegram();
    void sectionControlsFollowTheService();
    void serverTextsStayPlainText();
    void tokenIsMaskedAndEmptiedOnlyAfterSuccess();
    void keyStepOffersTheStoredKeys();
    void hidingOrClosingStopsTheLoop();
    void stepsAndCardsMoveButChangeAtOnce();
    void historyMergePlan_data();
    void historyMergePlan();
    void historyBuildsOnlyNewBubbles();
    void bubblesOfALoadedPageSlideInOnScreenOnly();

private:
    static TelegramMessage message(qint64 id, const QString &direction = u"out"_s, const QString &kind = u"text"_s);
    std::unique_ptr<TelegramSettingsSection> makeSection();
    void setStatus(bool connected, bool paired, qint64 maxPosts = 3);
    TelegramSettingsController *makeController();
    QStringList telegramCalls();
    FakeServer::Route &route(const QByteArray &method, const QString &action);

    std::unique_ptr<CloudFixture> f;
    std::unique_ptr<TelegramSettingsController> controller;
    QList<QUrl> opened;
};

// Each test starts signed in, with the fake status function reporting a bot that is neither
// connected nor paired, and with no links recorded.
void tst_TelegramSettings::init()
{
    f = std::make_unique<CloudFixture>();
    opened.clear();
    QVERIFY(f->signIn());
    setStatus(false, false);
}

// The controller is destroyed first, so it never outlives the fixture's service, account,
// keychain, settings and context that were handed to it.
void tst_TelegramSettings::cleanup()
{
    controller.reset();
    f.reset();
}

// Sets the JSON that the fake status call returns. botUsername is null unless connected, and the
// chat name, enabled flag and absent AI key are the same in every call.
void tst_TelegramSettings::setStatus(bool connected, bool paired, qint64 maxPosts)
{
    f->functions.setTelegramStatus(QJsonObject{{u"connected"_s, connected},
                                               {u"botUsername"_s, connected ? QJsonValue(u"nova_bot"_s) : QJsonValue()},
                                               {u"paired"_s, paired},
                                               {u"chatName"_s, u"Léa"_s},
                                               {u"hasAiKey"_s, false},
                                               {u"enabled"_s, true},
                                               {u"maxPosts"_s, maxPosts}});
}

TelegramSettingsController *tst_TelegramSettings::makeController()
{
    // The controller is held in a member, so cleanup can destroy it before the fixture. The link
    // opener records each URL and reports success, so tests see what would be opened.
    controller = std::make_unique<TelegramSettingsController>(TelegramSettingsServices{
        f->telegram.get(), f->account.get(), f->keychain, f->settings, *f->context, [this](const QUrl &url) {
            opened.append(url);
            return true;
        }});
    return controller.get();
}

// Keeps only the calls to the telegram-setup function and strips that prefix, so a call recorded
// as "GET telegram-setup/status" reads "GET status".
QStringList tst_TelegramSettings::telegramCalls()
{
    QStringList out;
    for (const QString &call : f->calls()) {
        if (call.contains(u"telegram-setup/"_s))
            out.append(QString(call).replace(u"telegram-setup/"_s, QString()));
    }
    return out;
}

// Gives the fake server's route for one telegram-setup action, so a test can hold its replies or
// queue a given reply.
FakeServer::Route &tst_TelegramSettings::route(const QByteArray &method, const QString &action)
{
    return f->backend.server().route(method, u"/functions/v1/telegram-setup/"_s + action);
}

void tst_TelegramSettings::steps_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<std::optional<TelegramStatus>>("status");
    QTest::addColumn<std::optional<TelegramPairing>>("pairing");
    QTest::addColumn<QString>("shown");

    TelegramStatus connected;
    connected.connected = true;
    connected.botUsername = u"nova_bot"_s;
    TelegramStatus nameless = connected;
    nameless.botUsername.reset();
    TelegramStatus paired = connected;
    paired.paired = true;
    TelegramStatus keyed = paired;
    keyed.hasAiKey = true;
    // One pairing reused by several rows.
    const TelegramPairing pairing{u"nova_bot"_s, u"123456"_s, u"https://t.me/nova_bot?start=123456"_s, QString()};

    // Shown as: banner, token form, step 2, pairing code, paired items, then the done marks 1 2 3.
    QTest::newRow("local accounts") << false << true << std::optional(paired) << std::optional(pairing) << u"banner"_s;
    QTest::newRow("signed out") << true << false << std::optional<TelegramStatus>() << std::optional<TelegramPairing>()
                                << u"banner"_s;
    QTest::newRow("no status yet") << true << true << std::optional<TelegramStatus>()
                                   << std::optional<TelegramPairing>() << u"token"_s;
    QTest::newRow("not connected") << true << true << std::optional(TelegramStatus{})
                                   << std::optional<TelegramPairing>() << u"token"_s;
    // Without a bot name, the token form stays shown next to step 2.
    QTest::newRow("connected, no name") << true << true << std::optional(nameless) << std::optional<TelegramPairing>()
                                        << u"token step2 done1"_s;
    QTest::newRow("connected, no pairing")
        << true << true << std::optional(connected) << std::optional<TelegramPairing>() << u"step2 done1"_s;
    QTest::newRow("connected, pairing") << true << true << std::optional(connected) << std::optional(pairing)
                                        << u"step2 code done1"_s;
    QTest::newRow("paired without key") << true << true << std::optional(paired) << std::optional(pairing)
                                        << u"step2 paired done1 done2"_s;
    QTest::newRow("paired with key") << true << true << std::optional(keyed) << std::optional<TelegramPairing>()
                                     << u"step2 paired done1 done2 done3"_s;
}

// Turns the step flags into words in a fixed order, so a row's expected string lists exactly the
// flags that are set.
void tst_TelegramSettings::steps()
{
    QFETCH(bool, remote);
    QFETCH(bool, signedIn);
    QFETCH(std::optional<TelegramStatus>, status);
    QFETCH(std::optional<TelegramPairing>, pairing);
    QFETCH(QString, shown);
    const TelegramSteps steps = TelegramSettingsRules::steps(remote, signedIn, status, pairing);
    QStringList parts;
    if (steps.signInBanner)
        parts << u"banner"_s;
    if (steps.tokenForm)
        parts << u"token"_s;
    if (steps.step2)
        parts << u"step2"_s;
    if (steps.pairingShown)
        parts << u"code"_s;
    if (steps.paired)
        parts << u"paired"_s;
    if (steps.step1Done)
        parts << u"done1"_s;
    if (steps.step2Done)
        parts << u"done2"_s;
    if (steps.step3Done)
        parts << u"done3"_s;
    QCOMPARE(parts.join(u' '), shown);
}

// Rows: a local "apple" entry is never offered, and the result keeps a fixed order (claude,
// openai, gemini) whatever the storage order. A failure to read the keyring gives an empty list.
void tst_TelegramSettings::shareableProviders_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<QList<AIProviderKind>>("shareable");
    QTest::newRow("none") << QStringList() << false << QList<AIProviderKind>();
    QTest::newRow("local model never") << QStringList{u"apple"_s} << false << QList<AIProviderKind>();
    QTest::newRow("gemini alone") << QStringList{u"gemini"_s} << false << QList<AIProviderKind>{AIProviderKind::gemini};
    QTest::newRow("fixed order") << QStringList{u"gemini"_s, u"claude"_s, u"openai"_s} << false
                                 << QList<AIProviderKind>{AIProviderKind::claude, AIProviderKind::openai,
                                                          AIProviderKind::gemini};
    QTest::newRow("keyring failure counts as absent") << QStringList{u"claude"_s} << true << QList<AIProviderKind>();
}

void tst_TelegramSettings::shareableProviders()
{
    QFETCH(QStringList, stored);
    QFETCH(bool, failing);
    QFETCH(QList<AIProviderKind>, shareable);
    InMemorySecretStore keys;
    for (const QString &raw : stored)
        keys.save(raw == u"openai" ? QString() : u"sk-"_s + raw, u"ai.apikey."_s + raw); // an empty key counts
    if (failing)
        keys.setReadFailure(KeychainError(-1, u"verrouillé"_s));
    QCOMPARE(TelegramSettingsRules::shareableProviders(keys), shareable);
}

void tst_TelegramSettings::labels()
{
    TelegramStatus status;
    status.aiProvider = u"mistral"_s;
    // A provider with no known display name gives "IA" with an empty model after the separator.
    QCOMPARE(TelegramSettingsRules::sharedKeyLabel(status), u"IA · "_s);
    status.aiProvider = u"gemini"_s;
    status.aiModel = u"gemini-2.5-flash"_s;
    QCOMPARE(TelegramSettingsRules::sharedKeyLabel(status), u"Gemini (Google) · gemini-2.5-flash"_s);
    // With no chat name, the label falls back to the account wording.
    QCOMPARE(TelegramSettingsRules::pairedLabel(status), u"Appairé avec ton compte"_s);
    status.chatName = u"Léa"_s;
    QCOMPARE(TelegramSettingsRules::pairedLabel(status), u"Appairé avec Léa"_s);
    // A 29-character string is refused, while a token with trailing spaces is accepted. With the
    // second argument true, even 45 characters are refused.
    QVERIFY(!TelegramSettingsRules::canConnect(QString(29, u'1'), false));
    QVERIFY(TelegramSettingsRules::canConnect(u"123456789:AAAbbbCCCdddEEEfff  "_s, false));
    QVERIFY(!TelegramSettingsRules::canConnect(QString(45, u'1'), true));
}

// Opening a paired bot must send exactly three GETs, in the order status, messages, proposals. It
// reads the limit of 7 and emits maxPostsChanged once. The AI provider is picked from the one
// stored key.
void tst_TelegramSettings::openingAsksForStatusAndHistoryOnly()
{
    setStatus(true, true, 7);
    f->functions.setTelegramMessages({QJsonObject{{u"id"_s, 2},
                                                  {u"direction"_s, u"in"_s},
                                                  {u"text"_s, u"Bonjour"_s},
                                                  {u"kind"_s, u"text"_s},
                                                  {u"createdAt"_s, u"2026-05-04T10:00:00Z"_s}}});
    f->keychain.save(u"sk-openai"_s, u"ai.apikey.openai"_s);
    f->clearRequests();
    auto *c = makeController();
    QSignalSpy limit(c, &TelegramSettingsController::maxPostsChanged);
    c->appear();
    QVERIFY(c->isLooping());
    QTRY_COMPARE(telegramCalls(), (QStringList{u"GET status"_s, u"GET messages"_s, u"GET proposals"_s}));
    QCOMPARE(c->maxPosts(), 7);
    QCOMPARE(limit.count(), 1);
    QCOMPARE(c->aiKind(), AIProviderKind::openai);
    QCOMPARE(f->telegram->messages().size(), 1);
    // Showing the stored limit sends nothing back.
    QTest::qWait(0);
    QCOMPARE(telegramCalls().size(), 3);
}

// Traces the sending: the first change (4) is sent and held. The values 5 and 6 are replaced by
// later changes, and 99 is clamped to 20. After the release, only two POSTs exist, 4 then 20. Each
// body carries the local time-zone ID.
void tst_TelegramSettings::limitChangesGoOneAtATimeWithTheLatestValue()
{
    setStatus(true, true);
    auto *c = makeController();
    route("POST", u"settings"_s).hold();
    c->setMaxPosts(4);
    c->setMaxPosts(5);
    c->setMaxPosts(6);
    c->setMaxPosts(99); // clamped to the stepper's range
    QCOMPARE(c->maxPosts(), 20);
    // Exactly one request is held, meaning the later changes did not go out alongside the first.
    QTRY_COMPARE(f->backend.server().heldCount(), 1);
    route("POST", u"settings"_s).hold(false);
    f->backend.server().release();
    QTRY_COMPARE(f->requests("POST", u"telegram-setup/settings"_s).size(), 2);
    QTRY_VERIFY(!f->telegram->isWorking());
    const QList<FakeRequest> sent = f->requests("POST", u"telegram-setup/settings"_s);
    QCOMPARE(sent[0].json().object(),
             (QJsonObject{{u"maxPosts"_s, 4}, {u"timeZone"_s, TelegramService::localTimeZoneID()}}));
    QCOMPARE(sent[1].json().object(),
             (QJsonObject{{u"maxPosts"_s, 20}, {u"timeZone"_s, TelegramService::localTimeZoneID()}}));

    // A change made while another action runs waits for it.
    route("POST", u"send-test"_s).hold();
    c->sendTestMessage();
    QVERIFY(c->isBusy());
    c->setMaxPosts(8);
    QTRY_COMPARE(f->backend.server().heldCount(), 1);
    QCOMPARE(f->requests("POST", u"telegram-setup/settings"_s).size(), 2);
    route("POST", u"send-test"_s).hold(false);
    f->backend.server().release();
    QTRY_COMPARE(f->requests("POST", u"telegram-setup/settings"_s).size(), 3);
    QCOMPARE(f->requests("POST", u"telegram-setup/settings"_s).last().json().object(),
             (QJsonObject{{u"maxPosts"_s, 8}, {u"timeZone"_s, TelegramService::localTimeZoneID()}}));
    QTRY_VERIFY(!f->telegram->isWorking());
}

// Unlike the limit, every other action started while pairing is held is dropped, not queued. After
// the release, the only Telegram call is still the single pairing POST.
void tst_TelegramSettings::actionsWaitWhileTheServiceWorks()
{
    setStatus(true, false);
    f->keychain.save(u"sk-claude"_s, u"ai.apikey.claude"_s);
    auto *c = makeController();
    route("POST", u"pairing"_s).hold();
    c->createPairing();
    QVERIFY(c->isBusy());
    c->createPairing();
    c->sendTestMessage();
    c->shareAIKey();
    c->revokeAIKey();
    c->setBotEnabled(false);
    c->disconnectBot();
    c->connectBot(QString(40, u'7'));
    QTRY_COMPARE(f->backend.server().heldCount(), 1);
    QCOMPARE(telegramCalls(), QStringList{u"POST pairing"_s});
    route("POST", u"pairing"_s).hold(false);
    f->backend.server().release();
    QTRY_VERIFY(!c->isBusy());
    QVERIFY(f->telegram->pairing().has_value());
    QCOMPARE(telegramCalls(), QStringList{u"POST pairing"_s});
}

// A 400 "invalid_token" reply must not emit tokenAccepted and must set the French error. A
// 29-character token is refused before any request, so the connect count stays 1. A valid token
// then succeeds and clears the error.
void tst_TelegramSettings::connectReportsOnlyASuccess()
{
    auto *c = makeController();
    QSignalSpy accepted(c, &TelegramSettingsController::tokenAccepted);
    route("POST", u"connect"_s).queue(FakeResponse::json(QJsonObject{{u"error"_s, u"invalid_token"_s}}, 400));
    c->connectBot(u"123456789:AAAbbbCCCdddEEEfffGGGhhh"_s);
    QTRY_VERIFY(!c->isBusy());
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(f->telegram->lastError().value_or(QString()),
             u"Ce jeton de bot n'est pas valide. Copie-le à nouveau depuis @BotFather."_s);
    c->connectBot(QString(29, u'1'));
    QCOMPARE(telegramCalls().count(u"POST connect"_s), 1);
    c->connectBot(u"123456789:AAAbbbCCCdddEEEfffGGGhhh"_s);
    QVERIFY(accepted.wait(60000));
    QVERIFY(!f->telegram->lastError());
}

// Model and workspace are written after the controller exists, yet the request carries them. They
// are therefore read when sharing starts, not when the controller is built.
void tst_TelegramSettings::sharingReadsModelAndWorkspaceAtTheClick()
{
    setStatus(true, true);
    f->keychain.save(u"sk-claude"_s, u"ai.apikey.claude"_s);
    auto *c = makeController();
    f->settings.setValue(textModelKey(AIProviderKind::claude), u"claude-sonnet-4-5"_s);
    f->settings.setValue(workspaceKey(AIProviderKind::claude), u"ws-1"_s);
    c->shareAIKey();
    QTRY_VERIFY(!c->isBusy());
    const QList<FakeRequest> sent = f->requests("POST", u"telegram-setup/ai"_s);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].json().object(), (QJsonObject{{u"provider"_s, u"claude"_s},
                                                   {u"apiKey"_s, u"sk-claude"_s},
                                                   {u"model"_s, u"claude-sonnet-4-5"_s},
                                                   {u"workspaceId"_s, u"ws-1"_s}}));
    QCOMPARE(f->telegram->info().value_or(QString()), u"Clé Claude confiée au bot Telegram."_s);
}

// Traces the loop. Unpaired, appearing asks for the status only. With that reply held, three ticks
// produce one new status request, not three. After the release, the status is paired, and the next
// tick fetches messages with a limit of 20. A 5 ms interval makes the timer send more calls. After
// disappear, a manual tick sends nothing within 30 ms.
void tst_TelegramSettings::refreshLoopSkipsABusyPeriodAndStopsWhenHidden()
{
    setStatus(true, false);
    auto *c = makeController();
    c->appear();
    QTRY_VERIFY(f->telegram->status().has_value());
    QTRY_COMPARE(telegramCalls(), QStringList{u"GET status"_s});

    // Connected, not paired: each period asks for the status, never twice at once.
    setStatus(true, true); // paired from the phone meanwhile
    route("GET", u"status"_s).hold();
    c->refreshTick();
    QVERIFY(c->isRefreshing());
    c->refreshTick();
    c->refreshTick();
    QTRY_COMPARE(f->backend.server().heldCount(), 1);
    // Two in all: the one from appearing and the single one sent by the three ticks.
    QCOMPARE(telegramCalls().count(u"GET status"_s), 2);
    route("GET", u"status"_s).hold(false);
    f->backend.server().release();
    QTRY_VERIFY(!c->isRefreshing());
    QVERIFY(f->telegram->status()->paired);

    // Paired: the period fetches the newest messages instead.
    c->refreshTick();
    QTRY_VERIFY(!c->isRefreshing());
    QCOMPARE(telegramCalls().last(), u"GET messages"_s);
    QCOMPARE(f->requests("GET", u"telegram-setup/messages"_s).last().query.queryItemValue(u"limit"_s), u"20"_s);

    // The timer drives the same step.
    const int before = int(telegramCalls().size());
    // The interval is in milliseconds, so the timer fires many times within the QTRY wait.
    c->setRefreshInterval(5);
    QTRY_VERIFY(telegramCalls().size() > before);

    c->disappear();
    QVERIFY(!c->isLooping());
    QTRY_VERIFY(!c->isRefreshing());
    const int hidden = int(telegramCalls().size());
    c->refreshTick();
    QTest::qWait(30);
    QCOMPARE(telegramCalls().size(), hidden);
}

// BotFather opens at a fixed t.me address. The pairing link opens only once a pairing exists, and
// a "javascript:" deep link is refused even then. The fake server's own pairing, with a t.me link,
// opens and is recorded.
void tst_TelegramSettings::linksOpenOnlyOnTelegram()
{
    setStatus(true, false);
    auto *c = makeController();
    QVERIFY(c->openBotFather());
    QCOMPARE(opened, QList<QUrl>{QUrl(u"https://t.me/BotFather"_s)});
    QVERIFY(!c->openPairingLink()); // no pairing yet
    route("POST", u"pairing"_s)
        .queue(FakeResponse::json(QJsonObject{{u"botUsername"_s, u"nova_bot"_s},
                                              {u"pairingCode"_s, u"1"_s},
                                              {u"deepLink"_s, u"javascript:alert(1)"_s},
                                              {u"expiresAt"_s, QString()}}));
    c->createPairing();
    QTRY_VERIFY(f->telegram->pairing().has_value());
    QVERIFY(!c->openPairingLink());
    c->createPairing();
    QTRY_COMPARE(f->telegram->pairing()->pairingCode, u"code-1"_s);
    QVERIFY(c->openPairingLink());
    QCOMPARE(opened.last(), QUrl(u"https://t.me/nova_bot?start=code-1"_s));
}

// Builds a test message whose text is "Message <id>", with a fixed creation time; the direction
// and kind default to out and text.
TelegramMessage tst_TelegramSettings::message(qint64 id, const QString &direction, const QString &kind)
{
    return TelegramMessage{id, direction, u"Message %1"_s.arg(id), kind, u"2026-05-04T10:00:00Z"_s};
}

std::unique_ptr<TelegramSettingsSection> tst_TelegramSettings::makeSection()
{
    // Uses the same services as makeController, but the section then makes its own controller,
    // reached through section->controller().
    return std::make_unique<TelegramSettingsSection>(TelegramSettingsServices{
        f->telegram.get(), f->account.get(), f->keychain, f->settings, *f->context, [this](const QUrl &url) {
            opened.append(url);
            return true;
        }});
}

// Applying a snapshot sets the controls directly. A disabled bot shows its switch off, disconnect
// and test stay usable, and an empty history shows its empty label.
void tst_TelegramSettings::sectionControlsFollowTheService()
{
    auto section = makeSection();
    TelegramStatus paired;
    paired.connected = true;
    paired.botUsername = u"nova_bot"_s;
    paired.paired = true;
    paired.enabled = false;
    TelegramSnapshot snapshot{true, true, paired, std::nullopt, {}, false, false, std::nullopt, std::nullopt};
    section->apply(snapshot);
    QVERIFY(section->steps().paired);
    QVERIFY(!section->enabledSwitch()->isChecked());
    QVERIFY(section->disconnectButton()->isEnabled());
    QVERIFY(section->testButton()->isEnabled());
    QVERIFY(section->history()->bubbles().isEmpty());
    QVERIFY(!section->history()->emptyLabel()->isHidden());

    // While the service works, nothing that would start another operation can be pressed.
    snapshot.working = true;
    section->apply(snapshot);
    for (QWidget *control : std::initializer_list<QWidget *>{
             section->disconnectButton(), section->testButton(), section->pairingButton(), section->revokeButton(),
             section->shareButton(), section->enabledSwitch(), section->connectButton()})
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName() + control->accessibleName()));

    snapshot.working = false;
    snapshot.lastError = u"Connecte d'abord ton bot."_s;
    snapshot.info = u"Message de test envoyé dans Telegram."_s;
    section->apply(snapshot);
    QVERIFY(!section->errorBanner()->isHidden());
    QCOMPARE(section->errorBanner()->text(), u"Connecte d'abord ton bot."_s);
    QVERIFY(!section->infoBanner()->isHidden());

    // Signing out brings back the sign-in banner and hides the paired step.
    snapshot.signedIn = false;
    section->apply(snapshot);
    QVERIFY(!section->signInBanner()->isHidden());
    QVERIFY(!section->steps().paired);
}

// Server texts carry markup and entities. The bubble's label is plain text, showing the decoded
// entities and turning <br> into a newline. Direction matching is case-sensitive, so "IN" is not
// incoming. An "error" kind gets the warning symbol. Every label whose text contains '<' must be
// plain text.
void tst_TelegramSettings::serverTextsStayPlainText()
{
    auto section = makeSection();
    TelegramStatus paired;
    paired.connected = true;
    paired.paired = true;
    paired.chatName = u"<b>Léa</b>"_s;
    TelegramMessage escaped = message(1, u"IN"_s, u"error"_s);
    escaped.text = u"&lt;b&gt;pas gras&lt;/b&gt;<br>fin"_s;
    section->apply(
        TelegramSnapshot{true, true, paired, std::nullopt, {escaped}, false, false, u"<img src=x>"_s, std::nullopt});
    const QList<TelegramBubble *> bubbles = section->history()->bubbles();
    QCOMPARE(bubbles.size(), 1);
    QCOMPARE(bubbles[0]->textLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(bubbles[0]->textLabel()->text(), u"<b>pas gras</b>\nfin"_s);
    QVERIFY(!bubbles[0]->isIncoming()); // "IN" is not "in"
    QCOMPARE(bubbles[0]->symbol(), u"exclamationmark.triangle.fill"_s);
    QCOMPARE(section->errorBanner()->text(), u"<img src=x>"_s);
    for (QLabel *label : section->findChildren<QLabel *>()) {
        if (label->text().contains(u'<'))
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }
}

void tst_TelegramSettings::tokenIsMaskedAndEmptiedOnlyAfterSuccess()
{
    auto section = makeSection();
    section->refresh();
    QVERIFY(section->steps().tokenForm);
    // The token is masked as it is typed.
    QCOMPARE(section->tokenField()->echoMode(), QLineEdit::Password);
    section->tokenField()->setText(QString(29, u'1'));
    QVERIFY(!section->connectButton()->isEnabled());
    // The trailing space still allows connecting; it is dropped from the request, as checked
    // below.
    section->tokenField()->setText(u"123456789:AAAbbbCCCdddEEEfffG "_s);
    QVERIFY(section->connectButton()->isEnabled());

    route("POST", u"connect"_s).queue(FakeResponse::json(QJsonObject{{u"error"_s, u"invalid_token"_s}}, 400));
    QTest::mouseClick(section->connectButton(), Qt::LeftButton);
    // The button is disabled as soon as the request starts.
    QVERIFY(!section->connectButton()->isEnabled());
    QTRY_VERIFY(!f->telegram->isWorking());
    // A refused token stays in the field, so the user can correct it.
    QCOMPARE(section->tokenField()->text(), u"123456789:AAAbbbCCCdddEEEfffG "_s);
    QVERIFY(!section->errorBanner()->isHidden());

    QTest::mouseClick(section->connectButton(), Qt::LeftButton);
    // Only a success empties the field, hides the error, and sends the token without its trailing
    // space.
    QTRY_VERIFY(section->tokenField()->text().isEmpty());
    QVERIFY(section->errorBanner()->isHidden());
    QCOMPARE(f->requests("POST", u"telegram-setup/connect"_s).last().json().object().value(u"botToken"_s),
             QJsonValue(u"123456789:AAAbbbCCCdddEEEfffG"_s));
    QTRY_VERIFY(section->steps().step1Done);
    QVERIFY(section->steps().step2);
    // The token is kept nowhere but in the request.
    for (const QString &key : f->settings.backing().allKeys())
        QVERIFY(!f->settings.text(key).contains(u"AAAbbb"_s));
}

// A single stored Gemini key gives a one-entry picker and selects Gemini. Sharing stays disabled
// until consent is checked. Once the key is removed and a snapshot is applied again, the no-key
// banner shows and the share button is no longer visible.
void tst_TelegramSettings::keyStepOffersTheStoredKeys()
{
    f->keychain.save(u"sk-gemini"_s, u"ai.apikey.gemini"_s);
    auto section = makeSection();
    TelegramStatus paired;
    paired.connected = true;
    paired.paired = true;
    section->apply(TelegramSnapshot{true, true, paired, std::nullopt, {}, false, false, std::nullopt, std::nullopt});
    QCOMPARE(section->providerPicker()->count(), 1);
    QCOMPARE(section->providerPicker()->itemText(0), u"Gemini (Google)"_s);
    QCOMPARE(section->controller()->aiKind(), AIProviderKind::gemini);
    QVERIFY(section->noKeyBanner()->isHidden());
    QVERIFY(!section->shareButton()->isEnabled());
    section->consentBox()->setChecked(true);
    QVERIFY(section->shareButton()->isEnabled());

    f->keychain.remove(u"ai.apikey.gemini"_s).succeeded();
    section->apply(TelegramSnapshot{true, true, paired, std::nullopt, {}, false, false, std::nullopt, std::nullopt});
    QVERIFY(!section->noKeyBanner()->isHidden());
    QVERIFY(section->shareButton()->isHidden() || !section->shareButton()->isVisibleTo(section.get()));
}

// Showing starts the loop, hiding stops it, and showing again restarts it. Destroying the section
// also destroys its controller, as the QPointer turns null.
void tst_TelegramSettings::hidingOrClosingStopsTheLoop()
{
    setStatus(true, false);
    auto section = makeSection();
    section->show();
    QVERIFY(section->controller()->isLooping());
    QTRY_VERIFY(section->steps().step2);
    section->hide();
    QVERIFY(!section->controller()->isLooping());
    section->show();
    QVERIFY(section->controller()->isLooping());
    QPointer<TelegramSettingsController> controller = section->controller();
    section.reset();
    QVERIFY(!controller);
    // A reply arriving after the section is gone changes nothing and crashes nothing.
    QTest::qWait(20);
}

// Steps and cards change their shown state at once, while the motion only follows. This is why
// each check of visibility comes before the check that the widget is in motion.
void tst_TelegramSettings::stepsAndCardsMoveButChangeAtOnce()
{
    setStatus(true, false);
    auto section = makeSection();
    section->resize(680, 1600);
    section->show();
    QVERIFY(QTest::qWaitForWindowExposed(section.get()));
    QTRY_VERIFY(section->steps().step2);
    QVERIFY(section->pairingStep()->isVisible());
    QTRY_VERIFY(!isInMotion(section->pairingStep()));

    // A pairing link: its code grows in.
    TelegramStatus status;
    status.connected = true;
    status.botUsername = u"nova_bot"_s;
    TelegramSnapshot snapshot{
        true,        true,
        status,      TelegramPairing{u"nova_bot"_s, u"ABC123"_s, u"https://t.me/nova_bot?start=ABC123"_s, QString()},
        {},          false,
        false,       std::nullopt,
        std::nullopt};
    section->apply(snapshot);
    QVERIFY(section->pairingCodeImage()->isVisible());
    QVERIFY(isInMotion(section->pairingCodeImage()));

    // Paired: the code leaves as a picture while step 3 and the two cards are there at once.
    status.paired = true;
    snapshot.status = status;
    snapshot.pairing = std::nullopt;
    snapshot.messages = {message(1)};
    section->apply(snapshot);
    // The code image is already hidden, while its leaving picture is still in motion.
    QVERIFY(!section->pairingCodeImage()->isVisible());
    QVERIFY(isInMotion(section->pairingCodeImage()));
    for (QWidget *shown : {section->keyStep(), section->botSettingsCard(), section->historyCard()}) {
        QVERIFY(shown->isVisible());
        QVERIFY(isInMotion(shown));
    }
    // The test button is usable while it moves.
    QVERIFY(section->testButton()->isEnabled()); // usable while it moves

    // A new message slides in at the bottom.
    snapshot.messages = {message(2), message(1)};
    section->apply(snapshot);
    QCOMPARE(section->history()->bubbles().constLast()->messageID(), 2);
    QVERIFY(isInMotion(section->history()->bubbles().constLast()));

    // Disconnected before anything settles: only step 1 stays, and nothing is left drawn.
    snapshot.status = TelegramStatus{};
    snapshot.messages = {};
    section->apply(snapshot);
    for (QWidget *gone :
         {section->pairingStep(), section->keyStep(), section->botSettingsCard(), section->historyCard()})
        QVERIFY(gone->isHidden());
    QTRY_VERIFY(leavingPictures(section.get()).isEmpty());
    for (QWidget *widget : {section->pairingStep(), section->keyStep(), section->botSettingsCard(),
                            section->historyCard(), section->pairingCodeImage()})
        QVERIFY(!isInMotion(widget));
}

// Lists are newest first. For example, shown {3, 2} and next {4, 3, 2, 1} expect {false, 1, 1}:
// one newer ID ahead and one older behind the intact range. A replaced page, a gap in the middle,
// or an emptied list expect true with zero counts.
void tst_TelegramSettings::historyMergePlan_data()
{
    QTest::addColumn<QList<qint64>>("shown");
    QTest::addColumn<QList<qint64>>("next");
    QTest::addColumn<TelegramHistoryPlan>("plan");
    QTest::newRow("nothing shown") << QList<qint64>{} << QList<qint64>{3, 2} << TelegramHistoryPlan{true, 0, 0};
    QTest::newRow("same") << QList<qint64>{3, 2} << QList<qint64>{3, 2} << TelegramHistoryPlan{false, 0, 0};
    QTest::newRow("newer") << QList<qint64>{3, 2} << QList<qint64>{7, 5, 3, 2} << TelegramHistoryPlan{false, 2, 0};
    QTest::newRow("older") << QList<qint64>{3, 2} << QList<qint64>{3, 2, 1} << TelegramHistoryPlan{false, 0, 1};
    QTest::newRow("both") << QList<qint64>{3, 2} << QList<qint64>{4, 3, 2, 1} << TelegramHistoryPlan{false, 1, 1};
    QTest::newRow("replaced page") << QList<qint64>{9, 8} << QList<qint64>{5, 4} << TelegramHistoryPlan{true, 0, 0};
    QTest::newRow("gap in the middle") << QList<qint64>{5, 4, 3} << QList<qint64>{5, 3}
                                       << TelegramHistoryPlan{true, 0, 0};
    QTest::newRow("emptied") << QList<qint64>{5} << QList<qint64>{} << TelegramHistoryPlan{true, 0, 0};
}

void tst_TelegramSettings::historyMergePlan()
{
    QFETCH(QList<qint64>, shown);
    QFETCH(QList<qint64>, next);
    QFETCH(TelegramHistoryPlan, plan);
    QList<TelegramMessage> before;
    for (qint64 id : shown)
        before.append(message(id));
    QList<TelegramMessage> after;
    for (qint64 id : next)
        after.append(message(id));
    // The plan compares the shown list's range with the full next list.
    QCOMPARE(TelegramHistoryMerge::plan(TelegramHistoryMerge::rangeOf(before), after), plan);
}

// Of 1000 messages, newest first, at most buildStep bubbles are built, with the newest at the
// bottom. Twenty newer messages add exactly 20 bubbles.
void tst_TelegramSettings::historyBuildsOnlyNewBubbles()
{
    TelegramHistoryView view(nullptr);
    view.resize(600, 500);
    QList<TelegramMessage> messages;
    for (qint64 id = 1000; id >= 1; --id)
        messages.append(message(id, id % 2 ? u"in"_s : u"out"_s));
    view.setMessages(messages);
    const qsizetype first = view.builtCount();
    QVERIFY(first <= TelegramHistoryView::buildStep);
    QCOMPARE(view.bubbles().last()->messageID(), 1000); // the newest at the bottom
    QCOMPARE(view.header()->trailing(), std::optional<QString>(u"1000"_s));

    QList<TelegramMessage> merged;
    for (qint64 id = 1020; id > 1000; --id)
        merged.append(message(id));
    merged += messages;
    view.setMessages(merged);
    QCOMPARE(view.builtCount(), first + 20);
    QCOMPARE(view.bubbles().last()->messageID(), 1020);

    // Scrolling up builds the older ones, above the others.
    view.revealOlder();
    // The bubbles are a contiguous run of the newest-first list, reversed. The top bubble is
    // therefore the entry at index count − 1.
    QCOMPARE(view.bubbles().constFirst()->messageID(), merged[view.bubbles().size() - 1].id);
    // revealOlder must have built older bubbles beyond the first batch.
    QVERIFY(view.bubbles().constFirst()->messageID() < 1000 - TelegramHistoryView::buildStep + 20);
}

void tst_TelegramSettings::bubblesOfALoadedPageSlideInOnScreenOnly()
{
    TelegramHistoryView view(nullptr);
    view.resize(600, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Finds a bubble by message ID, or null when none has been built for it.
    const auto bubbleOf = [&view](qint64 id) -> TelegramBubble * {
        for (TelegramBubble *bubble : view.bubbles()) {
            if (bubble->messageID() == id)
                return bubble;
        }
        return nullptr;
    };
    const auto ids = [](std::initializer_list<qint64> newestFirst) {
        QList<TelegramMessage> messages;
        for (qint64 id : newestFirst)
            messages.append(message(id));
        return messages;
    };
    // The first messages come with the conversation, not one by one.
    view.setMessages(ids({10, 9}));
    // The first load appears without motion.
    QVERIFY(!isInMotion(bubbleOf(10)) && !isInMotion(bubbleOf(9)));

    // An older page: its bubble slides up from below its place as it fades in; a newer message arriving during
    // that motion slides in too, and both end at rest, in order.
    view.setMessages(ids({10, 9, 8}));
    auto *older = qobject_cast<MotionEffect *>(bubbleOf(8)->graphicsEffect());
    QVERIFY(older);
    // A positive y travel means the older bubble starts below its place.
    QVERIFY(older->travel().y() > 0);
    view.setMessages(ids({11, 10, 9, 8}));
    QVERIFY(isInMotion(bubbleOf(11)));
    QVERIFY(isInMotion(bubbleOf(8)));
    for (TelegramBubble *bubble : view.bubbles()) {
        if (bubble->graphicsEffect()) {
            // Jumping each bubble's enter animation to its end finishes the motion. processEvents
            // then lets whatever runs on that end take effect.
            auto *enter = bubble->graphicsEffect()->findChild<QVariantAnimation *>();
            enter->setCurrentTime(enter->totalDuration());
        }
    }
    QCoreApplication::processEvents();
    QList<qint64> shown;
    for (TelegramBubble *bubble : view.bubbles()) {
        QVERIFY(!isInMotion(bubble));
        shown.append(bubble->messageID());
    }
    // At rest, the bubbles run oldest to newest, top to bottom.
    QCOMPARE(shown, (QList<qint64>{8, 9, 10, 11}));

    // Off screen, a loaded page is simply there.
    view.hide();
    // Hidden, the older page's bubble is added without any effect.
    view.setMessages(ids({11, 10, 9, 8, 7}));
    QVERIFY(bubbleOf(7));
    QVERIFY(!bubbleOf(7)->graphicsEffect());
}

VESKO_GUI_TEST_MAIN(tst_TelegramSettings)
#include "tst_TelegramSettings.moc"
