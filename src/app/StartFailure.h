#pragma once
// What the user reads when the application cannot start for a reason other than its store (whose refusals say
// themselves which file and why): the system refusing a thread or memory, or anything else thrown on the way.
#include <QString>

#include <exception>

namespace vesko {

QString startFailureSentence(const std::exception &e);

} // namespace vesko
