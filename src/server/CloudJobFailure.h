#pragma once
// Whether a cloud job ended with a failure the network gave for certain. Only such a job may be sent again (when
// the user reschedules its post): one whose outcome is unknown may already be online.
#include "publishing/platforms/PublicationText.h"

#include <QString>

namespace vesko {

inline bool isDefiniteRefusal(const QString &state, const QString &error)
{
    // A job whose lease lapsed mid-flight may have reached the network: its outcome is unknown.
    return state == QLatin1String("failed") && error != publication::unknownOutcomeText();
}

} // namespace vesko
