#pragma once
// Runs a stretch of a test with the process in another time zone (what QTimeZone::systemTimeZoneId() and local
// times then follow), and puts the test's fixed zone back when it ends.
#include "support/TestMain.h"

#include <QByteArray>

#include <ctime>

namespace vesko::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray &zone) { use(zone); }
    ~ScopedTimeZone() { use(testTimeZone); }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    static void use(const QByteArray &zone)
    {
        qputenv("TZ", zone);
        ::tzset();
    }
};

} // namespace vesko::test
