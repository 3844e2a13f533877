#pragma once
// The application's one AI store: which provider the user prefers and can use, which model each uses, the provider
// chosen per capability, and the general AI tasks (post drafts, branded images, connection test).
//
// Settings and keys are read anew at each use, so a change in the settings window applies to the next task.
// Tasks take their inputs by value or read the project before their first suspension; they throw the errors of
// the provider, of the decoding and of the keyring unchanged. `isGenerating` is raised for the duration of each
// generation task and lowered on every exit, error and destruction included (BusyScope). A task keeps its provider
// and the values it needs, so it may outlive the service: it ends with its request (answer, time-out, or the network
// manager going, which ends it with a transport error). Main thread only.
#include "ai/AIProvider.h"
#include "ai/AIProviderKind.h"
#include "ai/BrandSuggestion.h"
#include "ai/DesignSystemPrompt.h"
#include "ai/LocalModelStatus.h"
#include "ai/PostDraft.h"
#include "ai/WebsiteSnapshot.h"
#include "model/SocialPlatform.h"
#include "model/video/VideoStoryboard.h"
#include "render/visual/VisualContent.h"
#include "render/visual/VisualTemplate.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <array>
#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class Project;
class SecretStore;
class Settings;

// The answer of a connection test.
struct AIConnectionTestResult {
    QString model;  // the kind's text model, or the on-device label
    double latency; // seconds from just before the request until the reply
    QString reply;  // trimmed
};

class AIService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
public:
    static const QString defaultProviderKey; // "vesko.ai.defaultProvider"
    static constexpr int draftMaxTokens = 8000;
    static constexpr int connectionTestMaxTokens = 256;

    // Raises isGenerating for its lifetime and lowers it when it goes, however the task that holds it ends.
    // Not a counter: of two overlapping tasks, the first to finish lowers the flag. Survives the service.
    class BusyScope {
    public:
        explicit BusyScope(AIService *service);
        BusyScope(BusyScope &&other) noexcept;
        BusyScope &operator=(BusyScope &&) = delete;
        BusyScope(const BusyScope &) = delete;
        ~BusyScope();

    private:
        QPointer<AIService> m_service;
    };

    // All three must outlive the service; every provider it makes sends through `network`.
    AIService(SecretStore &keychain, Settings &defaults, QNetworkAccessManager &network, QObject *parent = nullptr);
    ~AIService() override;

    bool isGenerating() const { return m_isGenerating; }

    AIProviderKind defaultProvider() const;
    // Whether the kind can be used now: a stored key (any value) or, for the local model, an available model in the
    // last status read (refreshLocalModelStatus); never waits on the network.
    bool isConfigured(AIProviderKind kind) const;
    // The user's override when it is a non-empty text (used as it is), else the built-in default.
    QString textModel(AIProviderKind kind) const;
    std::optional<QString> imageModel(AIProviderKind kind) const;

    // The provider of the kind (the default when none). Throws AIProviderError::missingAPIKey for a missing or
    // empty key and KeychainError unchanged. The local model needs no key: its provider is built from settings.
    std::unique_ptr<AIProvider> makeProvider(std::optional<AIProviderKind> kind = std::nullopt) const;
    // The first usable kind offering the capability: the default first, then claude, openai, gemini, the local model.
    // Throws AIProviderError::unsupported with the capability and the default kind when none is usable.
    AIProviderKind providerKind(AICapability capability) const;
    // makeProvider of providerKind(capability).
    std::unique_ptr<AIProvider> provider(AICapability capability) const;

    QCoro::Task<PostDraft> generateDraft(const QString &brief, const Project &project,
                                         const QList<SocialPlatform> &platforms);
    QCoro::Task<AIGeneratedImage> generateImage(const QString &prompt, const Project &project);
    // Does not touch isGenerating.
    QCoro::Task<AIConnectionTestResult> testConnection(AIProviderKind kind);
    // A motion-design storyboard of at most `sceneCount` scenes (never more than 8) under a creative angle drawn at
    // random, normalised for `screenshotCount` available screenshots (StoryboardPrompt::normalized).
    QCoro::Task<VideoStoryboard> generateStoryboard(const QString &brief, const Project &project, int sceneCount,
                                                    int screenshotCount);

    // The five texts of a still visual for the brief (as typed), in the project's voice and fitted to the template.
    // The project is read before the first suspension.
    QCoro::Task<VisualContent> writeVisualCopy(const QString &brief, const Project &project,
                                               VisualTemplate visualTemplate);

    // The brand profile and design-system proposal a model reads from a website snapshot (captures attached).
    QCoro::Task<BrandSuggestion> suggestBrand(WebsiteSnapshot snapshot);
    // The project's whole design system, proposed by a model from its brief, its kit's current values, its logo and
    // first four stored images (decoded and re-encoded off the main thread) and the user's instructions. The
    // project is read before the first suspension. Apply the result with BrandKit::applyDraft.
    QCoro::Task<DesignSystemDraft> generateDesignSystemDraft(const Project &project, QString instructions);

    // The manager every provider of this service sends through.
    QNetworkAccessManager *network() const { return &m_network; }
    // Where a kind's API lives; tests point it at a local server.
    void setBaseURL(AIProviderKind kind, const QUrl &url);

    // The local model server's base URL: the setting LocalModelProvider::baseURLKey when it holds a non-empty text,
    // else LocalModelProvider::defaultBaseURL(). Not checked here; the provider refuses non-loopback addresses.
    QUrl localModelBaseURL() const;
    // The local model's status as last read; unknown (so not configured) until the first refresh ends.
    const LocalModelStatus &localModelStatus() const { return m_localModelStatus; }
    // Reads the status afresh from the server named by the settings (at most two seconds), keeps it for
    // isConfigured and the provider choice, and returns it. Never throws. Call it at start-up and whenever the
    // settings screens show the status.
    QCoro::Task<LocalModelStatus> refreshLocalModelStatus();

    // The system text, prompt and schema of a post draft (exposed for the draft panel and tests).
    static AITextRequest draftRequest(const QString &brief, const Project &project,
                                      const QList<SocialPlatform> &platforms);

Q_SIGNALS:
    void isGeneratingChanged(bool isGenerating);
    // After a refresh that changed the local model's status or its text.
    void localModelStatusChanged();

private:
    void setGenerating(bool on);
    QCoro::Task<PostDraft> runDraft(BusyScope busy, AITextRequest request);
    QCoro::Task<AIGeneratedImage> runImage(BusyScope busy, QString prompt);
    QCoro::Task<VideoStoryboard> runStoryboard(BusyScope busy, AITextRequest request, int sceneCount,
                                               int screenshotCount);
    QCoro::Task<BrandSuggestion> runSuggestion(BusyScope busy, AITextRequest request);
    QCoro::Task<VisualContent> runVisualCopy(BusyScope busy, AITextRequest request);
    QCoro::Task<DesignSystemDraft> runDesignSystemDraft(BusyScope busy, DesignSystemPrompt::Inputs inputs,
                                                        QString instructions);
    bool hasStoredKey(AIProviderKind kind) const;
    std::optional<QString> claudeWorkspaceID() const;

    SecretStore &m_keychain;
    Settings &m_defaults;
    QNetworkAccessManager &m_network;
    std::array<QUrl, 4> m_baseURLs;
    LocalModelStatus m_localModelStatus;
    bool m_isGenerating = false;
};

} // namespace vesko
