// Motion drawn over widgets: an entrance ends at rest and gives the widget back its plain drawing, a second one
// mid-way still ends at rest, nothing starts or keeps running on a hidden widget, a deleted widget takes its animation
// with it, a pulse runs only while active and visible, and the drawing really is shifted, scaled and faded.
#include "ui/theme/Motion.h"

#include "support/TestMain.h"
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QVariantAnimation>

using namespace vesko;

namespace {

class Block : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::red);
    }
};

struct Scene {
    QWidget host;
    Block *block;
    Scene()
        : block(new Block(&host))
    {
        host.setFixedSize(100, 100);
        QPalette p = host.palette();
        p.setColor(QPalette::Window, Qt::white);
        host.setPalette(p);
        host.setAutoFillBackground(true);
        block->setGeometry(30, 30, 40, 40);
        host.show();
    }
    QImage picture() { return host.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

void finish(QVariantAnimation *animation)
{
    animation->setCurrentTime(animation->totalDuration());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

MotionEffect *effectOf(QWidget *widget)
{
    return qobject_cast<MotionEffect *>(widget->graphicsEffect());
}

} // namespace

class tst_Motion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entranceEndsAtRestAndDropsTheEffect()
    {
        Scene scene;
        QVariantAnimation *enter = enterWithSpring(scene.block, {0, 12, 0.5}, Spring::gentle);
        QVERIFY(enter);
        QVERIFY(effectOf(scene.block));
        QCOMPARE(effectOf(scene.block)->opacity(), 0.0);
        QCOMPARE(effectOf(scene.block)->rise(), 12.0);
        QCOMPARE(effectOf(scene.block)->scale(), 0.5);
        // The widget itself is untouched.
        QCOMPARE(scene.block->geometry(), QRect(30, 30, 40, 40));
        QVERIFY(scene.block->isVisible());
        finish(enter);
        QVERIFY(!scene.block->graphicsEffect());
    }

    void secondEntranceMidwayEndsAtRest()
    {
        Scene scene;
        QPointer<QVariantAnimation> first = enterWithSpring(scene.block, {0, 12, 1}, Spring::app);
        first->setCurrentTime(first->duration() / 3);
        QPointer<QVariantAnimation> second = enterWithSpring(scene.block, {0, -12, 1}, Spring::app);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QCOMPARE(effectOf(scene.block)->rise(), -12.0);
        finish(second);
        QVERIFY(!scene.block->graphicsEffect());
    }

    void nothingStartsWhileHidden()
    {
        Scene scene;
        scene.block->hide();
        holdAtStart(scene.block, {0, 10, 1});
        QVERIFY(effectOf(scene.block));
        // A hidden widget is put at rest at once: shown later, it is not left transparent.
        QVERIFY(!enterWithSpring(scene.block, {0, 10, 1}, Spring::gentle));
        QVERIFY(!scene.block->graphicsEffect());
        QVERIFY(!bounceOnce(scene.block, 2));
        QVERIFY(!scene.block->graphicsEffect());
    }

    void hidingEndsTheMotionAtRest()
    {
        Scene scene;
        QPointer<QVariantAnimation> enter = enterWithSpring(scene.block, {0, 12, 0.5}, Spring::gentle);
        QPointer<QVariantAnimation> bounce = bounceOnce(scene.block, 2);
        enter->setCurrentTime(enter->duration() / 4);
        scene.host.hide();
        QVERIFY(!enter || enter->state() == QAbstractAnimation::Stopped);
        QVERIFY(!bounce || bounce->state() == QAbstractAnimation::Stopped);
        QCOMPARE(effectOf(scene.block)->opacity(), 1.0);
        QCOMPARE(effectOf(scene.block)->rise(), 0.0);
        QCOMPARE(effectOf(scene.block)->scale(), 1.0);
        QCoreApplication::processEvents();
        QVERIFY(!scene.block->graphicsEffect());
        // Shown again, it is drawn plainly.
        scene.host.show();
        QCOMPARE(scene.picture().pixel(50, 32), qRgb(255, 0, 0));
    }

    void deletedWidgetTakesItsAnimations()
    {
        auto *scene = new Scene;
        QPointer<QVariantAnimation> enter = enterWithSpring(scene->block, {0, 12, 1}, Spring::gentle);
        QPointer<QVariantAnimation> bounce = bounceOnce(scene->block, 2);
        QVERIFY(enter && bounce);
        delete scene;
        QVERIFY(!enter);
        QVERIFY(!bounce);
    }

    void bounceAndEntranceShareTheEffect()
    {
        Scene scene;
        QVariantAnimation *enter = enterWithSpring(scene.block, {0, 0, 0.9}, Spring::gentle);
        QVariantAnimation *bounce = bounceOnce(scene.block, 2);
        QCOMPARE(bounce->loopCount(), 2);
        // The effect stays while one of them still runs.
        finish(enter);
        QVERIFY(effectOf(scene.block));
        finish(bounce);
        QVERIFY(!scene.block->graphicsEffect());
    }

    void pulseOnlyWhileActiveAndVisible()
    {
        Scene scene;
        auto *pulse = new MotionPulse(scene.block);
        QVERIFY(!pulse->isPulsing());
        pulse->setActive(true);
        QVERIFY(pulse->isPulsing());
        // Hiding the window hides the widget too: the pulse stops and the widget is drawn plainly.
        scene.host.hide();
        QVERIFY(!pulse->isPulsing());
        QVERIFY(!scene.block->graphicsEffect());
        scene.host.show();
        QVERIFY(pulse->isPulsing());
        scene.block->hide();
        QVERIFY(!pulse->isPulsing());
        scene.block->show();
        QVERIFY(pulse->isPulsing());
        pulse->setActive(false);
        QVERIFY(!pulse->isPulsing());
        QVERIFY(!scene.block->graphicsEffect());
        // Activated while hidden, it waits for the widget to show.
        scene.block->hide();
        pulse->setActive(true);
        QVERIFY(!pulse->isPulsing());
        scene.block->show();
        QVERIFY(pulse->isPulsing());
    }

    void drawingIsShiftedScaledAndFaded()
    {
        Scene scene;
        const QRgb red = qRgb(255, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        QCOMPARE(scene.picture().pixel(50, 32), red);

        holdAtStart(scene.block, {1, 10, 1});
        QImage shifted = scene.picture();
        QCOMPARE(shifted.pixel(50, 32), white); // the top 10 rows are empty now
        QCOMPARE(shifted.pixel(50, 75), red);   // drawn below the widget's own rectangle

        holdAtStart(scene.block, {1, 0, 0.5});
        QImage scaled = scene.picture();
        QCOMPARE(scaled.pixel(32, 32), white);
        QCOMPARE(scaled.pixel(50, 50), red);

        holdAtStart(scene.block, {0, 0, 1});
        QCOMPARE(scene.picture().pixel(50, 50), white);
        holdAtStart(scene.block, {0.5, 0, 1});
        const QColor half = scene.picture().pixelColor(50, 50);
        QVERIFY(half.green() > 100 && half.green() < 160);
    }
};

VESKO_GUI_TEST_MAIN(tst_Motion)
#include "tst_Motion.moc"
