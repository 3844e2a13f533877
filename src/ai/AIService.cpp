/*
 * Chooses and builds the AI provider for each task from settings and the keyring, assembles the
 * task's request, and publishes whether a generation is running. Each generate call builds its
 * request from the project synchronously and creates a BusyScope that raises the generating flag.
 * It then hands both to a run coroutine. That coroutine keeps the scope, picks a provider for the
 * capability, awaits its answer and decodes the reply. Provider choice tries the default provider
 * first, then the others in case order. The local model counts as configured from a cached status
 * that refreshLocalModelStatus updates.
 */
#include "ai/AIService.h"

#include "ai/AILog.h"
#include "ai/AIProviderError.h"
#include "ai/BrandPrompts.h"
#include "ai/BrandSuggestionPrompt.h"
#include "ai/ClaudeProvider.h"
#include "ai/GeminiProvider.h"
#include "ai/LocalModelProvider.h"
#include "ai/OpenAIProvider.h"
#include "ai/ReplyDecoding.h"
#include "ai/StoryboardPrompt.h"
#include "ai/VisualCopyPrompt.h"
#include "model/PreferredLanguage.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/store/Error.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The draft's structure: a title, one variant per platform from a fixed list, hashtags and an
// English image prompt. additionalProperties is false on both objects, and runDraft decodes the
// reply as PostDraft.
const QString kDraftSchema =
    uR"({"type":"object","properties":{)"
    uR"("title":{"type":"string","description":"Titre interne court, en français"},)"
    uR"("variants":{"type":"array","items":{"type":"object","properties":{)"
    uR"("platform":{"type":"string","enum":["facebook","instagram","x","linkedin","tiktok","threads","youtube"]},)"
    uR"("text":{"type":"string"}},"required":["platform","text"],"additionalProperties":false}},)"
    uR"("hashtags":{"type":"array","items":{"type":"string"}},)"
    uR"("imagePrompt":{"type":"string","description":"Prompt en anglais pour générer un visuel cohérent avec la marque"}},)"
    uR"("required":["title","variants","hashtags","imagePrompt"],"additionalProperties":false})"_s;

// Appended to the draft's system prompt after the brand brief.
const QString kPlatformRules =
    u"Règles par plateforme :\n"
    u"- x : 280 caractères maximum, une idée, pas de hashtags ou un seul.\n"
    u"- instagram : accroche forte en première ligne, sauts de ligne, 3 à 8 hashtags à la fin.\n"
    u"- facebook : ton conversationnel, une question ou un appel à l'action, peu de hashtags.\n"
    u"- linkedin : professionnel mais humain, paragraphes courts, 2 à 4 hashtags.\n"
    u"- threads : court, direct, sans hashtags.\n"
    u"- tiktok : légende courte et accrocheuse, 3 à 5 hashtags tendance du secteur ; la vidéo "
    u"porte le message.\n"
    u"- youtube : description courte avec mots-clés.\n"
    u"\n"
    u"Le champ imagePrompt décrit en anglais un visuel qui respecte les couleurs de la "
    u"marque, sans texte incrusté."_s;

// A key or identifier as a header can carry it: white space at either end, line ends included (a value pasted with
// its line break would otherwise be refused by the request core), goes.
QString headerValue(const QString &text)
{
    return text.trimmed();
}

// Used when the settings hold no text-model override for the kind, or an empty one.
QString builtInTextModel(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::claude:
        return u"claude-opus-5"_s;
    case AIProviderKind::openai:
        return u"gpt-5"_s;
    case AIProviderKind::gemini:
        return u"gemini-2.5-pro"_s;
    case AIProviderKind::localModel:
        // A real model name: the local server is asked for it by name.
        return u"llama3.2"_s;
    }
    return {};
}

// Claude and the local model have no built-in image model and get nullopt.
std::optional<QString> builtInImageModel(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::openai:
        return u"gpt-image-1"_s;
    case AIProviderKind::gemini:
        return u"gemini-2.5-flash-image"_s;
    case AIProviderKind::claude:
    case AIProviderKind::localModel:
        break;
    }
    return std::nullopt;
}

} // namespace

// Settings key holding the raw value of the user's default provider.
const QString AIService::defaultProviderKey = u"vesko.ai.defaultProvider"_s;

AIService::BusyScope::BusyScope(AIService *service)
    : m_service(service)
{
    // A null service makes the scope inert: it neither raises nor clears the flag.
    if (m_service)
        m_service->setGenerating(true);
}

