/*
 * Defines the theme's logging category, with only warnings and above enabled by default.
 */
#include "ui/theme/ThemeLog.h"

namespace vesko {
Q_LOGGING_CATEGORY(lcTheme, "vesko.ui.theme", QtWarningMsg)
} // namespace vesko
