/*
 * Listens on the system bus for logind's sleep signal and turns it into a single resumed() signal,
 * emitted when the computer wakes.
 */
#include "publishing/SleepWatcher.h"

#include <QDBusConnection>

using namespace Qt::StringLiterals;

namespace vesko {

SleepWatcher::SleepWatcher(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        // m_watching stays false when the bus is unreachable or the connection is refused.
        m_watching = bus.connect(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s,
                                 u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s, this,
                                 SLOT(prepareForSleep(bool)));
    }
}

void SleepWatcher::prepareForSleep(bool sleeping)
{
    // logind sends true before sleeping and false after waking; only waking is passed on.
    if (!sleeping)
        Q_EMIT resumed();
}

} // namespace vesko
