#pragma once
// The current date and time, injectable so that tests decide what "now" is (session expiry, creation dates).
#include <QDateTime>

#include <functional>

namespace vesko {

using WallClock = std::function<QDateTime()>;

inline WallClock systemWallClock()
{
    return [] { return QDateTime::currentDateTimeUtc(); };
}

} // namespace vesko
