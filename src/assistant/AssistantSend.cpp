// The planning request: one sentence of the user to draft posts, with the step timeline paced meanwhile.
#include "ai/AIProviderError.h"
#include "ai/AIService.h"
#include "ai/ReplyDecoding.h"
#include "assistant/AssistantStore.h"
#include "model/Post.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Maps each project to its persistent model ID, keeping order and count, so the list can be held
// across waits instead of the pointers.
QList<PersistentIdentifier> identifiers(const QList<Project *> &projects)
{
    QList<PersistentIdentifier> out;
    out.reserve(projects.size());
    for (const Project *p : projects)
        out << p->persistentModelID();
    return out;
}

// The projects still alive in the context, in order; those deleted meanwhile are dropped.
QList<Project *> refetch(const QList<PersistentIdentifier> &ids, ModelContext *context)
{
    QList<Project *> out;
    if (!context)
        return out;
    for (const PersistentIdentifier &id : ids) {
        if (Project *p = context->model<Project>(id))
            out << p;
    }
    return out;
}

// Rethrows the captured exception to pick its text. An Error gives its own message, any
// std::exception gives its what() read as UTF-8, and anything else falls through to the fixed
// fallback text.
QString describeFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return u"Erreur inconnue."_s;
}

} // namespace

QList<Post *> AssistantStore::plannedAround(ModelContext *context) const
{
    if (!context)
        return {};
    const QSet<PersistentIdentifier> conversation = conversationPostIDs();
    try {
        return context->fetch<Post>([&](const Post &post) { return !isOrphanProposal(post, conversation); });
    } catch (...) {
        return {};
    }
}

QCoro::Task<> AssistantStore::paceSteps(std::shared_ptr<bool> cancelled)
{
    QPointer<AssistantStore> self(this);
    const AssistantEnvironment::Sleeper sleep = m_env.sleep;
    // With stepDelay at 1400 ms, the timeline ticks to dates after about 1.4 s, to writing after
    // 2.8 s and to checking after 4.2 s, unless the request ends first.
    for (const AssistantStep step : {AssistantStep::dates, AssistantStep::writing, AssistantStep::checking}) {
        try {
            co_await sleep(stepDelay);
        } catch (...) {
            // A wait cut short is no error; the checks below decide.
        }
        // The flag is set by failRequest and by send's success path. Checking it after each wake
        // keeps the pacer from moving a timeline that has already finished.
        if (*cancelled || !self)
            co_return;
        // Moves only forward by raw value, and never from no step. Once send has set checking, a
        // late dates or writing tick leaves it alone, and after finish it sets nothing.
        if (self->m_currentStep && rawValue(*self->m_currentStep) < rawValue(step))
            self->setCurrentStep(step);
    }
}

void AssistantStore::failRequest(const QString &message, const std::shared_ptr<bool> &pacing)
{
    AssistantMessage reply;
    reply.role = AssistantMessage::Role::assistant;
    reply.text = message;
    reply.isError = true;
    reply.date = m_env.now();
    appendMessage(std::move(reply));
    *pacing = true;
    finish();
}

