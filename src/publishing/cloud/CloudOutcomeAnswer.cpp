#include "publishing/cloud/CloudOutcomeAnswer.h"

#include "backend/NetworkError.h"
#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudPublishingService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QString unreachableText()
{
    return u"Le serveur VeskoDesk n'a pas pu être joint : ta réponse n'a pas été prise en compte. Réessaie dans "
           u"un moment."_s;
}

QString refusedText()
{
    return u"Le serveur VeskoDesk a refusé ta réponse : rien n'a été changé sur cette publication."_s;
}

// The backend's answer to an outcome request: nothing when it took it, else its refusal, or that it may have taken it
// though its answer was lost.
struct CloudOutcomeRefusal {
    QString code;
    QString text;
    bool mayHaveBeenTaken = false;
};

QCoro::Task<std::optional<CloudOutcomeRefusal>> sendCloudOutcome(SupabaseClient &client, QJsonObject body,
                                                                 QString lostText = putBackUnknownText)
{
    SupabaseClient::FunctionCall call;
    call.function = u"cloud-sync"_s;
    call.action = u"outcome"_s;
    call.method = "POST";
    call.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    try {
        co_await client.functionRequest(std::move(call));
        co_return std::nullopt;
    } catch (const SupabaseError &error) {
        // The backend's own refusals are French sentences (the outcome is already known, the post is gone); one
        // that came without its sentence still says that nothing changed.
        if (error.kind() == SupabaseError::Kind::api && (error.status() == 404 || error.status() == 409)) {
            const QString text = error.message().trimmed();
            co_return CloudOutcomeRefusal{error.code().value_or(QString()), text.isEmpty() ? refusedText() : text};
        }
        if (mayHaveBeenCarriedOut(error))
            co_return CloudOutcomeRefusal{QString(), lostText, true};
        co_return CloudOutcomeRefusal{QString(), unreachableText()};
    } catch (const std::exception &failure) {
        if (mayHaveBeenCarriedOut(failure))
            co_return CloudOutcomeRefusal{QString(), lostText, true};
        co_return CloudOutcomeRefusal{QString(), unreachableText()};
    }
}

QJsonObject cloudOutcomeBody(const QString &cloudID, SocialPlatform platform, const QString &outcome)
{
    return QJsonObject{{u"id"_s, cloudID}, {u"platform"_s, rawValue(platform)}, {u"outcome"_s, outcome}};
}

} // namespace

bool mayHaveBeenCarriedOut(const std::exception &failure)
{
    if (const auto *network = dynamic_cast<const NetworkError *>(&failure))
        return network->mayHaveReachedService();
    if (const auto *backend = dynamic_cast<const SupabaseError *>(&failure)) {
        switch (backend->kind()) {
        case SupabaseError::Kind::api:
            // A refusal comes before anything is done; a failure of the backend itself (or of what stands in front
            // of it, but for "unavailable") may come after.
            return backend->status() >= 500 && backend->status() != 503;
        case SupabaseError::Kind::invalidResponse:
            // A 2xx came, unreadable.
            return true;
        default:
            return false;
        }
    }
    return true;
}

QCoro::Task<CloudOutcomeReply> answerCloudOutcome(SupabaseClient &client, QString cloudID, SocialPlatform platform,
                                                  UnknownOutcomeAnswer answer)
{
    const bool published = answer == UnknownOutcomeAnswer::alreadyPublished;
    QJsonObject body = cloudOutcomeBody(cloudID, platform, published ? u"published"_s : u"retry"_s);
    // The user's own "Publier à nouveau" on this job: the one answer that sends an unknown outcome again.
    if (!published)
        body.insert(u"unknownOutcome"_s, true);
    const std::optional<CloudOutcomeRefusal> refusal = co_await sendCloudOutcome(
        client, body, published ? publishedAnswerUnknownText : putBackUnknownText);
    if (!refusal)
        co_return CloudOutcomeReply{};
    co_return CloudOutcomeReply{
        BackendAnswer{refusal->mayHaveBeenTaken ? BackendAnswer::Result::unknown : BackendAnswer::Result::notTaken,
                      refusal->text},
        refusal->code == u"outcome_known" || refusal->code == u"job_started"};
}

