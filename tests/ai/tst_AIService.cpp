/*
 * Exercises AIService against a fake HTTP server: which provider it picks from the default
 * setting, stored keys and local model status, which models and workspace it reads from settings,
 * the request bodies each generation sends, how replies are parsed and clamped, and how the busy
 * flag and its change signal behave. Before each test, init() builds fresh settings over a
 * temporary file, an in-memory key store, a service pointed at the fake server and an in-memory
 * model context. cleanup() tears them down in reverse. Tasks are driven to completion with
 * runToEnd. Server routes either answer with canned JSON at once or hold the answer back, so a
 * test can act while a request is in flight.
 */
#include "support/FakeServerTest.h"
#include "support/ImageBytes.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"

#include "ai/AIProviderError.h"
#include "ai/AIService.h"
#include "ai/BrandPrompts.h"
#include "ai/ClaudeProvider.h"
#include "ai/LocalModelProvider.h"
#include "ai/StoryboardPrompt.h"
#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/TestMain.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

// Registers AICapability with the meta-type system so it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(vesko::AICapability)

namespace {

// Route on the fake server that stands for the messages endpoint; every request made through the
// claude kind is answered here.
const QString kMessagesPath = u"/v1/messages"_s;
// Marks a data row whose setting is left out altogether. It is kept apart from an empty string,
// because an empty string is a stored value with its own outcome (see the "empty" rows).
const QString kUnset = u"<unset>"_s;

// Builds a messages-style reply with one text content block and a stop reason. Passing "refusal"
// as the stop reason drives the service into its refused-request error.
QJsonObject claudeReply(const QString &text, const QString &stopReason = u"end_turn"_s)
{
    return QJsonObject{{u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}}},
                       {u"stop_reason"_s, stopReason}};
}

// The JSON sits inside prose and a fenced json block, so every passing draft shows that the
// service digs the object out of surrounding text. draftEndToEnd checks its fields: one instagram
// variant, although two platforms are asked for.
const QString kDraftReply = u"Voici :\n```json\n"
                            uR"({"title":"Lancement","variants":[{"platform":"instagram","text":"Salut"}],)"
                            uR"("hashtags":["velo"],"imagePrompt":"A bike at dawn"})"
                            u"\n```"_s;

// Serialises storyboard scenes from (kind, duration, screenshotIndex) tuples, each with a fixed
// headline and subtext, an empty stat, and a shared call to action. An empty list yields a scenes
// array with no items, which the service rejects.
QString scenesJson(const QList<std::tuple<QString, double, int>> &scenes)
{
    QJsonArray array;
    // Structured bindings follow the tuple order, so callers pass the duration second and the
    // screenshot index third.
    for (const auto &[kind, duration, index] : scenes) {
        array.append(QJsonObject{{u"kind"_s, kind},
                                 {u"headline"_s, u"Titre"_s},
                                 {u"subtext"_s, u"Sous-titre"_s},
                                 {u"stat"_s, QString()},
                                 {u"screenshotIndex"_s, index},
                                 {u"duration"_s, duration}});
    }
    // toJson gives indented UTF-8 output; the text is placed as-is inside the reply's text block.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{u"scenes"_s, array}, {u"callToAction"_s, u"Essaie"_s}}).toJson());
}

// Awaits a task the way a view does and notes the busy flag at the moment the caller resumes, while the task
// object is still alive.
template <typename T>
QCoro::Task<bool> busyWhenCallerResumes(QCoro::Task<T> task, const AIService *service, QString *error)
{
    // Failures land here as Error, and their message is kept so the coroutine still returns the
    // flag. An error left empty therefore means the awaited task succeeded.
    try {
        co_await task;
    } catch (const Error &e) {
        *error = e.message();
    }
    // Read while the awaited task object still exists, so a flag lowered only when that object is
    // destroyed would still be seen as raised here.
    co_return service->isGenerating();
}

} // namespace

// QTest runs each private slot in declaration order, calling init() before and cleanup() after
// each one. Each name_data slot supplies the rows for its matching slot. m_server and m_network
// come from FakeServerTest.
class tst_AIService : public FakeServerTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void defaultProvider_data();
    void defaultProvider();
    void providerChoice_data();
    void providerChoice();
    void makeProviderFailures();
    void models_data();
    void models();
    void claudeWorkspace_data();
    void claudeWorkspace();
    void draftEndToEnd();
    void visualCopyEndToEnd();
    void busyFlagFallsOnEveryExit_data();
    void busyFlagFallsOnEveryExit();
    void abandonedTaskStillLowersTheFlag();
    void connectionTest();
    void localModelThroughTheService();
    void suggestBrandEndToEnd();
    void designSystemDraftEndToEnd();
    void serviceGoneDuringATask();
    void storyboardRequestAndNormalisation();
    void storyboardKeepsAtMostTheScenesAskedFor_data();
    void storyboardKeepsAtMostTheScenesAskedFor();
    void storyboardAnglesVary();

private:
    // Adds a project with market FR and a default brand kit to the in-memory context. The returned
    // pointer is owned by m_context and is valid until cleanup resets it.
    Project *richProject();
    // Points the local model's settings at the fake server and reads its status once: the model is listed when
    // `available`, otherwise the server lists another one.
    void serveLocalModel(bool available);

    // Backs m_settings, so it must outlive it; cleanup resets it afterwards for that reason.
    std::unique_ptr<TemporarySettings> m_settingsFile;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<InMemorySecretStore> m_keys;
    // The service holds references to the key store, settings and network manager. It is therefore
    // built after them and reset before them.
    std::unique_ptr<AIService> m_service;
    // In-memory store for projects, brand kits and assets; richProject inserts into it.
    std::unique_ptr<ModelContext> m_context;
};

