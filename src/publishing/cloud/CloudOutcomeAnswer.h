#pragma once
// Asking the backend to settle one of its jobs: POST "cloud-sync/outcome" with the post's cloud id, the platform and
// "published" or "retry". The user's answer to a job's question (its outcome is unknown) says so; a retry asked for
// "Publier maintenant" does not, and the backend then sends again only what a network refused for certain or a
// withdrawal took back.
#include "model/SocialPlatform.h"
#include "publishing/PublishingCollaborators.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace vesko {

class SupabaseClient;

// What the user reads when the answer to « Publier à nouveau » was lost: the backend may have taken it.
inline const QString putBackUnknownText = QStringLiteral(
    "Le serveur VeskoDesk n'a pas répondu : ta réponse a peut-être été prise en compte, et ce post peut être publié de "
    "nouveau dès maintenant. La prochaine synchronisation le dira.");

// What the user reads when the answer to « Déjà publié » was lost: nothing is sent again either way.
inline const QString publishedAnswerUnknownText = QStringLiteral(
    "Le serveur VeskoDesk n'a pas répondu : il a peut-être noté ce post comme déjà publié. Rien ne sera envoyé de "
    "nouveau ; la prochaine synchronisation dira si ta réponse a été prise en compte.");

// Whether a request that failed so may still have been carried out by the backend: its answer was lost, cut or late,
// or the backend failed while handling it. False when it never left, or the backend refused it before acting.
bool mayHaveBeenCarriedOut(const std::exception &failure);

// The backend's reply to the user's answer for a job whose outcome is unknown.
struct CloudOutcomeReply {
    // Taken, not taken (the French reason), or unknown (its answer was lost: putBackUnknownText, or
    // publishedAnswerUnknownText for « Déjà publié »).
    BackendAnswer answer;
    // Refused because the backend knows the job's outcome already or is sending it: the question is no longer open
    // there, and its states tell what became of the job.
    bool settledThere = false;
};

// Never throws.
QCoro::Task<CloudOutcomeReply> answerCloudOutcome(SupabaseClient &client, QString cloudID, SocialPlatform platform,
                                                  UnknownOutcomeAnswer answer);

// What the backend did with a retry asked for "Publier maintenant".
struct CloudRetry {
    enum class Result {
        taken,          // the job waits to be sent at once
        outcomeUnknown, // the job may be online: it waits for the user's answer to its question
        answerLost,     // the backend may have taken it: its answer was lost
        refused,        // anything else (outcome known, post gone, never sent): `reason` says why, in French
    };
    Result result = Result::refused;
    QString reason;
};

// Never throws.
QCoro::Task<CloudRetry> retryRefusedCloudJob(SupabaseClient &client, QString cloudID, SocialPlatform platform);

} // namespace vesko
