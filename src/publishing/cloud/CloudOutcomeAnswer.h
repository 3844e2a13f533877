#pragma once
// Asking the backend to settle one of its jobs: POST "cloud-sync/outcome" with the post's cloud id, the platform and
// "published" or "retry". The user's answer to a job's question (its outcome is unknown) says so; a retry asked for
// "Publier maintenant" does not, and the backend then sends again only what a network refused for certain or a
// withdrawal took back.
#include "model/SocialPlatform.h"
#include "publishing/PublishingCollaborators.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vesko {

class SupabaseClient;

// The user's answer to the question of a job whose outcome is unknown. Nothing when the backend took the answer;
// otherwise the French reason. Never throws.
QCoro::Task<std::optional<QString>> answerCloudOutcome(SupabaseClient &client, QString cloudID, SocialPlatform platform,
                                                       UnknownOutcomeAnswer answer);

// What the backend did with a retry asked for "Publier maintenant".
struct CloudRetry {
    enum class Result {
        taken,          // the job waits to be sent at once
        outcomeUnknown, // the job may be online: it waits for the user's answer to its question
        refused,        // anything else (outcome known, post gone, no answer): `reason` says why, in French
    };
    Result result = Result::refused;
    QString reason;
};

// Never throws.
QCoro::Task<CloudRetry> retryRefusedCloudJob(SupabaseClient &client, QString cloudID, SocialPlatform platform);

} // namespace vesko
