#include "publishing/cloud/CloudOutcomeAnswer.h"

#include "backend/SupabaseClient.h"
#include "backend/SupabaseError.h"
#include "model/store/ModelContext.h"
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

} // namespace

QCoro::Task<std::optional<QString>> answerCloudOutcome(SupabaseClient &client, QString cloudID, SocialPlatform platform,
                                                       UnknownOutcomeAnswer answer)
{
    SupabaseClient::FunctionCall call;
    call.function = u"cloud-sync"_s;
    call.action = u"outcome"_s;
    call.method = "POST";
    call.body = QJsonDocument(
                    QJsonObject{
                        {u"id"_s, cloudID},
                        {u"platform"_s, rawValue(platform)},
                        {u"outcome"_s, answer == UnknownOutcomeAnswer::alreadyPublished ? u"published"_s : u"retry"_s},
                    })
                    .toJson(QJsonDocument::Compact);
    try {
        co_await client.functionRequest(std::move(call));
        co_return std::nullopt;
    } catch (const SupabaseError &error) {
        // The backend's own refusals are French sentences (the outcome is already known, the post is gone).
        if (error.kind() == SupabaseError::Kind::api && (error.status() == 404 || error.status() == 409))
            co_return error.message();
        co_return unreachableText();
    } catch (const std::exception &) {
        co_return unreachableText();
    }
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
    co_return co_await answerCloudOutcome(*backend->client, *post->cloudID(), platform, answer);
}

} // namespace vesko