void tst_AIService::initTestCase()
{
    // Set once for the whole run: prompts and error texts below are compared against French
    // wording, such as "français" and the country name shown for market FR.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

void tst_AIService::init()
{
    // The base class must run first: it creates m_server and m_network, and the service below
    // takes a reference to that network manager.
    FakeServerTest::init();
    m_settingsFile = std::make_unique<TemporarySettings>();
    m_settings = std::make_unique<Settings>(m_settingsFile->settings());
    m_keys = std::make_unique<InMemorySecretStore>();
    m_service = std::make_unique<AIService>(*m_keys, *m_settings, *m_network);
    // Only the claude kind is redirected here. The local model reaches the fake server through its
    // settings key instead (serveLocalModel), and the other kinds are only exercised on paths that
    // fail before any request.
    m_service->setBaseURL(AIProviderKind::claude, m_server->baseUrl());
    // A fresh in-memory database per test, so projects inserted by one test are never seen by the
    // next.
    m_context = ModelContext::openInMemory(veskoSchema());
}

void tst_AIService::cleanup()
{
    // Reverse order of construction: the context and service go before the objects they borrow,
    // and the base cleanup, which owns the server and network, comes last.
    m_context.reset();
    m_service.reset();
    m_keys.reset();
    m_settings.reset();
    m_settingsFile.reset();
    FakeServerTest::cleanup();
}

Project *tst_AIService::richProject()
{
    // Name and tagline reappear verbatim in the system prompts checked by the end-to-end tests.
    // The colour is also used as the brand kit's default colour.
    Project *p = m_context->insert(std::make_unique<Project>(u"Vélo Urbain"_s, u"Roulez libre"_s, u"🚲"_s, u"FF7A59"_s));
    // Shows up in the draft system prompt as the target country, rendered as "France".
    p->setMarket(u"FR"_s);
    p->setBrandKit(m_context->insert(BrandKit::makeDefault(u"FF7A59"_s)));
    return p;
}

void tst_AIService::serveLocalModel(bool available)
{
    // The fake server is on this machine, so the service accepts this base URL. An off-machine
    // address is refused (see the end of localModelThroughTheService).
    m_settings->setValue(LocalModelProvider::baseURLKey, m_server->url(u"/v1"_s).toString());
    // When available, the listed id is the default local model name with a tag suffix, and it
    // still counts as found. Any other name leaves the model not ready.
    const QString listed = available ? u"llama3.2:latest"_s : u"mistral:7b"_s;
    m_server->route("GET", u"/v1/models"_s)
        .reply(FakeResponse::json(QJsonObject{{u"data"_s, QJsonArray{QJsonObject{{u"id"_s, listed}}}}}));
    // Made before the refresh so that only this refresh's emission is counted. A fresh service has
    // not yet reported a status, so one change is expected whichever way the status lands.
    QSignalSpy changed(m_service.get(), &AIService::localModelStatusChanged);
    const auto outcome = runToEnd(m_service->refreshLocalModelStatus());
    QVERIFY(outcome.succeeded());
    QCOMPARE(outcome.value().isAvailable(), available);
    // Whether the local model counts as configured follows the last refreshed status, not the
    // settings alone.
    QCOMPARE(m_service->isConfigured(AIProviderKind::localModel), available);
    QCOMPARE(changed.count(), 1);
}

void tst_AIService::defaultProvider_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("kind");
    // The stored value is matched exactly: unknown names, a different letter case and an empty
    // string all fall back to the claude kind, the same as an absent key.
    QTest::newRow("no setting") << kUnset << u"claude"_s;
    QTest::newRow("gemini") << u"gemini"_s << u"gemini"_s;
    QTest::newRow("apple") << u"apple"_s << u"apple"_s;
    QTest::newRow("unknown value") << u"mistral"_s << u"claude"_s;
    QTest::newRow("letter case counts") << u"OpenAI"_s << u"claude"_s;
    QTest::newRow("empty") << QString() << u"claude"_s;
}

void tst_AIService::defaultProvider()
{
    QFETCH(QString, setting);
    QFETCH(QString, kind);
    // kUnset leaves the key out of the settings rather than storing the marker itself.
    if (setting != kUnset)
        m_settings->setValue(AIService::defaultProviderKey, setting);
    // rawValue gives the kind's stored string; the local model's is "apple".
    QCOMPARE(rawValue(m_service->defaultProvider()), kind);
}

void tst_AIService::providerChoice_data()
{
    QTest::addColumn<QString>("defaultSetting");
    QTest::addColumn<QStringList>("keys"); // kinds with a stored key; "claude=" stores an empty one
    QTest::addColumn<bool>("onDevice");
    QTest::addColumn<bool>("keyringFails");
    QTest::addColumn<AICapability>("capability");
    QTest::addColumn<QString>("chosen");  // empty when nothing is usable
    QTest::addColumn<QString>("message"); // of the failure, from the choice or from building the provider

    // Short names keep the rows readable; all three remote kinds are listed for the "everything
    // configured" rows.
    const auto text = AICapability::text;
    const auto image = AICapability::image;
    const QStringList all{u"claude"_s, u"openai"_s, u"gemini"_s};

    // No default stored and a claude key present: the claude kind is chosen.
    QTest::newRow("claude key, text") << kUnset << QStringList{u"claude"_s} << false << false << text << u"claude"_s
                                      << QString();
    // The default kind has no key, so the search moves on to another configured kind that supports
    // the capability.
    QTest::newRow("default claude, only OpenAI key, text")
        << u"claude"_s << QStringList{u"openai"_s} << false << false << text << u"openai"_s << QString();
    QTest::newRow("default claude, only OpenAI key, image")
        << u"claude"_s << QStringList{u"openai"_s} << false << false << image << u"openai"_s << QString();
    QTest::newRow("default openai, OpenAI and Claude keys, text")
        << u"openai"_s << QStringList{u"openai"_s, u"claude"_s} << false << false << text << u"openai"_s << QString();
    QTest::newRow("default openai, only Claude key, text")
        << u"openai"_s << QStringList{u"claude"_s} << false << false << text << u"claude"_s << QString();
    // When nothing fits, the error names the default kind in the unsupported-capability wording.
    // This happens here even though the local model is up, because that model has no image support
    // either.
    QTest::newRow("default openai, only Claude key, image, local model available")
        << u"openai"_s << QStringList{u"claude"_s} << true << false << image << QString()
        << u"OpenAI ne prend pas en charge la génération image dans VeskoDesk."_s;
    QTest::newRow("default openai, only Claude key, image, no local model")
        << u"openai"_s << QStringList{u"claude"_s} << false << false << image << QString()
        << u"OpenAI ne prend pas en charge la génération image dans VeskoDesk."_s;
    // With no default stored, the failure names claude, the fallback default.
    QTest::newRow("nothing configured, text") << kUnset << QStringList() << false << false << text << QString()
                                              << u"Claude ne prend pas en charge la génération texte dans VeskoDesk."_s;
    // An available local model is enough on its own for text, without any stored key.
    QTest::newRow("nothing configured but the local model, text")
        << kUnset << QStringList() << true << false << text << u"apple"_s << QString();
    QTest::newRow("default gemini, Gemini and OpenAI keys, image")
        << u"gemini"_s << QStringList{u"openai"_s, u"gemini"_s} << false << false << image << u"gemini"_s << QString();
    // Neither claude nor the local model make images, so the one kind holding a key and supporting
    // images wins.
    QTest::newRow("default claude, Gemini key only, image")
        << u"claude"_s << QStringList{u"gemini"_s} << true << false << image << u"gemini"_s << QString();
    QTest::newRow("unknown default falls back to claude first")
        << u"mistral"_s << QStringList{u"claude"_s, u"openai"_s} << false << false << text << u"claude"_s << QString();
    // A stored empty key makes claude count as configured, so the search stops there. openai is
    // never reached, and building the provider then fails with the missing-key text.
    QTest::newRow("empty stored key counts as configured, then stops the search")
        << kUnset << QStringList{u"claude="_s, u"openai"_s} << false << false << text << u"claude"_s
        << u"Aucune clé API enregistrée pour Claude. Ajoute-la dans Réglages › IA."_s;
    QTest::newRow("default apple available, text")
        << u"apple"_s << QStringList{u"claude"_s} << true << false << text << u"apple"_s << QString();
    QTest::newRow("default apple unavailable, text")
        << u"apple"_s << QStringList{u"claude"_s} << false << false << text << u"claude"_s << QString();
    QTest::newRow("everything configured, default apple, text")
        << u"apple"_s << all << true << false << text << u"apple"_s << QString();
    // The local model cannot make images, so the search moves on. openai is picked over gemini,
    // which shows the fallback order among the remote kinds.
    QTest::newRow("everything configured, default apple, image goes to OpenAI")
        << u"apple"_s << all << true << false << image << u"openai"_s << QString();
    QTest::newRow("everything configured, default gemini, text")
        << u"gemini"_s << all << true << false << text << u"gemini"_s << QString();
    QTest::newRow("everything configured, default openai, image")
        << u"openai"_s << all << true << false << image << u"openai"_s << QString();
    // The default is the local model, which is available but cannot make images. The single claude
    // key cannot make images either, so the error names the local model.
    QTest::newRow("default apple available, only Claude key, image")
        << u"apple"_s << QStringList{u"claude"_s} << true << false << image << QString()
        << u"Modèle local ne prend pas en charge la génération image dans VeskoDesk."_s;
    QTest::newRow("only the local model, image")
        << kUnset << QStringList() << true << false << image << QString()
        << u"Claude ne prend pas en charge la génération image dans VeskoDesk."_s;
    // When the keyring cannot be read, the kind counts as having no key.
    QTest::newRow("locked keyring counts as no key")
        << kUnset << QStringList{u"claude"_s} << false << true << text << QString()
        << u"Claude ne prend pas en charge la génération texte dans VeskoDesk."_s;
    QTest::newRow("locked keyring, local model available")
        << kUnset << QStringList{u"claude"_s} << true << true << text << u"apple"_s << QString();
}

