#include "publishing/cloud/CloudOutcomeAnswer.h"

#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "publishing/SocialPublisher.h"
#include "publishing/cloud/CloudPublishingService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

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

// The backend's answer to an outcome request: nothing when it took it, else its refusal.
struct CloudOutcomeRefusal {
    QString code;
    QString text;
};

QCoro::Task<std::optional<CloudOutcomeRefusal>> sendCloudOutcome(SupabaseClient &client, QJsonObject body)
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
        co_return CloudOutcomeRefusal{QString(), unreachableText()};
    } catch (const std::exception &) {
        co_return CloudOutcomeRefusal{QString(), unreachableText()};
    }
}

QJsonObject cloudOutcomeBody(const QString &cloudID, SocialPlatform platform, const QString &outcome)
{
    return QJsonObject{{u"id"_s, cloudID}, {u"platform"_s, rawValue(platform)}, {u"outcome"_s, outcome}};
}

} // namespace

QCoro::Task<std::optional<QString>> answerCloudOutcome(SupabaseClient &client, QString cloudID, SocialPlatform platform,
                                                       UnknownOutcomeAnswer answer)
{
    const bool published = answer == UnknownOutcomeAnswer::alreadyPublished;
    QJsonObject body = cloudOutcomeBody(cloudID, platform, published ? u"published"_s : u"retry"_s);
    // The user's own "Publier à nouveau" on this job: the one answer that sends an unknown outcome again.
    if (!published)
        body.insert(u"unknownOutcome"_s, true);
    const std::optional<CloudOutcomeRefusal> refusal = co_await sendCloudOutcome(client, body);
    if (!refusal)
        co_return std::nullopt;
    co_return refusal->text;
}

QCoro::Task<CloudRetry> retryRefusedCloudJob(SupabaseClient &client, QString cloudID, SocialPlatform platform)
{
    const std::optional<CloudOutcomeRefusal> refusal = co_await sendCloudOutcome(
        client, cloudOutcomeBody(cloudID, platform, u"retry"_s));
    if (!refusal)
        co_return CloudRetry{CloudRetry::Result::taken, QString()};
    if (refusal->code == u"outcome_unknown")
        co_return CloudRetry{CloudRetry::Result::outcomeUnknown, refusal->text};
    co_return CloudRetry{CloudRetry::Result::refused, refusal->text};
}

QCoro::Task<std::optional<QString>> CloudPublishingService::settleOnBackend(ModelContext &context,
                                                                            PersistentIdentifier postID,
                                                                            SocialPlatform platform,
                                                                            UnknownOutcomeAnswer answer)
{
    const std::optional<Backend> backend = signedInBackend();
    const Post *post = context.model<Post>(postID);
    if (!post || !post->cloudID())
        co_return std::nullopt;
    if (!backend || isHeldByOtherUser(*post, backend->userID))
        co_return u"Cette publication est confiée au serveur VeskoDesk : connecte-toi au compte qui l'y a envoyée "
                  u"pour donner ta réponse."_s;
    const QString cloudID = *post->cloudID();
    if (answer == UnknownOutcomeAnswer::alreadyPublished)
        co_return co_await answerCloudOutcome(*backend->client, cloudID, platform, answer);
    // The backend publishes it again: a withdrawal on its way is answered first, and one asked meanwhile leaves
    // after this answer.
    QPointer<CloudPublishingService> self(this);
    co_await withdrawalsOfEnded(cloudID);
    if (!self)
        co_return std::nullopt;
    // Deleted meanwhile: nothing is sent again.
    if (!context.model<Post>(postID))
        co_return std::nullopt;
    try {
        const auto restoring = restoringOnBackend(cloudID, backend->userID);
        co_return co_await answerCloudOutcome(*backend->client, cloudID, platform, answer);
    } catch (const StoreError &error) {
        co_return SocialPublisher::notSavedMessage(error.message());
    }
}

} // namespace vesko
