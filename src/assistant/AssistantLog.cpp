/*
 * Defines the assistant's logging category, reporting warnings and above by default.
 */
#include "assistant/AssistantLog.h"

namespace vesko {
Q_LOGGING_CATEGORY(lcAssistant, "vesko.assistant", QtWarningMsg)
} // namespace vesko