void tst_AIService::providerChoice()
{
    QFETCH(QString, defaultSetting);
    QFETCH(QStringList, keys);
    QFETCH(bool, onDevice);
    QFETCH(bool, keyringFails);
    QFETCH(AICapability, capability);
    QFETCH(QString, chosen);
    QFETCH(QString, message);

    if (defaultSetting != kUnset)
        m_settings->setValue(AIService::defaultProviderKey, defaultSetting);
    // Entries are "<kind>" or "<kind>=". The part before '=' is the kind, and an entry with '='
    // stores an empty value instead of "key-<kind>".
    for (const QString &entry : keys) {
        const QString kind = entry.section(u'=', 0, 0);
        const QString value = entry.contains(u'=') ? QString() : u"key-"_s + kind;
        // Keys are saved under "ai.apikey.<kind>", which is where the service looks for each
        // kind's key.
        m_keys->save(value, u"ai.apikey."_s + kind);
    }
    // Runs for every row, so the local model's status is always refreshed to the row's wish before
    // the choice is made.
    serveLocalModel(onDevice);
    // Set after the keys are saved, so the saves succeed and only the later reads fail.
    if (keyringFails)
        m_keys->setFailure(KeychainError(-25308, u"trousseau verrouillé"_s));

    // providerKind only chooses. An empty expected kind means that choosing alone must throw.
    if (chosen.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(AIProviderError, m_service->providerKind(capability));
    } else {
        QCOMPARE(rawValue(m_service->providerKind(capability)), chosen);
    }
    // provider() chooses and then builds, so it can fail where providerKind succeeded: the
    // empty-key row throws here with the building message.
    try {
        const std::unique_ptr<AIProvider> provider = m_service->provider(capability);
        // Reaching this line while a failure message was expected fails the row.
        QVERIFY2(message.isEmpty(), "the provider was built");
        QCOMPARE(rawValue(provider->kind()), chosen);
    } catch (const Error &e) {
        QCOMPARE(e.message(), message);
    }
}

void tst_AIService::makeProviderFailures()
{
    // Building reports a keyring failure as it is, where checking only counts the kind as unconfigured.
    m_keys->save(u"k"_s, u"ai.apikey.claude"_s);
    m_keys->setFailure(KeychainError(-25308, u"trousseau verrouillé"_s));
    // Checking swallows the keyring failure and reports the kind as unconfigured.
    QVERIFY(!m_service->isConfigured(AIProviderKind::claude));
    try {
        // Building lets the keyring error through with its own type, its message prefixed as shown
        // below.
        m_service->makeProvider(AIProviderKind::claude);
        QFAIL("built without a keyring");
    } catch (const KeychainError &e) {
        QCOMPARE(e.message(), u"Erreur Keychain : trousseau verrouillé"_s);
    }
    // nullopt clears the simulated failure, so the saved key can be read again.
    m_keys->setFailure(std::nullopt);

    // With no argument the default kind is built: claude here, since no default is stored and its
    // key is readable.
    QCOMPARE(rawValue(m_service->makeProvider()->kind()), u"claude"_s);
    // Building a remote kind that has no stored key throws AIProviderError.
    QVERIFY_THROWS_EXCEPTION(AIProviderError, m_service->makeProvider(AIProviderKind::gemini));
    // The local model needs no key; until a refresh has found it, it does not count as configured.
    QCOMPARE(rawValue(m_service->makeProvider(AIProviderKind::localModel)->kind()), u"apple"_s);
    QVERIFY(!m_service->isConfigured(AIProviderKind::localModel));
}

void tst_AIService::models_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("textSetting");
    QTest::addColumn<QString>("imageSetting");
    QTest::addColumn<QString>("textModel");
    QTest::addColumn<QString>("imageModel"); // "<none>" for none

    // The claude kind and the local model have no image model at all, so imageModel returns
    // nullopt for them.
    QTest::newRow("claude defaults") << u"claude"_s << kUnset << kUnset << u"claude-opus-5"_s << u"<none>"_s;
    QTest::newRow("openai defaults") << u"openai"_s << kUnset << kUnset << u"gpt-5"_s << u"gpt-image-1"_s;
    QTest::newRow("gemini defaults") << u"gemini"_s << kUnset << kUnset << u"gemini-2.5-pro"_s
                                     << u"gemini-2.5-flash-image"_s;
    QTest::newRow("local model defaults") << u"apple"_s << kUnset << kUnset << u"llama3.2"_s << u"<none>"_s;
    // A stored model name is returned verbatim, surrounding spaces included. Only an empty value
    // falls back to the kind's default.
    QTest::newRow("override kept with its spaces")
        << u"claude"_s << u" claude-sonnet-5 "_s << u"img"_s << u" claude-sonnet-5 "_s << u"img"_s;
    QTest::newRow("empty settings fall back")
        << u"openai"_s << QString() << QString() << u"gpt-5"_s << u"gpt-image-1"_s;
}

void tst_AIService::models()
{
    QFETCH(QString, kind);
    QFETCH(QString, textSetting);
    QFETCH(QString, imageSetting);
    QFETCH(QString, textModel);
    QFETCH(QString, imageModel);

    // fromRaw returns an optional; every row uses a known raw value, so it is dereferenced
    // directly.
    const AIProviderKind k = *AIProviderKinds::fromRaw(kind);
    if (textSetting != kUnset)
        m_settings->setValue(textModelKey(k), textSetting);
    if (imageSetting != kUnset)
        m_settings->setValue(imageModelKey(k), imageSetting);
    QCOMPARE(m_service->textModel(k), textModel);
    // value_or turns "no image model" into the marker used by the rows.
    QCOMPARE(m_service->imageModel(k).value_or(u"<none>"_s), imageModel);
}

