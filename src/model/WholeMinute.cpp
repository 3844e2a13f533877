#include "model/WholeMinute.h"

namespace vesko {

QDateTime nextWholeMinute(const QDateTime &moment)
{
    if (!moment.isValid())
        return moment;
    // Rounded up, never down: a date proposed for after a lead time stays after it.
    const QTime time = moment.time();
    const qint64 past = time.second() * 1000LL + time.msec();
    return past == 0 ? moment : moment.addMSecs(60'000 - past);
}

} // namespace vesko
