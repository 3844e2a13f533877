#pragma once
// The planning assistant's one long-lived store: the conversation, the working state of the thinking timeline,
// the answered questions, the day's news digests and the idea cards. A view binds to its properties and change
// signals and calls its operations; assigning a value equal to the current one notifies nobody.
//
// Created once by the application, main thread only. Its asynchronous operations (send, refreshNews, loadIdeas)
// never throw towards their caller: every planning outcome ends as one assistant message, news and ideas failures
// leave what was there. They keep model objects only as identifiers across each wait and fetch them again after
// it, so a reset or a deletion meanwhile is never written to. Only the provider choice is persisted here; news
// digests have their own settings cache. The conversation lives in memory.
#include "ai/AIProviderKind.h"
#include "assistant/AssistantEnvironment.h"
#include "assistant/AssistantIdea.h"
#include "assistant/AssistantMessage.h"
#include "assistant/AssistantPlan.h"
#include "assistant/PlanApplication.h"
#include "assistant/PromptEntityExtractor.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vesko {

class AIService;
class ModelContext;
class Post;
class Project;
class Settings;

class AssistantStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<vesko::AIProviderKind> selectedKind READ selectedKind WRITE setSelectedKind NOTIFY
                   selectedKindChanged)
    Q_PROPERTY(QList<vesko::AssistantMessage> messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(std::optional<vesko::AssistantStep> currentStep READ currentStep NOTIFY currentStepChanged)
    Q_PROPERTY(
        QSet<QUuid> answeredQuestionMessages READ answeredQuestionMessages NOTIFY answeredQuestionMessagesChanged)
    Q_PROPERTY(NewsDigestMap newsDigests READ newsDigests NOTIFY newsDigestsChanged)
    Q_PROPERTY(QSet<QString> researchingProjects READ researchingProjects NOTIFY researchingProjectsChanged)
    Q_PROPERTY(QList<vesko::AssistantIdea> ideas READ ideas NOTIFY ideasChanged)
    Q_PROPERTY(bool isLoadingIdeas READ isLoadingIdeas NOTIFY isLoadingIdeasChanged)
    Q_PROPERTY(QString ideasKey READ ideasKey NOTIFY ideasKeyChanged)

public:
    using NewsDigestMap = QMap<QString, QString>;
    using UsageEventSink = std::function<void(const QString &event, const QMap<QString, QString> &properties)>;

    static const QString providerKey;    // "vesko.assistant.provider"
    static const QString maxPostsKey;    // "vesko.assistant.maxPosts"
    static const QString newsEnabledKey; // "vesko.news.enabled"
    static const QString newsKeyPrefix;  // "vesko.news."
    static constexpr int planMaxTokens = 16000;
    static constexpr int ideasMaxTokens = 2000;
    static constexpr std::chrono::milliseconds stepDelay{1400};
    static constexpr std::chrono::milliseconds checkingDelay{450};

    // `settings` must outlive the store. Reads the provider choice.
    explicit AssistantStore(Settings &settings, AssistantEnvironment environment = AssistantEnvironment::system(),
                            QObject *parent = nullptr);
    ~AssistantStore() override;

    // Where "draft_created" goes (the application's usage events); nothing is recorded without one.
    void setUsageEventSink(UsageEventSink sink) { m_usageEvents = std::move(sink); }

    std::optional<AIProviderKind> selectedKind() const { return m_selectedKind; }
    // Also writes the choice to the settings, confirmed, on every assignment. When the file refuses it, the choice
    // stays the one it holds (selectedKindChanged() is emitted all the same, so that pickers show it again) and
    // choiceError() gives the French reason until a choice is kept.
    void setSelectedKind(std::optional<AIProviderKind> kind);
    const QString &choiceError() const { return m_choiceError; }
    const QList<AssistantMessage> &messages() const { return m_messages; }
    bool isWorking() const { return m_isWorking; }
    std::optional<AssistantStep> currentStep() const { return m_currentStep; }
    const QSet<QUuid> &answeredQuestionMessages() const { return m_answered; }
    const NewsDigestMap &newsDigests() const { return m_newsDigests; }
    const QSet<QString> &researchingProjects() const { return m_researching; }
    const QList<AssistantIdea> &ideas() const { return m_ideas; }
    bool isLoadingIdeas() const { return m_isLoadingIdeas; }
    const QString &ideasKey() const { return m_ideasKey; }

    // Starts a new conversation. With a context, deletes the assistant's proposals that are still unpublished
    // drafts (not yet kept by scheduling or publishing); the context's automatic saving persists the deletions.
    void resetConversation(ModelContext *context = nullptr);
    // Deletes the unkept proposals that no message of the conversation shows (those of a conversation that ended
    // with the last run): run once the store is open, so that no post the user cannot see shapes a plan.
    void discardOrphanProposals(ModelContext &context);
    // A proposal still as the assistant made it: neither scheduled nor published, nor going out.
    static bool isUnkeptProposal(const Post &post);
    void markAnswered(const QUuid &messageID);
    // Ends the working state: not working, no step.
    void finish();

    // --- Planning request ---
    // One sentence to draft posts: extracts its constraints, records the user's turn, asks the provider (the AI
    // service's default when no kind) for a plan, applies it and records the assistant's turn or the error.
    // Ignored when the text is blank without selected projects, or while another request runs. `context` and
    // `ai` may go away meanwhile: the request then ends with an error message.
    QCoro::Task<> send(QString text, QList<Project *> selectedProjects, QList<Project *> projects,
                       QSet<QString> ignoredEntityKeys, ModelContext *context, AIService *ai,
                       std::optional<AIProviderKind> kind);

    // --- Planning prompt ---
    QString systemPrompt(const QList<Project *> &projects, const QList<Post *> &posts);
    QString projectContext(const Project &project, const QList<Post *> &posts, const CalendarContext &calendar,
                           const QDateTime &now) const;
    QString conversationPrompt(const QList<Project *> &projects) const;
    static QString planSchema();

    // --- Plan application ---
    PlanApplication::Result applyPlan(const QList<AssistantPlan::PlannedPost> &planned,
                                      const QList<Project *> &targetProjects, const QList<Project *> &projects,
                                      const QList<Post *> &existingPosts,
                                      const PromptEntityExtractor::Constraints &constraints,
                                      ModelContext &context) const;
    // The setting, 10 when missing or below 1.
    int maxPosts() const;

    // --- News digests ---
    bool isNewsEnabled() const;
    // "vesko.news." + projectNameKey(name) + "." + today's UTC date.
    QString newsCacheKey(const Project &project) const;
    // Today's digest of the project from memory, else from the settings cache (then kept in memory).
    std::optional<QString> newsDigest(const Project &project);
    // Researches today's digest of each project that has none, one after another, with Claude or Gemini. True
    // when at least one digest was stored.
    QCoro::Task<bool> refreshNews(QList<Project *> projects, AIService *ai);

    // --- Idea cards ---
    // Preset cards at once, then, with a kind, four cards written by the AI. Once per day and project set
    // unless forced.
    QCoro::Task<> loadIdeas(QList<Project *> projects, AIService *ai, std::optional<AIProviderKind> kind, bool force);
    QList<AssistantIdea> fallbackIdeas(const QList<Project *> &projects) const;
    static QString ideasSchema();
    // The day-and-projects key of a load.
    QString ideasKeyFor(const QList<Project *> &projects) const;

    const AssistantEnvironment &environment() const { return m_env; }

Q_SIGNALS:
    void selectedKindChanged();
    void choiceErrorChanged();
    void messagesChanged();
    void isWorkingChanged();
    void currentStepChanged();
    void answeredQuestionMessagesChanged();
    void newsDigestsChanged();
    void researchingProjectsChanged();
    void ideasChanged();
    void isLoadingIdeasChanged();
    void ideasKeyChanged();

private:
    void appendMessage(AssistantMessage message);
    void setWorking(bool on);
    void setCurrentStep(std::optional<AssistantStep> step);
    void setIdeas(QList<AssistantIdea> ideas);
    void setLoadingIdeas(bool on);
    void setIdeasKey(QString key);
    void setResearching(const QString &name, bool on);
    void storeDigest(const QString &name, const QString &cacheKey, const QString &digest);
    QString todayUtc() const;
    QSet<PersistentIdentifier> conversationPostIDs() const;
    static bool isOrphanProposal(const Post &post, const QSet<PersistentIdentifier> &conversation);
    // The posts a plan is made around: every post but the proposals no message shows.
    QList<Post *> plannedAround(ModelContext *context) const;
    QCoro::Task<> paceSteps(std::shared_ptr<bool> cancelled);
    void failRequest(const QString &message, const std::shared_ptr<bool> &pacing);

    Settings &m_settings;
    AssistantEnvironment m_env;
    UsageEventSink m_usageEvents;

    std::optional<AIProviderKind> m_selectedKind;
    QString m_choiceError;
    QList<AssistantMessage> m_messages;
    bool m_isWorking = false;
    std::optional<AssistantStep> m_currentStep;
    QSet<QUuid> m_answered;
    NewsDigestMap m_newsDigests;
    QHash<QString, QString> m_newsDigestDates; // project name -> UTC date of its entry in m_newsDigests
    QSet<QString> m_researching;
    QList<AssistantIdea> m_ideas;
    bool m_isLoadingIdeas = false;
    QString m_ideasKey;
};

} // namespace vesko