void tst_AIService::claudeWorkspace_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("workspace"); // "<none>" when absent
    QTest::newRow("no setting") << kUnset << u"<none>"_s;
    // Spaces and tabs at both ends are trimmed from the workspace identifier.
    QTest::newRow("spaces and tabs around") << u" \twrkspc_1\t "_s << u"wrkspc_1"_s;
    // Whitespace only gives a present but empty workspace, not an absent one.
    QTest::newRow("only spaces") << u"   "_s << QString();
    // A header cannot carry a line end: one pasted with the identifier goes.
    QTest::newRow("line ends are trimmed") << u"\nwrkspc_1\r\n"_s << u"wrkspc_1"_s;
}

void tst_AIService::claudeWorkspace()
{
    QFETCH(QString, setting);
    QFETCH(QString, workspace);
    if (setting != kUnset)
        m_settings->setValue(workspaceKey(AIProviderKind::claude), setting);
    // Building the claude kind needs a readable key, even though this test only inspects settings.
    m_keys->save(u"k"_s, u"ai.apikey.claude"_s);
    const auto provider = m_service->makeProvider(AIProviderKind::claude);
    // dynamic_cast reaches the claude-specific accessors; the check fails if makeProvider built
    // any other type.
    const auto *claude = dynamic_cast<const ClaudeProvider *>(provider.get());
    QVERIFY(claude);
    QCOMPARE(claude->workspaceID().value_or(u"<none>"_s), workspace);
    // No model override is stored, so the provider carries the kind's default text model.
    QCOMPARE(claude->model(), u"claude-opus-5"_s);
}

void tst_AIService::draftEndToEnd()
{
    m_keys->save(u"sk-claude"_s, u"ai.apikey.claude"_s);
    m_server->route("POST", kMessagesPath).reply(FakeResponse::json(claudeReply(kDraftReply)));
    Project *project = richProject();
    // Made before the call so that the raise, which happens synchronously inside generateDraft, is
    // caught.
    QSignalSpy busy(m_service.get(), &AIService::isGeneratingChanged);

    // The flag is raised before the task first suspends. That is why the count is already 1 before
    // runToEnd has driven anything.
    auto task = m_service->generateDraft(u"Nouvelle station à Perrache"_s, *project,
                                         {SocialPlatform::instagram, SocialPlatform::x});
    QCOMPARE(busy.count(), 1);
    QVERIFY(m_service->isGenerating());
    const auto outcome = runToEnd(std::move(task));
    QVERIFY2(outcome.result(), qPrintable(outcome.errorMessage()));
    QCOMPARE(outcome.result()->title, u"Lancement"_s);
    // Only one variant comes back although two platforms were asked for; the result keeps exactly
    // what the reply held.
    QCOMPARE(outcome.result()->variants, (QList<PostDraft::Variant>{{u"instagram"_s, u"Salut"_s}}));
    QCOMPARE(outcome.result()->imagePrompt, u"A bike at dawn"_s);
    // Exactly two emissions: the raise, then the fall, whose argument is false.
    QCOMPARE(busy.count(), 2);
    QCOMPARE(busy.at(1).at(0).toBool(), false);

    const FakeRequest &sent = m_server->requests().last();
    // The stored key is sent as the x-api-key header.
    QCOMPARE(sent.header("x-api-key"), "sk-claude"_ba);
    const QJsonObject body = sent.json().object();
    // Drafts ask for up to 8000 tokens.
    QCOMPARE(body.value(u"max_tokens"_s).toInt(), 8000);
    const QString system = body.value(u"system"_s).toString();
    // The system prompt opens with the role and language, then the project's name, tagline and
    // target country as set in richProject.
    QVERIFY(system.startsWith(u"Tu es le responsable des réseaux sociaux de la marque décrite ci-dessous. Tu écris "
                              u"des publications prêtes à publier, naturelles, sans jargon marketing creux, dans la "
                              u"langue « français ».\n\nMarque : Vélo Urbain\nAccroche : Roulez libre\nPays ciblé : "
                              u"France\n"_s));
    QVERIFY(system.contains(u"Emojis : avec parcimonie.\n\nRègles par plateforme :\n- x : 280 caractères maximum"_s));
    QVERIFY(system.endsWith(u"- youtube : description courte avec mots-clés.\n\nLe champ imagePrompt décrit en "
                            u"anglais un visuel qui respecte les couleurs de la marque, sans texte incrusté."_s));
    // The user message is exactly what variantRequestPrompt builds for the same brief and
    // platforms.
    QCOMPARE(body[u"messages"_s][0][u"content"_s].toString(),
             variantRequestPrompt(u"Nouvelle station à Perrache"_s, {SocialPlatform::instagram, SocialPlatform::x}));
    // Structured output goes under output_config.format.schema. Its platform enum lists seven
    // values, while the request itself named only two platforms.
    const QJsonObject schema = body[u"output_config"_s][u"format"_s][u"schema"_s].toObject();
    QCOMPARE(schema.value(u"required"_s).toArray(),
             (QJsonArray{u"title"_s, u"variants"_s, u"hashtags"_s, u"imagePrompt"_s}));
    QCOMPARE(
        schema[u"properties"_s][u"variants"_s][u"items"_s][u"properties"_s][u"platform"_s][u"enum"_s].toArray().size(),
        7);
}

void tst_AIService::visualCopyEndToEnd()
{
    m_keys->save(u"sk-claude"_s, u"ai.apikey.claude"_s);
    m_server->route("POST", kMessagesPath)
        .reply(FakeResponse::json(
            claudeReply(u"```json\n{\"eyebrow\":\"NOUVEAU\",\"headline\":\"Payé plus vite\",\"subtext\":\"Relances\","
                        u"\"stat\":\"\",\"callToAction\":\"Essai\"}\n```"_s)));
    Project *project = richProject();

    // VisualTemplate::stat is passed, yet the reply's empty stat is accepted and kept as an empty
    // string.
    auto task = m_service->writeVisualCopy(u"3x moins d'impayés"_s, *project, VisualTemplate::stat);
    QVERIFY(m_service->isGenerating());
    const auto outcome = runToEnd(std::move(task));
    QVERIFY2(outcome.result(), qPrintable(outcome.errorMessage()));
    QCOMPARE(outcome.result()->headline, u"Payé plus vite"_s);
    QCOMPARE(outcome.result()->stat, QString());
    // The flag is down again once runToEnd has finished the task.
    QVERIFY(!m_service->isGenerating());

    const QJsonObject body = m_server->requests().last().json().object();
    // Visual copy asks for up to 1500 tokens, far less than drafts.
    QCOMPARE(body.value(u"max_tokens"_s).toInt(), 1500);
    QVERIFY(body.value(u"system"_s).toString().contains(u"Langue : français.\nMarque : Vélo Urbain"_s));
    // All five copy fields are required by the schema sent.
    QCOMPARE(body[u"output_config"_s][u"format"_s][u"schema"_s].toObject().value(u"required"_s).toArray(),
             (QJsonArray{u"eyebrow"_s, u"headline"_s, u"subtext"_s, u"stat"_s, u"callToAction"_s}));
}

