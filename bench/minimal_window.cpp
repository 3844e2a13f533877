// The least a Qt Widgets program does to put a window on screen, the baseline of the application's start-up
// benchmark: one empty window of the main window's size; once it has painted, it says "painted" and the process ends.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class FirstPaintWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        QTimer::singleShot(0, qApp, [] {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstPaintWindow window;
    window.resize(1180, 760);
    window.show();
    return app.exec();
}
