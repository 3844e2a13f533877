#pragma once
// Giving the backend the user's answer for one of its jobs whose outcome is unknown: POST "cloud-sync/outcome" with
// the post's cloud id, the platform and "published" or "retry".
#include "model/SocialPlatform.h"
#include "publishing/PublishingCollaborators.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vesko {

class SupabaseClient;

// Nothing when the backend took the answer; otherwise the French reason. Never throws.
QCoro::Task<std::optional<QString>> answerCloudOutcome(SupabaseClient &client, QString cloudID, SocialPlatform platform,
                                                       UnknownOutcomeAnswer answer);

} // namespace vesko
