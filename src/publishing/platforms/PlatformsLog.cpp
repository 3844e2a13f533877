/*
 * Defines the "vesko.platforms" logging category, which shows only warnings and above by default.
 */
#include "publishing/platforms/PlatformsLog.h"

namespace vesko {
Q_LOGGING_CATEGORY(lcPlatforms, "vesko.platforms", QtWarningMsg)
} // namespace vesko
