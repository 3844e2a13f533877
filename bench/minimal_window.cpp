// The least a Qt Widgets program does to put a window on screen, the baseline of the application's start-up
// benchmark: one empty window of the main window's size; once it has painted, it says "painted" and the process ends.
// With --text, the window also draws one line of text, so the program pays what any window with text pays first:
// the system's font configuration read and a font loaded.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class FirstPaintWindow : public QWidget {
public:
    explicit FirstPaintWindow(bool withText)
        : m_withText(withText)
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        if (m_withText) {
            QPainter painter(this);
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Planning"));
        }
        QTimer::singleShot(0, qApp, [] {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

private:
    bool m_withText;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstPaintWindow window(QApplication::arguments().contains(QStringLiteral("--text")));
    window.resize(1180, 760);
    window.show();
    return app.exec();
}