void tst_AIService::busyFlagFallsOnEveryExit_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<bool>("storeKey");
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("message"); // start of the error text

    // A valid draft reply, reused by rows that fail before any request and by the success row.
    const auto ok = FakeResponse::json(claudeReply(kDraftReply));
    // Without a key nothing is configured, so the choice itself fails with the capability message.
    QTest::newRow("draft without any key")
        << u"draft"_s << false << ok << u"Claude ne prend pas en charge la génération texte"_s;
    // A 500 answer is reported with its status and the server's error message.
    QTest::newRow("draft, server error") << u"draft"_s << true
                                         << FakeResponse::json(
                                                QJsonObject{{u"error"_s, QJsonObject{{u"message"_s, u"Internal"_s}}}},
                                                500)
                                         << u"Le fournisseur a répondu 500 : Internal"_s;
    QTest::newRow("draft refused") << u"draft"_s << true << FakeResponse::json(claudeReply(u"non"_s, u"refusal"_s))
                                   << u"Le modèle a refusé la demande : refusal"_s;
    // A reply with only a title fails to parse as a draft, and the message carries the "JSON
    // invalide" prefix.
    QTest::newRow("draft reply without the fields")
        << u"draft"_s << true << FakeResponse::json(claudeReply(u"{\"title\":\"t\"}"_s))
        << u"Réponse inattendue du fournisseur : JSON invalide : "_s;
    // The fake server cuts the answer short; the task fails with the unreachable-host text.
    QTest::newRow("draft, connection dropped")
        << u"draft"_s << true << ok.droppedAfter(5) << u"Impossible de joindre 127.0.0.1"_s;
    // With only a claude key, an image request fails at the choice, before any request.
    QTest::newRow("image with no image provider")
        << u"image"_s << true << ok << u"Claude ne prend pas en charge la génération image"_s;
    QTest::newRow("storyboard not JSON") << u"storyboard"_s << true
                                         << FakeResponse::json(claudeReply(u"Pas de storyboard"_s))
                                         << u"Réponse inattendue du fournisseur : JSON invalide : "_s;
    // An empty scene list and a missing scenes key fail the same way.
    QTest::newRow("storyboard with an empty scene list")
        << u"storyboard"_s << true << FakeResponse::json(claudeReply(scenesJson({})))
        << u"Réponse inattendue du fournisseur : aucune scène"_s;
    QTest::newRow("storyboard without scenes")
        << u"storyboard"_s << true << FakeResponse::json(claudeReply(u"{\"callToAction\":\"Go\"}"_s))
        << u"Réponse inattendue du fournisseur : aucune scène"_s;
    const QString copy =
        uR"({"eyebrow":"NOUVEAU","headline":"Payé plus vite","subtext":"","stat":"3x","callToAction":"Essai"})"_s;
    QTest::newRow("visual copy without any key") << u"copy"_s << false << FakeResponse::json(claudeReply(copy))
                                                 << u"Claude ne prend pas en charge la génération texte"_s;
    QTest::newRow("visual copy, server error")
        << u"copy"_s << true
        << FakeResponse::json(QJsonObject{{u"error"_s, QJsonObject{{u"message"_s, u"Internal"_s}}}}, 500)
        << u"Le fournisseur a répondu 500 : Internal"_s;
    // A missing stat key fails as invalid JSON, whereas an empty stat string passes (see "visual
    // copy succeeds").
    QTest::newRow("visual copy without its stat")
        << u"copy"_s << true
        << FakeResponse::json(claudeReply(uR"({"eyebrow":"A","headline":"B","subtext":"C","callToAction":"D"})"_s))
        << u"Réponse inattendue du fournisseur : JSON invalide : "_s;
    // Success rows give an empty message: the task must end without any error.
    QTest::newRow("visual copy succeeds") << u"copy"_s << true << FakeResponse::json(claudeReply(copy)) << QString();
    QTest::newRow("draft succeeds") << u"draft"_s << true << ok << QString();
    QTest::newRow("storyboard succeeds") << u"storyboard"_s << true
                                         << FakeResponse::json(claudeReply(scenesJson({{u"title"_s, 3, -1}})))
                                         << QString();
}

void tst_AIService::busyFlagFallsOnEveryExit()
{
    QFETCH(QString, task);
    QFETCH(bool, storeKey);
    QFETCH(FakeResponse, answer);
    QFETCH(QString, message);

    // Rows without a key leave the store empty, so the choice fails before any request.
    if (storeKey)
        m_keys->save(u"k"_s, u"ai.apikey.claude"_s);
    m_server->route("POST", kMessagesPath).reply(answer);
    Project *project = richProject();
    QSignalSpy busy(m_service.get(), &AIService::isGeneratingChanged);

    QString error;
    const AIService *service = m_service.get();
    // optional because StartedTask is only created inside one branch; emplace builds it in place.
    std::optional<StartedTask<bool>> busyAtResume;
    if (task == u"draft")
        busyAtResume.emplace(runToEnd(
            busyWhenCallerResumes(m_service->generateDraft(u"b"_s, *project, {SocialPlatform::x}), service, &error)));
    else if (task == u"copy")
        busyAtResume.emplace(runToEnd(busyWhenCallerResumes(
            m_service->writeVisualCopy(u"b"_s, *project, VisualTemplate::stat), service, &error)));
    else if (task == u"image")
        busyAtResume.emplace(
            runToEnd(busyWhenCallerResumes(m_service->generateImage(u"un vélo"_s, *project), service, &error)));
    else
        busyAtResume.emplace(
            runToEnd(busyWhenCallerResumes(m_service->generateStoryboard(u"b"_s, *project, 4, 0), service, &error)));

    // startsWith with an empty prefix always passes, so the next line also checks that success
    // rows left no error at all.
    QVERIFY2(error.startsWith(message), qPrintable(error));
    QCOMPARE(error.isEmpty(), message.isEmpty());
    // The caller reads the flag as soon as it has the result, before the task object goes.
    QCOMPARE(busyAtResume->result(), std::optional(false));
    // The stored key "k" must not appear quoted inside the error text.
    QVERIFY(!error.contains(u"k\""_s));
    QVERIFY(!m_service->isGenerating());
    // One raise and one fall on every path, including failures before any request is sent.
    QCOMPARE(busy.count(), 2);
    QCOMPARE(busy.at(0).at(0).toBool(), true);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
}

