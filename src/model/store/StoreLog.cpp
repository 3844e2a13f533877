/*
 * Defines the store's logging category, whose messages below warning are hidden by default.
 */
#include "model/store/StoreLog.h"

namespace vesko {
Q_LOGGING_CATEGORY(lcStore, "vesko.store", QtWarningMsg)
} // namespace vesko
