#pragma once
// What the user reads when something on the way out failed otherwise than as planned (a save refused by the disk
// says itself why): the application still closes, and says so with the reason.
#include <QString>

#include <exception>

namespace vesko {

// The work of the quit stopped on `failure`; VeskoDesk closes all the same.
QString quitFailureSentence(const std::exception_ptr &failure);
// The last changes could not be written, on `failure`.
QString unsavedSentence(const std::exception_ptr &failure);

} // namespace vesko