void tst_AIService::abandonedTaskStillLowersTheFlag()
{
    m_keys->save(u"k"_s, u"ai.apikey.claude"_s);
    // heldBack keeps the answer on the server until release(), so the request stays in flight.
    m_server->route("POST", kMessagesPath).reply(FakeResponse::json(claudeReply(kDraftReply)).heldBack());
    // answerHeld tells the test that the request has reached the server and is being held.
    QSignalSpy held(m_server.get(), &FakeServer::answerHeld);
    Project *project = richProject();
    {
        // Nobody awaits this task: it runs on by itself.
        auto dropped = m_service->generateDraft(u"b"_s, *project, {SocialPlatform::x});
    }
    // The task object is gone yet the flag is still up, so the work carries on without an owner.
    QVERIFY(m_service->isGenerating());
    QVERIFY(held.wait(60000));
    // Made after the hold, so only the fall that follows the release is caught.
    QSignalSpy busy(m_service.get(), &AIService::isGeneratingChanged);
    // release() returns how many held answers it let go: exactly the one request.
    QCOMPARE(m_server->release(), 1);
    // Waiting on the signal lets the event loop deliver the answer to the ownerless task, which
    // then lowers the flag.
    QVERIFY(busy.wait(60000));
    QVERIFY(!m_service->isGenerating());
}

void tst_AIService::serviceGoneDuringATask()
{
    m_keys->save(u"k"_s, u"ai.apikey.claude"_s);
    m_server->route("POST", kMessagesPath).reply(FakeResponse::json(claudeReply(kDraftReply)).heldBack());
    QSignalSpy held(m_server.get(), &FakeServer::answerHeld);
    // The project comes from the context, which outlives the service reset below.
    auto task = m_service->generateDraft(u"b"_s, *richProject(), {SocialPlatform::x});
    QVERIFY(held.wait(60000));
    // The service is destroyed while its request is held on the server.
    m_service.reset();
    // The task kept its provider: the answer that comes after the service has gone still makes the draft.
    m_server->release();
    // 5000 is a timeout for runToEnd; isDone confirms the task finished within it.
    const auto outcome = runToEnd(std::move(task), 5000);
    QVERIFY(outcome.isDone());
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.errorMessage()));
    QCOMPARE(outcome.value().title, u"Lancement"_s);

    // A connection test outlives its service as well.
    m_service = std::make_unique<AIService>(*m_keys, *m_settings, *m_network);
    m_service->setBaseURL(AIProviderKind::claude, m_server->baseUrl());
    // Held again, so the service can be destroyed mid-request once more.
    m_server->route("POST", kMessagesPath).reply(FakeResponse::json(claudeReply(u"OK"_s)).heldBack());
    auto test = m_service->testConnection(AIProviderKind::claude);
    QVERIFY(held.wait(60000));
    m_service.reset();
    m_server->release();
    const auto tested = runToEnd(std::move(test), 5000);
    QVERIFY2(tested.succeeded(), qPrintable(tested.errorMessage()));
    // The result still names the default text model after the service is gone.
    QCOMPARE(tested.value().model, u"claude-opus-5"_s);

    // The network manager going (the application quits) ends a task at once.
    m_service = std::make_unique<AIService>(*m_keys, *m_settings, *m_network);
    m_service->setBaseURL(AIProviderKind::claude, m_server->baseUrl());
    auto last = m_service->generateDraft(u"b"_s, *richProject(), {SocialPlatform::x});
    QVERIFY(held.wait(60000));
    m_service.reset();
    // Destroying the network manager while the request is held ends the task with the
    // unreachable-host error, well within the short timeout.
    m_network.reset();
    const auto ended = runToEnd(std::move(last), 2000);
    QVERIFY(ended.isDone());
    QVERIFY2(ended.errorMessage().startsWith(u"Impossible de joindre 127.0.0.1"_s), qPrintable(ended.errorMessage()));
}

void tst_AIService::connectionTest()
{
    m_keys->save(u"k"_s, u"ai.apikey.claude"_s);
    // The override becomes both the request's model and the model named in the result.
    m_settings->setValue(textModelKey(AIProviderKind::claude), u"claude-haiku-5"_s);
    // The reply is padded with spaces and a line end; the result holds it trimmed.
    m_server->route("POST", kMessagesPath).reply(FakeResponse::json(claudeReply(u"  OK \n"_s)));
    // Connection tests must not touch the busy flag; the count is checked at the end.
    QSignalSpy busy(m_service.get(), &AIService::isGeneratingChanged);

    const auto outcome = runToEnd(m_service->testConnection(AIProviderKind::claude));
    QVERIFY2(outcome.result(), qPrintable(outcome.errorMessage()));
    QCOMPARE(outcome.result()->reply, u"OK"_s);
    QCOMPARE(outcome.result()->model, u"claude-haiku-5"_s);
    // Latency is measured around the request; against the local fake server it stays between 0 and
    // 15.
    QVERIFY(outcome.result()->latency >= 0 && outcome.result()->latency < 15);
    const QJsonObject body = m_server->requests().last().json().object();
    // Fixed one-word system prompt and user message with a small budget of 256 tokens, and no
    // output_config since no schema applies.
    QCOMPARE(body.value(u"system"_s).toString(), u"Tu réponds en un seul mot."_s);
    QCOMPARE(body[u"messages"_s][0][u"content"_s].toString(), u"Réponds simplement : OK"_s);
    QCOMPARE(body.value(u"max_tokens"_s).toInt(), 256);
    QCOMPARE(body.value(u"model"_s).toString(), u"claude-haiku-5"_s);
    QVERIFY(!body.contains(u"output_config"_s));

    // A kind that is not the default and has no key fails before any request.
    QCOMPARE(runToEnd(m_service->testConnection(AIProviderKind::openai)).errorMessage(),
             u"Aucune clé API enregistrée pour OpenAI. Ajoute-la dans Réglages › IA."_s);
    // Neither the successful test nor the failed one moved the busy flag.
    QCOMPARE(busy.count(), 0);
}

void tst_AIService::localModelThroughTheService()
{
    // Only the local model is usable and it is the default: text goes to it, an image request fails without
    // reaching it, and the connection test names it.
    m_settings->setValue(AIService::defaultProviderKey, u"apple"_s);
    // The local model's text model override is what the server must list for the model to be
    // ready.
    m_settings->setValue(textModelKey(AIProviderKind::localModel), u"qwen2.5:7b"_s);
    serveLocalModel(false); // lists another model
    // The server lists another name, so the status is modelNotReady.
    QCOMPARE(toString(m_service->localModelStatus().state()), u"modelNotReady"_s);
    // Now the server lists the configured model, so the next refresh finds it.
    m_server->route("GET", u"/v1/models"_s)
        .reply(FakeResponse::json(QJsonObject{{u"data"_s, QJsonArray{QJsonObject{{u"id"_s, u"qwen2.5:7b"_s}}}}}));
    QSignalSpy changed(m_service.get(), &AIService::localModelStatusChanged);
    QVERIFY(runToEnd(m_service->refreshLocalModelStatus()).succeeded());
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_service->isConfigured(AIProviderKind::localModel));
    QVERIFY(runToEnd(m_service->refreshLocalModelStatus()).succeeded());
    QCOMPARE(changed.count(), 1); // unchanged: no signal

    m_server->route("POST", u"/v1/chat/completions"_s)
        .reply(FakeResponse::json(QJsonObject{
            {u"choices"_s, QJsonArray{QJsonObject{{u"message"_s, QJsonObject{{u"content"_s, u" OK\n"_s}}}}}}}));
    // Cleared so that the emptiness check below covers only the image attempt.
    m_server->clearRequests();
    const auto image = runToEnd(m_service->generateImage(u"un vélo"_s, *richProject()));
    QCOMPARE(image.errorMessage(), u"Modèle local ne prend pas en charge la génération image dans VeskoDesk."_s);
    // The capability check fails before any request reaches the server.
    QVERIFY(m_server->requests().isEmpty());

    const auto test = runToEnd(m_service->testConnection(AIProviderKind::localModel));
    QVERIFY2(test.succeeded(), qPrintable(test.errorMessage()));
    // The result names the local model with a fixed wording rather than its id, while the request
    // body below carries the configured id.
    QCOMPARE(test.value().model, u"le modèle local"_s);
    QCOMPARE(test.value().reply, u"OK"_s);
    const QJsonObject body = m_server->requests().last().json().object();
    QCOMPARE(body.value(u"model"_s).toString(), u"qwen2.5:7b"_s);
    QCOMPARE(body.value(u"max_tokens"_s).toInt(), 256);
    // Connection tests leave the flag down, as for remote kinds.
    QVERIFY(!m_service->isGenerating());

    // A base URL off this computer is refused with its own text and never contacted.
    m_settings->setValue(LocalModelProvider::baseURLKey, u"http://192.0.2.1:11434/v1"_s);
    const auto status = runToEnd(m_service->refreshLocalModelStatus());
    // The off-machine address yields deviceNotEligible without any contact, and the model no
    // longer counts as configured.
    QCOMPARE(toString(status.value().state()), u"deviceNotEligible"_s);
    QVERIFY(!m_service->isConfigured(AIProviderKind::localModel));
}

