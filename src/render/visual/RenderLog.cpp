/*
 * Declares the logging category for visual rendering, letting only warnings and worse through by
 * default.
 */
#include "render/visual/RenderLog.h"

namespace vesko {
Q_LOGGING_CATEGORY(lcRender, "vesko.render.visual", QtWarningMsg)
} // namespace vesko
