/*
 * Fills an AssistantEnvironment with lambdas that read the live clock, calendar and language,
 * sleep on a real timer and draw from the system generator.
 */
#include "assistant/AssistantEnvironment.h"

#include "model/PreferredLanguage.h"

#include <QCoroTimer>
#include <QRandomGenerator>

namespace vesko {

AssistantEnvironment AssistantEnvironment::system()
{
    AssistantEnvironment env;
    env.now = [] { return QDateTime::currentDateTime(); };
    env.calendar = [] { return CalendarContext::current(); };
    env.languageName = [] { return preferredLanguageName(); };
    env.sleep = [](std::chrono::milliseconds wait) -> QCoro::Task<> { co_await QCoro::sleepFor(wait); };
    // A zero bound gives 0 without asking the generator.
    env.random = [](quint32 bound) { return bound == 0 ? 0u : QRandomGenerator::system()->bounded(bound); };
    return env;
}

} // namespace vesko
