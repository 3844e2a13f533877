#pragma once
// Whether a cloud job ended with a failure the network gave for certain, and who may send a job again. A job whose
// creation request was attempted and whose outcome is not a definite refusal may already be online: it goes back to
// pending only through the user's own answer to its question ("Publier à nouveau"), never through a push, a
// "Publier maintenant" or any other path. Every change of a job back to pending asks mayBeSentAgain() first.
#include "publishing/platforms/PublicationText.h"

#include <QString>

namespace vesko {

inline bool isDefiniteRefusal(const QString &state, const QString &error)
{
    // A job whose lease lapsed mid-flight may have reached the network: its outcome is unknown.
    return state == QLatin1String("failed") && error != publication::unknownOutcomeText();
}

// Whether the job's outcome is unknown: it failed without a definite refusal.
inline bool isUnknownOutcome(const QString &state, const QString &error)
{
    return state == QLatin1String("failed") && !isDefiniteRefusal(state, error);
}

// Who asks for a job to be sent.
enum class CloudJobRequest {
    push,       // a push naming the platform enabled: a new job, or one refused and rescheduled
    publishNow, // "Publier maintenant" on a post the server keeps: what was refused or taken back, at once
    userAnswer, // the user's "Publier à nouveau" on the job's own question
};

// Whether a job in `state` (empty: no job yet), failed with `error`, may be made pending at `request`. One being
// sent or published never is; one whose outcome is unknown only at the user's answer; one never sent, taken back
// or refused for certain always may (a push sends a refused one again only with a new date or text: that is the
// push's own condition).
inline bool mayBeSentAgain(const QString &state, const QString &error, CloudJobRequest request)
{
    if (state.isEmpty() || state == QLatin1String("pending") || state == QLatin1String("skipped"))
        return true;
    if (isDefiniteRefusal(state, error))
        return true;
    return isUnknownOutcome(state, error) && request == CloudJobRequest::userAnswer;
}

} // namespace vesko
