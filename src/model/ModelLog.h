#pragma once
// The log category of the model library ("vesko.model"). A failure the library deliberately swallows leaves a warning
// here, so it can be traced (QT_LOGGING_RULES="vesko.model.debug=true" shows the rest). Never log a secret, a token, or
// a URL with its query.
#include <QLoggingCategory>

namespace vesko {
Q_DECLARE_LOGGING_CATEGORY(lcModel)
} // namespace vesko
