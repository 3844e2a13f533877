#pragma once
// Tells when the computer wakes from sleep, from logind's PrepareForSleep signal on the system bus. Where there is
// no logind (or no system bus) it never fires, and the scheduler's timer alone paces the passes.
#include <QObject>

namespace vesko {

class SleepWatcher : public QObject {
    Q_OBJECT
public:
    explicit SleepWatcher(QObject *parent = nullptr);
    bool isWatching() const { return m_watching; }

Q_SIGNALS:
    void resumed();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    bool m_watching = false;
};

} // namespace vesko