QCoro::Task<> AssistantStore::send(QString text, QList<Project *> selectedProjects, QList<Project *> projects,
                                   QSet<QString> ignoredEntityKeys, ModelContext *context, AIService *ai,
                                   std::optional<AIProviderKind> kind)
{
    const QString trimmed = text.trimmed();
    // Blank text still goes through when projects are selected. The m_isWorking guard then drops a
    // second request while one runs, without adding any message.
    if (trimmed.isEmpty() && selectedProjects.isEmpty())
        co_return;
    if (m_isWorking)
        co_return;

    const CalendarContext calendar = m_env.calendar();
    const QDateTime now = m_env.now();
    QList<PromptProjectRef> refs;
    for (const Project *p : projects)
        refs << PromptProjectRef{p->cloudID(), p->name()};
    QList<PromptEntity> kept;
    for (const PromptEntity &entity : PromptEntityExtractor::extract(trimmed, refs, now, calendar)) {
        if (!ignoredEntityKeys.contains(entity.key()))
            kept << entity;
    }
    PromptEntityExtractor::Constraints constraints = PromptEntityExtractor::constraints(kept, refs);

    // Projects named by the constraints join the selected ones, each added once and matched by
    // cloud ID. Every target missing from the constraints is then written back into them. Example:
    // selecting A with a sentence that names B gives targets A, B and constraint IDs B, A.
    QList<Project *> targets = selectedProjects;
    for (const QString &cloudID : constraints.projectIDs) {
        for (Project *p : projects) {
            if (p->cloudID() == cloudID) {
                if (!targets.contains(p))
                    targets << p;
                break;
            }
        }
    }
    for (const Project *p : targets) {
        if (!constraints.projectIDs.contains(p->cloudID())) {
            constraints.projectIDs << p->cloudID();
            constraints.projectNames << p->name();
        }
    }

    AssistantMessage question;
    question.role = AssistantMessage::Role::user;
    question.text = trimmed;
    question.projectIDs = identifiers(targets);
    question.constraints = constraints;
    question.ignoredEntityKeys = ignoredEntityKeys;
    question.date = now;
    appendMessage(std::move(question));

    setWorking(true);
    setCurrentStep(AssistantStep::reading);
    const auto pacing = std::make_shared<bool>(false);
    // Not awaited: the pacer runs beside the request, and the shared flag is the only thing that
    // stops it.
    paceSteps(pacing);

    // Only identifiers cross the waits below; the objects are fetched again after each one.
    const QList<PersistentIdentifier> targetIDs = identifiers(targets);
    const QList<PersistentIdentifier> projectIDs = identifiers(projects);
    const QPointer<ModelContext> store(context);
    const QPointer<AIService> service(ai);
    const QPointer<AssistantStore> self(this);

    AITextRequest request;
    request.system = systemPrompt(projects, plannedAround(context));
    request.prompt = conversationPrompt(projects);
    request.jsonSchema = planSchema();
    request.maxTokens = planMaxTokens;

    AssistantPlan plan;
    std::exception_ptr failure;
    if (!service) {
        failRequest(u"Le service IA n'est pas disponible."_s, pacing);
        co_return;
    }
    try {
        // The provider stays alive in this scope for the whole wait on its reply. A decoding error
        // is caught the same way as a provider error.
        const std::unique_ptr<AIProvider> provider = service->makeProvider(kind);
        const QString reply = co_await provider->generateText(std::move(request));
        plan = decodeJSONReply<AssistantPlan>(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception is only kept inside the catch and handled after this check, so a store
    // destroyed during the wait is never touched.
    if (!self)
        co_return;
    if (failure) {
        failRequest(describeFailure(failure), pacing);
        co_return;
    }

    // Sets checking directly in case the pacer has not reached it yet, then waits checkingDelay,
    // 450 ms, before applying the plan.
    setCurrentStep(AssistantStep::checking);
    try {
        co_await m_env.sleep(checkingDelay);
    } catch (...) {
        // A cut-short wait changes nothing.
    }
    if (!self)
        co_return;
    if (!store) {
        failRequest(u"Le calendrier n'est plus disponible : aucune publication n'a été créée."_s, pacing);
        co_return;
    }

    // Projects deleted during the waits drop out here, so the plan is applied only to projects
    // still in the context.
    const QList<Project *> liveTargets = refetch(targetIDs, store);
    const QList<Project *> liveProjects = refetch(projectIDs, store);
    const PlanApplication::Result applied = applyPlan(plan.posts, liveTargets, liveProjects, plannedAround(store),
                                                      constraints, *store);
    try {
        store->save();
    } catch (...) {
        // The context's automatic saving persists the posts later.
    }
    // Recorded only when at least one post was created and a sink is set. For example, four posts
    // send the count "4".
    if (!applied.posts.isEmpty() && m_usageEvents) {
        m_usageEvents(u"draft_created"_s,
                      {{u"source"_s, u"assistant"_s}, {u"count"_s, QString::number(applied.posts.size())}});
    }

    AssistantMessage answer;
    answer.role = AssistantMessage::Role::assistant;
    answer.text = plan.message;
    // At most the first three follow-up questions are kept; fewer are kept as they are.
    answer.questions = plan.questions.mid(0, 3);
    for (const Post *post : applied.posts)
        answer.postIDs << post->persistentModelID();
    answer.adjustments = applied.notes;
    answer.date = m_env.now();
    appendMessage(std::move(answer));
    *pacing = true;
    finish();
}

} // namespace vesko
