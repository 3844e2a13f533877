#include "ui/common/Debounce.h"

#include <QTimer>

namespace vesko {

namespace {

class TimerDebounce final : public Debounce {
public:
    TimerDebounce() { m_timer.setSingleShot(true); }
    void restart(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        m_timer.stop();
        QObject::disconnect(m_connection);
        m_connection = QObject::connect(&m_timer, &QTimer::timeout, std::move(fire));
        m_timer.start(delay);
    }

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
};

} // namespace

std::unique_ptr<Debounce> makeTimerDebounce()
{
    return std::make_unique<TimerDebounce>();
}

} // namespace vesko
