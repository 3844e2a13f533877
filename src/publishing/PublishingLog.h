#pragma once
// The publishing engine's log: failures it deliberately does not pass on (never a token or a URL with a query).
#include <QLoggingCategory>

namespace vesko {
Q_DECLARE_LOGGING_CATEGORY(lcPublishing)
}