void tst_AIService::suggestBrandEndToEnd()
{
    m_keys->save(u"sk-claude"_s, u"ai.apikey.claude"_s);
    // hashtags comes back as a string where the result expects a list.
    const QString reply =
        uR"({"projectName":"Nova","summary":"s","offering":"o","tagline":"t","primaryColor":"FF7A59",)"
        uR"("secondaryColor":"000000","accentColor":"111111","backgroundColor":"FFFFFF",)"
        uR"("headlineFont":"Poppins","bodyFont":"Inter","toneOfVoice":"Direct","audience":"Citadins",)"
        uR"("hashtags":"#velo"})"_s;
    m_server->route("POST", kMessagesPath).reply(FakeResponse::json(claudeReply(reply)));
    WebsiteSnapshot snapshot;
    snapshot.url = QUrl(u"https://nova.example"_s);
    // Two screenshot byte arrays; the request must carry one image block for each.
    snapshot.screenshots = {"\xff\xd8one", "\xff\xd8two"};
    QSignalSpy busy(m_service.get(), &AIService::isGeneratingChanged);

    const auto outcome = runToEnd(m_service->suggestBrand(snapshot));
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.errorMessage()));
    QCOMPARE(outcome.value().projectName, u"Nova"_s);
    QCOMPARE(outcome.value().headlineFont, u"Poppins"_s);
    QVERIFY(outcome.value().hashtags.isEmpty()); // a text where a list belongs: dropped, the rest kept
    QCOMPARE(busy.count(), 2);
    QVERIFY(!m_service->isGenerating());

    const QJsonObject body = m_server->requests().last().json().object();
    // Brand suggestions ask for up to 4000 tokens.
    QCOMPARE(body.value(u"max_tokens"_s).toInt(), 4000);
    const QJsonArray content = body[u"messages"_s][0][u"content"_s].toArray();
    // Counts image blocks among the user message's content blocks; text blocks add nothing.
    int images = 0;
    for (const QJsonValue &block : content)
        images += block[u"type"_s].toString() == u"image"_s ? 1 : 0;
    QCOMPARE(images, 2);
}

void tst_AIService::designSystemDraftEndToEnd()
{
    m_keys->save(u"sk-claude"_s, u"ai.apikey.claude"_s);
    QJsonObject draft;
    // Every text key gets the same value and every list key a one-item list, so the reply holds
    // all keys the draft needs.
    for (const QString &key : DesignSystemDraft::textKeys())
        draft.insert(key, u"FF7A59"_s);
    for (const QString &key : DesignSystemDraft::listKeys())
        draft.insert(key, QJsonArray{u"un"_s});
    // Gives emojiStyle a distinct value that the result is checked against.
    draft.insert(u"emojiStyle"_s, u"rich"_s);
    m_server->route("POST", kMessagesPath)
        .reply(FakeResponse::json(claudeReply(QString::fromUtf8(QJsonDocument(draft).toJson()))));

    Project *project = richProject();
    BrandKit *kit = project->brandKit();
    // A 2000 by 1500 logo, larger than the service sends, to show the resizing.
    QImage logo(2000, 1500, QImage::Format_RGB32);
    logo.fill(Qt::red);
    const QByteArray logoBytes = test::pngOf(logo);
    kit->setLogoData(logoBytes);
    // Six stored images plus the logo make seven candidates, more than the five images that are
    // sent.
    for (int i = 0; i < 6; ++i)
        kit->addAsset(m_context->insert(std::make_unique<BrandAsset>(BrandAsset::Kind::photo, logoBytes, QString())));
    QSignalSpy busy(m_service.get(), &AIService::isGeneratingChanged);

    auto task = m_service->generateDesignSystemDraft(*project, u"Plus chaud"_s);
    QVERIFY(m_service->isGenerating());
    const auto outcome = runToEnd(std::move(task));
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.errorMessage()));
    QCOMPARE(outcome.value().emojiStyle, u"rich"_s);
    QCOMPARE(outcome.value().slogans, QStringList{u"un"_s});
    QCOMPARE(busy.count(), 2);

    const QJsonObject body = m_server->requests().last().json().object();
    QCOMPARE(body.value(u"max_tokens"_s).toInt(), 8000);
    const QJsonArray content = body[u"messages"_s][0][u"content"_s].toArray();
    QList<QSize> sizes;
    for (const QJsonValue &block : content) {
        if (block[u"type"_s].toString() != u"image"_s)
            continue;
        // Images are sent as JPEG even though the logo was stored as PNG.
        QCOMPARE(block[u"source"_s][u"media_type"_s].toString(), u"image/jpeg"_s);
        const QImage sent = QImage::fromData(
            QByteArray::fromBase64(block[u"source"_s][u"data"_s].toString().toLatin1()));
        sizes.append(sent.size());
    }
    // Each image is scaled to fit, keeping its ratio: 2000 by 1500 times 0.7 gives 1400 by 1050.
    // Only the logo and the first four assets are sent.
    QCOMPARE(sizes, QList<QSize>(5, QSize(1400, 1050))); // the logo and four stored images, cut down
    QVERIFY(body[u"system"_s].toString().startsWith(u"Tu es directeur artistique"_s));

    // A reply missing a key fails as unreadable JSON and lowers the flag.
    draft.remove(u"visualDont"_s);
    m_server->route("POST", kMessagesPath)
        .reply(FakeResponse::json(claudeReply(QString::fromUtf8(QJsonDocument(draft).toJson()))));
    // An empty note is allowed; this call fails only because a key is missing from the reply.
    const auto broken = runToEnd(m_service->generateDesignSystemDraft(*project, QString()));
    QVERIFY(broken.errorMessage().contains(u"JSON invalide : "_s));
    QVERIFY(!m_service->isGenerating());
}

