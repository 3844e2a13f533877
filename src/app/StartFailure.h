#pragma once
// What the user reads when the application cannot start for a reason other than its store (whose refusals say
// themselves which file and why): the system refusing a thread or memory, or anything else thrown on the way.
#include <QString>

#include <exception>

namespace vesko {

QString startFailureSentence(const std::exception &e);

// Starts `count` threads at once, then lets them end. Throws std::system_error (resource_unavailable_try_again) when
// the system refuses one: the toolkit's own drawing splits large fills over a pool of about that many threads and
// waits for them without end when they cannot start, so such a start is refused with a sentence instead of showing a
// window that never paints.
void requireThreads(int count);

} // namespace vesko
