#pragma once
// A reply text typed in word by word (one word per step, 28 ms apart) when it is new, shown whole otherwise. The
// finish callback runs once, when the whole text shows; the timer belongs to the widget, so nothing runs after it
// is gone. Tests shorten the step.
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace vesko {

class TypewriterText : public QLabel {
    Q_OBJECT
public:
    static constexpr int stepMs = 28;

    TypewriterText(const QString &text, bool animate, std::function<void()> onFinish, int stepInterval = stepMs,
                   QWidget *parent = nullptr);

    int visibleWords() const { return m_visible; }
    bool isFinished() const { return m_finished; }

private:
    void step();
    void finish();

    QStringList m_words;
    int m_visible = 0;
    bool m_finished = false;
    std::function<void()> m_onFinish;
    QTimer m_timer;
};

} // namespace vesko