void tst_AIService::storyboardRequestAndNormalisation()
{
    m_keys->save(u"k"_s, u"ai.apikey.claude"_s);
    // Scene durations of 0.5 and 12 sit outside the allowed range. Index 5 is beyond the three
    // screenshots, and the last screenshot scene has no index at all.
    const QString answer = scenesJson(
        {{u"title"_s, 0.5, -1}, {u"screenshot"_s, 12, 5}, {u"screenshot"_s, 3, 2}, {u"screenshot"_s, 3, -1}});
    m_server->route("POST", kMessagesPath).reply(FakeResponse::json(claudeReply(u"```json\n"_s + answer + u"```"_s)));
    Project *project = richProject();

    // Four scenes asked for, with three screenshots available.
    const auto outcome = runToEnd(m_service->generateStoryboard(u"Station Perrache"_s, *project, 4, 3));
    QVERIFY2(outcome.result(), qPrintable(outcome.errorMessage()));
    const QList<VideoStoryboard::Scene> &scenes = outcome.result()->scenes;
    QCOMPARE(scenes.size(), 4);
    // Durations are clamped: 0.5 is raised to 1.5 and 12 lowered to 8.
    QCOMPARE(scenes.at(0).duration, 1.5);
    QCOMPARE(scenes.at(1).duration, 8.0);
    // Out-of-range index 5 becomes 0. Index 2 is valid and is kept, and -1 stays -1 even on a
    // screenshot scene.
    QCOMPARE(scenes.at(1).screenshotIndex, 0);
    QCOMPARE(scenes.at(2).screenshotIndex, 2);
    QCOMPARE(scenes.at(3).screenshotIndex, -1);
    QCOMPARE(outcome.result()->callToAction, u"Essaie"_s);
    // The reply carries no motion, so the default motion is used.
    QCOMPARE(outcome.result()->motion, VideoMotion::defaultMotion());

    const QJsonObject body = m_server->requests().last().json().object();
    QCOMPARE(body.value(u"max_tokens"_s).toInt(), 4000);
    const QString system = body.value(u"system"_s).toString();
    QVERIFY(system.startsWith(u"Tu es directeur créatif pour des vidéos courtes de réseaux sociaux (Reels, TikTok, "
                              u"Shorts). Langue : français.\nMarque : Vélo Urbain\n"_s));
    // The system prompt ends with the screenshot count and the valid index range, which is 0 to 2
    // for three screenshots.
    QVERIFY(system.endsWith(u"Captures disponibles : 3. Utilise au moins une scène screenshot avec screenshotIndex "
                            u"entre 0 et 2.\nPour les scènes qui ne sont pas des captures, screenshotIndex = -1."_s));
    const QString prompt = body[u"messages"_s][0][u"content"_s].toString();
    // The user prompt states the brief, the scene count and a creative angle drawn for this
    // request.
    QVERIFY(prompt.startsWith(u"Brief : Station Perrache\nNombre de scènes : 4.\nAngle créatif imposé pour cette "
                              u"version : "_s));
    QVERIFY(prompt.endsWith(u". Ne réutilise pas une formulation générique : chaque version doit être différente.\n"
                            u"Réponds uniquement avec le JSON demandé."_s));
    const QJsonObject schema = body[u"output_config"_s][u"format"_s][u"schema"_s].toObject();
    QCOMPARE(schema.value(u"required"_s).toArray(), (QJsonArray{u"scenes"_s, u"callToAction"_s}));
    // Each scene requires six fields, the same six that scenesJson writes.
    QCOMPARE(schema[u"properties"_s][u"scenes"_s][u"items"_s][u"required"_s].toArray().size(), 6);
}

void tst_AIService::storyboardKeepsAtMostTheScenesAskedFor_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("answered");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("askedInPrompt");
    // The requested count is clamped to between 1 and 8 before it is written into the prompt. The
    // reply is then cut to that count, and a shorter reply is kept as it is.
    QTest::newRow("more than asked") << 4 << 12 << 4 << u"4"_s;
    QTest::newRow("fewer than asked") << 4 << 2 << 2 << u"4"_s;
    // 20 is clamped to 8, both in the prompt and in how many of the 12 scenes are kept.
    QTest::newRow("asked beyond the cap") << 20 << 12 << 8 << u"8"_s;
    // 0 is raised to 1, so a single scene is kept out of three.
    QTest::newRow("asked for none") << 0 << 3 << 1 << u"1"_s;
}

void tst_AIService::storyboardKeepsAtMostTheScenesAskedFor()
{
    QFETCH(int, asked);
    QFETCH(int, answered);
    QFETCH(int, kept);
    QFETCH(QString, askedInPrompt);

    m_keys->save(u"k"_s, u"ai.apikey.claude"_s);
    QList<std::tuple<QString, double, int>> scenes;
    for (int i = 0; i < answered; ++i)
        scenes.append({u"title"_s, 8.0, -1});
    m_server->route("POST", kMessagesPath).reply(FakeResponse::json(claudeReply(scenesJson(scenes))));

    const auto outcome = runToEnd(m_service->generateStoryboard(u"b"_s, *richProject(), asked, 0));
    QVERIFY2(outcome.result(), qPrintable(outcome.errorMessage()));
    QCOMPARE(outcome.result()->scenes.size(), kept);
    const QString prompt = m_server->requests().last().json()[u"messages"_s][0][u"content"_s].toString();
    // The prompt states the clamped count, not the raw request.
    QVERIFY(prompt.contains(u"\nNombre de scènes : "_s + askedInPrompt + u".\n"_s));
}

void tst_AIService::storyboardAnglesVary()
{
    m_keys->save(u"k"_s, u"ai.apikey.claude"_s);
    // The same reply every time; only the prompt sent changes between calls.
    m_server->route("POST", kMessagesPath).reply(FakeResponse::json(claudeReply(scenesJson({{u"title"_s, 3, -1}}))));
    Project *project = richProject();
    QSet<QString> angles;
    // Twenty draws from ten angles all alike would be a one in 10^19 event.
    for (int i = 0; i < 20; ++i) {
        QVERIFY(runToEnd(m_service->generateStoryboard(u"b"_s, *project, 4, 0)).result());
        const QString prompt = m_server->requests().last().json()[u"messages"_s][0][u"content"_s].toString();
        // Takes the text between the fixed lead-in and the following ". Ne" sentence, which is the
        // angle drawn for this call.
        const QString angle =
            prompt.section(u"Angle créatif imposé pour cette version : "_s, 1).section(u". Ne "_s, 0, 0);
        // Every drawn angle is one of the known creative angles.
        QVERIFY2(StoryboardPrompt::creativeAngles().contains(angle), qPrintable(angle));
        angles.insert(angle);
    }
    // More than one distinct angle over twenty calls shows that the angle is drawn anew on each
    // request.
    QVERIFY(angles.size() > 1);
}

VESKO_TEST_MAIN(tst_AIService)
#include "tst_AIService.moc"
