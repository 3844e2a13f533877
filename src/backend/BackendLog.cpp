/*
 * Defines the backend log category, showing warnings and worse by default.
 */
#include "backend/BackendLog.h"

namespace vesko {
Q_LOGGING_CATEGORY(lcBackend, "vesko.backend", QtWarningMsg)
} // namespace vesko
