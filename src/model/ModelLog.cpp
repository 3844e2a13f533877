/*
 * Defines the model library's log category, which shows warnings and above by default.
 */
#include "model/ModelLog.h"

namespace vesko {
Q_LOGGING_CATEGORY(lcModel, "vesko.model", QtWarningMsg)
} // namespace vesko
