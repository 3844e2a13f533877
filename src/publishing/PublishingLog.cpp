/*
 * Defines the publishing log category, named "vesko.publishing", that the header declares.
 */
#include "publishing/PublishingLog.h"

namespace vesko {
Q_LOGGING_CATEGORY(lcPublishing, "vesko.publishing")
}
