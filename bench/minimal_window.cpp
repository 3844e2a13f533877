// The least a Qt Widgets program does to put a window on screen, the baseline of the application's start-up
// benchmark: one empty window of the main window's size, and the process ends once it has painted.
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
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