QCoro::Task<CloudRetry> retryRefusedCloudJob(SupabaseClient &client, QString cloudID, SocialPlatform platform)
{
    const std::optional<CloudOutcomeRefusal> refusal = co_await sendCloudOutcome(
        client, cloudOutcomeBody(cloudID, platform, u"retry"_s));
    if (!refusal)
        co_return CloudRetry{CloudRetry::Result::taken, QString()};
    if (refusal->mayHaveBeenTaken)
        co_return CloudRetry{CloudRetry::Result::answerLost, refusal->text};
    if (refusal->code == u"outcome_unknown")
        co_return CloudRetry{CloudRetry::Result::outcomeUnknown, refusal->text};
    co_return CloudRetry{CloudRetry::Result::refused, refusal->text};
}

QCoro::Task<BackendAnswer> CloudPublishingService::settleOnBackend(ModelContext &context, PersistentIdentifier postID,
                                                                   SocialPlatform platform, UnknownOutcomeAnswer answer)
{
    const std::optional<Backend> backend = signedInBackend();
    const Post *post = context.model<Post>(postID);
    if (!post || !post->cloudID())
        co_return BackendAnswer{};
    if (!backend || isHeldByOtherUser(*post, backend->userID))
        co_return BackendAnswer{
            BackendAnswer::Result::notTaken,
            u"Cette publication est confiée au serveur VeskoDesk : connecte-toi au compte qui l'y a envoyée pour "
            u"donner ta réponse."_s};
    const QString cloudID = *post->cloudID();
    const QString userID = backend->userID;
    SupabaseClient *client = backend->client;
    QPointer<CloudPublishingService> self(this);
    // Refused because the backend settled the job itself: what it did is a fact about the job, true whatever the
    // user decided since, and its states settle the question here.
    auto settledThere = std::make_shared<bool>(false);
    BackendAnswer sent;
    if (answer == UnknownOutcomeAnswer::alreadyPublished) {
        const CloudOutcomeReply reply = co_await answerCloudOutcome(*client, cloudID, platform, answer);
        sent = reply.answer;
        *settledThere = reply.settledThere;
        // Recorded published: a put-back of it whose answer was lost has nothing left to settle.
        if (self && sent.result == BackendAnswer::Result::taken)
            m_copies.forgetPutBack(cloudID, platform);
    } else {
        // The backend publishes it again, unless the user takes the post back before the answer leaves.
        noteFate(context, cloudID);
        const CloudCopies::Stamp clickedAt = m_copies.now();
        const auto send = [client, cloudID, platform, settledThere]() -> QCoro::Task<BackendAnswer> {
            const CloudOutcomeReply reply = co_await answerCloudOutcome(*client, cloudID, platform,
                                                                        UnknownOutcomeAnswer::publishAgain);
            *settledThere = reply.settledThere;
            co_return reply.answer;
        };
        try {
            sent = co_await putBack(context, cloudID, platform, userID, clickedAt, send);
        } catch (const StoreError &error) {
            co_return BackendAnswer{BackendAnswer::Result::notTaken, SocialPublisher::notSavedMessage(error.message())};
        }
    }
    if (self && *settledThere)
        co_await learnStates(context, *client, userID);
    co_return sent;
}

QCoro::Task<> CloudPublishingService::learnStates(ModelContext &context, SupabaseClient &client, QString userID)
{
    try {
        co_await pullStates(context, client, userID);
    } catch (const std::exception &) {
        // The next pass pulls them.
    }
}

void CloudPublishingService::learnStatesBeside(ModelContext &context, const QString &cloudID)
{
    const QList<Post *> carrying = context.fetchMatching<Post>(Post::CloudID, cloudID);
    const bool asks = std::any_of(carrying.cbegin(), carrying.cend(),
                                  [](const Post *post) { return !SocialPublisher::awaitingUserHint(*post).isEmpty(); });
    const std::optional<Backend> backend = signedInBackend();
    if (!asks || !backend)
        return;
    QCoro::connect(learnStates(context, *backend->client, backend->userID), this, [] {});
}

} // namespace vesko
