/*
 * Holds the store's settings keys and its operations that are not coroutines. The constructor
 * fills each missing environment function from the system one and restores a stored provider
 * choice, and setSelectedKind writes the choice through the settings and reports refusals. The
 * proposal rules decide which posts discardOrphanProposals and resetConversation delete, and which
 * posts a plan is made around: a post is unkept first, then orphan when no message shows it. The
 * private setters emit their signal only on a real change. applyPlan hands the plan to a
 * PlanApplication built with the current post limit and calendar.
 */
#include "assistant/AssistantStore.h"

#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Settings.h"
#include "model/store/ModelContext.h"

using namespace Qt::StringLiterals;

namespace vesko {

const QString AssistantStore::providerKey = u"vesko.assistant.provider"_s;
const QString AssistantStore::maxPostsKey = u"vesko.assistant.maxPosts"_s;
const QString AssistantStore::newsEnabledKey = u"vesko.news.enabled"_s;
const QString AssistantStore::newsKeyPrefix = u"vesko.news."_s;

AssistantStore::AssistantStore(Settings &settings, AssistantEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_env(std::move(environment))
{
    // Each empty function is replaced on its own, so an environment may set only some of them and
    // keep the system ones for the rest.
    const AssistantEnvironment fallback = AssistantEnvironment::system();
    if (!m_env.now)
        m_env.now = fallback.now;
    if (!m_env.calendar)
        m_env.calendar = fallback.calendar;
    if (!m_env.languageName)
        m_env.languageName = fallback.languageName;
    if (!m_env.sleep)
        m_env.sleep = fallback.sleep;
    if (!m_env.random)
        m_env.random = fallback.random;
    const QVariant stored = m_settings.value(providerKey);
    // A stored value of any other type is ignored, and the choice stays unset.
    if (stored.typeId() == QMetaType::QString)
        m_selectedKind = AIProviderKinds::fromRaw(stored.toString());
}

AssistantStore::~AssistantStore() = default;

void AssistantStore::setSelectedKind(std::optional<AIProviderKind> kind)
{
    // An unset kind asks the settings to clear the choice. A returned string means the settings
    // refused the write and gives the reason.
    const std::optional<QString> refused = m_settings.keepChoice(
        providerKey, kind ? std::optional<QVariant>(rawValue(*kind)) : std::nullopt);
    // An accepted choice clears the error to empty, and the signal fires only when the text
    // actually changes.
    const QString error = refused.value_or(QString());
    if (error != m_choiceError) {
        m_choiceError = error;
        Q_EMIT choiceErrorChanged();
    }
    if (refused) {
        // Not kept: the next start would bring the stored choice back without a word, so it stays now.
        Q_EMIT selectedKindChanged();
        return;
    }
    const bool changed = kind != m_selectedKind;
    m_selectedKind = kind;
    if (changed)
        Q_EMIT selectedKindChanged();
}

bool AssistantStore::isUnkeptProposal(const Post &post)
{
    // A proposal the user scheduled or published is no longer one; a draft whose variant is out or going out is
    // kept too, whatever its flag says.
    if (!post.isProposal() || post.status() != PostStatus::draft)
        return false;
    const QList<PostVariant *> variants = post.variants();
    // A proposal with no variants counts as unkept, since none_of over an empty list is true.
    return std::none_of(variants.begin(), variants.end(), [](const PostVariant *v) {
        return v->publishState() == PublishState::published || v->publishState() == PublishState::publishing;
    });
}

QSet<PersistentIdentifier> AssistantStore::conversationPostIDs() const
{
    QSet<PersistentIdentifier> ids;
    // Union over every message, so an ID shown by several messages appears once.
    for (const AssistantMessage &message : m_messages)
        for (const PersistentIdentifier &id : message.postIDs)
            ids.insert(id);
    return ids;
}

bool AssistantStore::isOrphanProposal(const Post &post, const QSet<PersistentIdentifier> &conversation)
{
    return isUnkeptProposal(post) && !conversation.contains(post.persistentModelID());
}

void AssistantStore::discardOrphanProposals(ModelContext &context)
{
    const QSet<PersistentIdentifier> conversation = conversationPostIDs();
    try {
        const QList<Post *> orphans = context.fetch<Post>(
            [&](const Post &post) { return isOrphanProposal(post, conversation); });
        for (Post *post : orphans)
            context.deleteObject(post);
    } catch (...) {
        // A failed fetch deletes nothing; the posts it missed are left out of the next plan all the same.
    }
}

void AssistantStore::resetConversation(ModelContext *context)
{
    if (context) {
        try {
            // Every unkept proposal is deleted, not only the orphans, since the messages that show
            // them are cleared below.
            const QList<Post *> proposals = context->fetch<Post>(&AssistantStore::isUnkeptProposal);
            for (Post *post : proposals)
                context->deleteObject(post);
        } catch (...) {
            // A failed fetch deletes nothing; the conversation is still cleared.
        }
    }
    // Signals fire only when there was something to clear.
    if (!m_messages.isEmpty()) {
        m_messages.clear();
        Q_EMIT messagesChanged();
    }
    if (!m_answered.isEmpty()) {
        m_answered.clear();
        Q_EMIT answeredQuestionMessagesChanged();
    }
}

void AssistantStore::markAnswered(const QUuid &messageID)
{
    // Marking the same message twice neither changes the set nor emits.
    if (m_answered.contains(messageID))
        return;
    m_answered.insert(messageID);
    Q_EMIT answeredQuestionMessagesChanged();
}

void AssistantStore::finish()
{
    setWorking(false);
    setCurrentStep(std::nullopt);
}

void AssistantStore::appendMessage(AssistantMessage message)
{
    m_messages.append(std::move(message));
    Q_EMIT messagesChanged();
}

void AssistantStore::setWorking(bool on)
{
    if (m_isWorking == on)
        return;
    m_isWorking = on;
    Q_EMIT isWorkingChanged();
}

void AssistantStore::setCurrentStep(std::optional<AssistantStep> step)
{
    if (m_currentStep == step)
        return;
    m_currentStep = step;
    Q_EMIT currentStepChanged();
}

void AssistantStore::setIdeas(QList<AssistantIdea> ideas)
{
    if (m_ideas == ideas)
        return;
    m_ideas = std::move(ideas);
    Q_EMIT ideasChanged();
}

void AssistantStore::setLoadingIdeas(bool on)
{
    if (m_isLoadingIdeas == on)
        return;
    m_isLoadingIdeas = on;
    Q_EMIT isLoadingIdeasChanged();
}

void AssistantStore::setIdeasKey(QString key)
{
    if (m_ideasKey == key)
        return;
    m_ideasKey = std::move(key);
    Q_EMIT ideasKeyChanged();
}

void AssistantStore::setResearching(const QString &name, bool on)
{
    // Nothing to do when the name is already in the wanted state: present when on, absent when
    // off.
    if (m_researching.contains(name) == on)
        return;
    if (on)
        m_researching.insert(name);
    else
        m_researching.remove(name);
    Q_EMIT researchingProjectsChanged();
}

int AssistantStore::maxPosts() const
{
    bool ok = false;
    const qint64 stored = m_settings.value(maxPostsKey).toLongLong(&ok);
    // An unreadable value, one below 1 or one above the int range gives 10. For example "0" and
    // "abc" give 10, while "25" gives 25.
    return ok && stored >= 1 && stored <= std::numeric_limits<int>::max() ? int(stored) : 10;
}

PlanApplication::Result AssistantStore::applyPlan(const QList<AssistantPlan::PlannedPost> &planned,
                                                  const QList<Project *> &targetProjects,
                                                  const QList<Project *> &projects, const QList<Post *> &existingPosts,
                                                  const PromptEntityExtractor::Constraints &constraints,
                                                  ModelContext &context) const
{
    // The post limit and the calendar are read at each call, so a changed setting applies to the
    // next plan.
    const PlanApplication application(maxPosts(), m_env.now, m_env.calendar());
    return application.apply(planned, targetProjects, projects, existingPosts, constraints, context);
}

} // namespace vesko