// The source is left null, so only the last owner clears the flag. This lets the scope pass from
// the generate call into the coroutine frame without clearing the flag early.
AIService::BusyScope::BusyScope(BusyScope &&other) noexcept
    : m_service(std::exchange(other.m_service, nullptr))
{
}

AIService::BusyScope::~BusyScope()
{
    if (m_service)
        m_service->setGenerating(false);
}

// Only the three remote kinds get a base URL here; the local model's address comes from settings
// through localModelBaseURL.
AIService::AIService(SecretStore &keychain, Settings &defaults, QNetworkAccessManager &network, QObject *parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_defaults(defaults)
    , m_network(network)
{
    m_baseURLs[size_t(AIProviderKind::claude)] = ClaudeProvider::defaultBaseURL();
    m_baseURLs[size_t(AIProviderKind::openai)] = OpenAIProvider::defaultBaseURL();
    m_baseURLs[size_t(AIProviderKind::gemini)] = GeminiProvider::defaultBaseURL();
}

AIService::~AIService() = default;

void AIService::setGenerating(bool on)
{
    // Emits only on a real change, so repeated calls with the same value stay silent.
    if (m_isGenerating == on)
        return;
    m_isGenerating = on;
    Q_EMIT isGeneratingChanged(on);
}

void AIService::setBaseURL(AIProviderKind kind, const QUrl &url)
{
    m_baseURLs[size_t(kind)] = url;
}

QUrl AIService::localModelBaseURL() const
{
    const QString stored = m_defaults.text(LocalModelProvider::baseURLKey);
    // A missing or empty setting falls back to the provider's default address.
    return stored.isEmpty() ? LocalModelProvider::defaultBaseURL() : QUrl(stored);
}

QCoro::Task<LocalModelStatus> AIService::refreshLocalModelStatus()
{
    // The service may be destroyed while the status request waits. The guard then skips the
    // update, and the status still reaches the caller.
    const QPointer<AIService> self(this);
    const LocalModelStatus status = co_await LocalModelProvider::fetchStatus(&m_network, localModelBaseURL(),
                                                                             textModel(AIProviderKind::localModel));
    if (self) {
        // The status and its message are compared separately, so a change of wording alone also
        // emits localModelStatusChanged.
        const bool changed = !(self->m_localModelStatus == status)
                             || self->m_localModelStatus.message() != status.message();
        self->m_localModelStatus = status;
        if (changed)
            Q_EMIT self->localModelStatusChanged();
    }
    co_return status;
}

AIProviderKind AIService::defaultProvider() const
{
    // A missing or unknown raw value gives Claude.
    return AIProviderKinds::fromRaw(m_defaults.text(defaultProviderKey)).value_or(AIProviderKind::claude);
}

bool AIService::hasStoredKey(AIProviderKind kind) const
{
    try {
        // True whenever a value is stored, even an empty one, although makeProvider refuses a key
        // that is empty after trimming.
        return m_keychain.read(apiKeyAccount(kind)).has_value();
    } catch (const Error &error) {
        // Only checking: a keyring that cannot be read makes the kind unusable, nothing more.
        qCWarning(lcAI).noquote() << "the stored key of" << rawValue(kind) << "could not be read:" << error.message();
        return false;
    }
}

bool AIService::isConfigured(AIProviderKind kind) const
{
    // The local model needs no key. It counts as configured only when the last refreshed status
    // reports it available.
    if (kind == AIProviderKind::localModel)
        return m_localModelStatus.isAvailable();
    return hasStoredKey(kind);
}

QString AIService::textModel(AIProviderKind kind) const
{
    const QString stored = m_defaults.text(textModelKey(kind));
    return stored.isEmpty() ? builtInTextModel(kind) : stored;
}

std::optional<QString> AIService::imageModel(AIProviderKind kind) const
{
    const QString stored = m_defaults.text(imageModelKey(kind));
    if (!stored.isEmpty())
        return stored;
    return builtInImageModel(kind);
}

std::optional<QString> AIService::claudeWorkspaceID() const
{
    const QString key = workspaceKey(AIProviderKind::claude);
    if (!m_defaults.contains(key))
        return std::nullopt;
    // A key that is present but blank gives an empty identifier; only an absent key gives nullopt.
    return headerValue(m_defaults.text(key));
}

std::unique_ptr<AIProvider> AIService::makeProvider(std::optional<AIProviderKind> requested) const
{
    const AIProviderKind kind = requested.value_or(defaultProvider());
    if (kind == AIProviderKind::localModel)
        return std::make_unique<LocalModelProvider>(localModelBaseURL(), textModel(kind), &m_network);
    // A keyring read error propagates from here, unlike in hasStoredKey, which turns it into
    // false.
    const std::optional<QString> stored = m_keychain.read(apiKeyAccount(kind));
    const std::optional<QString> key = stored ? std::optional(headerValue(*stored)) : std::nullopt;
    // A key made only of white space is empty after trimming and counts as missing.
    if (!key || key->isEmpty())
        throw AIProviderError::missingAPIKey(kind);
    switch (kind) {
    case AIProviderKind::claude:
        return std::make_unique<ClaudeProvider>(*key, textModel(kind), claudeWorkspaceID(), &m_network,
                                                m_baseURLs[size_t(kind)]);
    case AIProviderKind::openai:
        return std::make_unique<OpenAIProvider>(*key, textModel(kind), imageModel(kind).value_or(QString()), &m_network,
                                                m_baseURLs[size_t(kind)]);
    case AIProviderKind::gemini:
        return std::make_unique<GeminiProvider>(*key, textModel(kind), imageModel(kind).value_or(QString()), &m_network,
                                                m_baseURLs[size_t(kind)]);
    case AIProviderKind::localModel:
        break;
    }
    // Not reached for the local model, which returns above; it keeps every path returning a
    // provider.
    return std::make_unique<LocalModelProvider>(localModelBaseURL(), textModel(kind), &m_network);
}

AIProviderKind AIService::providerKind(AICapability capability) const
{
    const AIProviderKind preferred = defaultProvider();
    // Example: default gemini, capability image. Candidates are gemini, claude, openai,
    // localModel. If gemini has no key, claude is passed over (no image), and openai is chosen
    // when it has a key.
    QList<AIProviderKind> candidates{preferred};
    for (AIProviderKind kind : AIProviderKinds::allCases()) {
        if (kind != preferred)
            candidates.append(kind);
    }
    for (AIProviderKind kind : candidates) {
        if (supports(kind, capability) && isConfigured(kind))
            return kind;
    }
    // The error names the preferred provider, although every kind was tried.
    throw AIProviderError::unsupported(capability, preferred);
}

std::unique_ptr<AIProvider> AIService::provider(AICapability capability) const
{
    return makeProvider(providerKind(capability));
}

AITextRequest AIService::draftRequest(const QString &brief, const Project &project,
                                      const QList<SocialPlatform> &platforms)
{
    AITextRequest request;
    request.system = u"Tu es le responsable des réseaux sociaux de la marque décrite ci-dessous. Tu écris des "
                     u"publications prêtes à publier, naturelles, sans jargon marketing creux, dans la langue « "_s
                     + preferredLanguageName() + u" »."_s + u"\n\n"_s + brandBrief(project) + u"\n\n"_s
                     + kPlatformRules;
    request.prompt = variantRequestPrompt(brief, platforms);
    request.jsonSchema = kDraftSchema;
    request.maxTokens = draftMaxTokens;
    return request;
}

QCoro::Task<PostDraft> AIService::generateDraft(const QString &brief, const Project &project,
                                                const QList<SocialPlatform> &platforms)
{
    BusyScope busy(this);
    // The project is read here, before any suspension; the task only carries values.
    return runDraft(std::move(busy), draftRequest(brief, project, platforms));
}

QCoro::Task<PostDraft> AIService::runDraft(BusyScope busy, AITextRequest request)
{
    // A parameter lives as long as the task object; a local goes when the body ends, before the caller resumes.
    const BusyScope running(std::move(busy));
    // Choosing or building the provider may throw (unsupported capability, missing key). The
    // exception leaves through the task, and the scope still clears the flag.
    const std::unique_ptr<AIProvider> chosen = provider(AICapability::text);
    const QString reply = co_await chosen->generateText(std::move(request));
    co_return decodeJSONReply<PostDraft>(reply);
}

QCoro::Task<AIGeneratedImage> AIService::generateImage(const QString &prompt, const Project &project)
{
    BusyScope busy(this);
    return runImage(std::move(busy), vesko::imagePrompt(prompt, project));
}

QCoro::Task<AIGeneratedImage> AIService::runImage(BusyScope busy, QString prompt)
{
    const BusyScope running(std::move(busy));
    const std::unique_ptr<AIProvider> chosen = provider(AICapability::image);
    // Every image is asked for at "1024x1024".
    AIGeneratedImage image = co_await chosen->generateImage(std::move(prompt), u"1024x1024"_s);
    co_return image;
}

QCoro::Task<AIConnectionTestResult> AIService::testConnection(AIProviderKind kind)
{
    // Builds exactly this kind and bypasses capability choice and isConfigured, so a missing key
    // throws before any request. No BusyScope is created, so a test leaves the generating flag
    // alone.
    const std::unique_ptr<AIProvider> tested = makeProvider(kind);
    // Read before the wait: the service may be gone when the answer comes.
    const QString model = kind == AIProviderKind::localModel ? u"le modèle local"_s : textModel(kind);
    AITextRequest request;
    request.system = u"Tu réponds en un seul mot."_s;
    request.prompt = u"Réponds simplement : OK"_s;
    request.maxTokens = connectionTestMaxTokens;
    QElapsedTimer clock;
    clock.start();
    const QString reply = co_await tested->generateText(std::move(request));
    // Seconds measured around the wait only: 1 500 000 000 ns gives 1.5.
    const double latency = double(clock.nsecsElapsed()) / 1e9;
    co_return AIConnectionTestResult{model, latency, reply.trimmed()};
}

QCoro::Task<VideoStoryboard> AIService::generateStoryboard(const QString &brief, const Project &project, int sceneCount,
                                                           int screenshotCount)
{
    BusyScope busy(this);
    const QStringList &angles = StoryboardPrompt::creativeAngles();
    // bounded(n) returns a value in [0, n), so each angle in the list has the same chance.
    const QString angle = angles.at(qsizetype(QRandomGenerator::system()->bounded(quint32(angles.size()))));
    return runStoryboard(std::move(busy), StoryboardPrompt::request(brief, project, sceneCount, screenshotCount, angle),
                         sceneCount, screenshotCount);
}

QCoro::Task<VideoStoryboard> AIService::runStoryboard(BusyScope busy, AITextRequest request, int sceneCount,
                                                      int screenshotCount)
{
    const BusyScope running(std::move(busy));
    const std::unique_ptr<AIProvider> chosen = provider(AICapability::text);
    const QString reply = co_await chosen->generateText(std::move(request));
    // The decoded storyboard goes through normalized with the counts the caller asked for.
    co_return StoryboardPrompt::normalized(decodeJSONReply<VideoStoryboard>(reply), sceneCount, screenshotCount);
}

QCoro::Task<BrandSuggestion> AIService::suggestBrand(WebsiteSnapshot snapshot)
{
    BusyScope busy(this);
    return runSuggestion(std::move(busy), BrandSuggestionPrompt::request(snapshot, preferredLanguageName()));
}

QCoro::Task<BrandSuggestion> AIService::runSuggestion(BusyScope busy, AITextRequest request)
{
    const BusyScope running(std::move(busy));
    const std::unique_ptr<AIProvider> chosen = provider(AICapability::text);
    const QString reply = co_await chosen->generateText(std::move(request));
    co_return decodeJSONReply<BrandSuggestion>(reply);
}

QCoro::Task<VisualContent> AIService::writeVisualCopy(const QString &brief, const Project &project,
                                                      VisualTemplate visualTemplate)
{
    BusyScope busy(this);
    return runVisualCopy(std::move(busy),
                         VisualCopyPrompt::request(brief, project, visualTemplate, preferredLanguageName()));
}

QCoro::Task<VisualContent> AIService::runVisualCopy(BusyScope busy, AITextRequest request)
{
    const BusyScope running(std::move(busy));
    const std::unique_ptr<AIProvider> chosen = provider(AICapability::text);
    const QString reply = co_await chosen->generateText(std::move(request));
    co_return decodeJSONReply<VisualContent>(reply);
}

QCoro::Task<DesignSystemDraft> AIService::generateDesignSystemDraft(const Project &project, QString instructions)
{
    BusyScope busy(this);
    return runDesignSystemDraft(std::move(busy), DesignSystemPrompt::inputs(project), std::move(instructions));
}

QCoro::Task<DesignSystemDraft> AIService::runDesignSystemDraft(BusyScope busy, DesignSystemPrompt::Inputs inputs,
                                                               QString instructions)
{
    const BusyScope running(std::move(busy));
    const QPointer<AIService> self(this);
    // An 8000 px logo takes long to decode: off the main thread, on values only.
    const QList<AIImageInput> images = co_await QtConcurrent::run(&DesignSystemPrompt::attachments, inputs.rawImages);
    // If the service was destroyed during decoding, the task ends as a cancelled transport error
    // with no host, whose message names "le fournisseur".
    if (!self)
        throw AITransportError(AITransportError::Kind::cancelled, QString());
    AITextRequest request = DesignSystemPrompt::request(inputs, images, instructions, preferredLanguageName());
    const std::unique_ptr<AIProvider> chosen = self->provider(AICapability::text);
    const QString reply = co_await chosen->generateText(std::move(request));
    co_return decodeJSONReply<DesignSystemDraft>(reply);
}

} // namespace vesko
