#include "ai/AILog.h"

namespace vesko {
Q_LOGGING_CATEGORY(lcAI, "vesko.ai", QtWarningMsg)
} // namespace vesko
