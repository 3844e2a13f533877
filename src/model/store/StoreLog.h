#pragma once
// The logging category of the persistent store: technical texts (SQLite's own messages, system errors) go here,
// while the user sees the French reason of a StoreError.
#include <QLoggingCategory>

namespace vesko {
Q_DECLARE_LOGGING_CATEGORY(lcStore)
} // namespace vesko
