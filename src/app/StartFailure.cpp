/*
 * Turns an exception thrown during start-up into the French sentence the user reads, and checks
 * ahead of time whether the system will grant a batch of threads. startFailureSentence picks one
 * of three reasons from the exception's dynamic type. requireThreads throws the very system_error
 * that the first branch recognizes, so a refused check ends as the process-limit sentence rather
 * than the generic one.
 */
#include "app/StartFailure.h"

#include "model/store/ReasonSentence.h"
#include "model/store/ThreadStart.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <new>
#include <system_error>

using namespace Qt::StringLiterals;

namespace vesko {

QString startFailureSentence(const std::exception &e)
{
    const QString lead = u"VeskoDesk n'a pas pu démarrer : "_s;
    // The error code is compared with the errc condition, so any system_error whose code its
    // category maps to that condition matches, not just the one requireThreads throws.
    if (const auto *system = dynamic_cast<const std::system_error *>(&e);
        system && system->code() == std::errc::resource_unavailable_try_again)
        return withReason(lead,
                          u"le système refuse de lui donner les tâches dont il a besoin (la limite de processus de "
                          u"ta session est atteinte)"_s,
                          u"Ferme d'autres applications ou relève cette limite, puis relance VeskoDesk."_s);
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return withReason(lead, u"la mémoire disponible ne suffit pas"_s,
                          u"Ferme d'autres applications, puis relance VeskoDesk."_s);
    // Any other exception shows its own message, decoded from the local 8-bit encoding.
    return withReason(lead, u"erreur inattendue (%1)"_s.arg(QString::fromLocal8Bit(e.what())),
                      u"Relance l'application."_s);
}

void requireThreads(int count)
{
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    std::vector<std::thread> threads;
    bool refused = false;
    // The loop stops at the first refusal; the threads already started keep waiting on the
    // condition until done is set below.
    for (int i = 0; i < count && !refused; ++i) {
        std::thread thread = ThreadStart::threadOrNone(
            [&] {
                std::unique_lock lock(mutex);
                released.wait(lock, [&] { return done; });
            },
            "start-up check");
        // A non-joinable result from threadOrNone is read as the system refusing the thread.
        refused = !thread.joinable();
        if (!refused)
            threads.push_back(std::move(thread));
    }
    {
        // done is set under the lock so that a thread between testing the predicate and starting
        // to wait cannot miss the notify_all and block forever.
        const std::lock_guard lock(mutex);
        done = true;
    }
    released.notify_all();
    for (std::thread &thread : threads)
        thread.join();
    // The throw comes only after every started thread is joined, so none outlives the local mutex
    // and condition it waits on.
    if (refused)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "threads refused at start-up");
}

} // namespace vesko
