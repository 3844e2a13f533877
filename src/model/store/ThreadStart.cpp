/*
 * Holds the process-wide switch that makes ThreadStart behave as if the system refused threads,
 * and logs each refusal with what follows.
 */
#include "model/store/ThreadStart.h"

#include "model/store/StoreLog.h"

#include <atomic>

namespace vesko {

namespace {
std::atomic<bool> refused = false;
} // namespace

void ThreadStart::refuseForTesting(bool refuse)
{
    refused = refuse;
}

void ThreadStart::throwWhileRefused()
{
    // Throws the error the standard library reports when no thread is available.
    if (refused)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

void ThreadStart::logRefusal(const char *what, const std::system_error &e, const char *then)
{
    qCWarning(lcStore).nospace() << "no thread for " << what << " (" << e.what() << "): it " << then;
}

} // namespace vesko
