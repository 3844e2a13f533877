// Motion drawn over widgets: an entrance ends at rest and gives the widget back its plain drawing, a second one
// mid-way still ends at rest, nothing starts or keeps running on a hidden widget, a deleted widget takes its animation
// with it, a leaving picture moves and goes without holding the widget's state, entrances come as one, a pulse runs
// only while active and visible, value springs land on the last target, and the drawing really is shifted, scaled and
// faded.
#include "ui/theme/Motion.h"

#include "support/TestMain.h"
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace vesko;
using namespace Qt::StringLiterals;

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

    void motionNeverHoldsTheWidgetsState_data()
    {
        QTest::addColumn<MotionStart>("motion");
        QTest::newRow("fade") << MotionStart{0};
        QTest::newRow("rise") << MotionStart{0, 8};
        QTest::newRow("from top") << MotionStart::fromEdge(Qt::TopEdge);
        QTest::newRow("from bottom") << MotionStart::fromEdge(Qt::BottomEdge);
        QTest::newRow("from the left") << MotionStart::fromEdge(Qt::LeftEdge);
        QTest::newRow("scale") << MotionStart{0, 0, 0};
    }
    void motionNeverHoldsTheWidgetsState()
    {
        QFETCH(MotionStart, motion);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *above = new QLineEdit(&host);
        auto *moving = new QLineEdit(&host);
        layout->addWidget(above);
        layout->addWidget(moving);
        layout->addStretch(1);
        host.resize(300, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QRect place = moving->geometry();

        // Hide, show, hide before anything settles: the state follows each call, the end is hidden and clean.
        setVisibleWithMotion(moving, false, motion, Spring::gentle);
        QVERIFY(moving->isHidden());
        QVERIFY(isInMotion(moving));
        setVisibleWithMotion(moving, true, motion, Spring::gentle);
        QVERIFY(moving->isVisible());
        QVERIFY(moving->graphicsEffect());
        QVERIFY(leavingPictures(&host).isEmpty());
        moving->setFocus();
        QTest::keyClicks(moving, u"x"_s);
        QCOMPARE(moving->text(), u"x"_s);
        QCOMPARE(moving->geometry(), place);
        setVisibleWithMotion(moving, false, motion, Spring::gentle);
        QVERIFY(moving->isHidden());
        QTRY_VERIFY(!isInMotion(moving));
        QVERIFY(leavingPictures(&host).isEmpty());

        // Shown again, it settles where the layout put it, drawing straight to the window.
        setVisibleWithMotion(moving, true, motion, Spring::gentle);
        QTRY_VERIFY(!moving->graphicsEffect());
        QCOMPARE(moving->geometry(), place);

        // The same state again plays nothing.
        setVisibleWithMotion(moving, true, motion, Spring::gentle);
        QVERIFY(!isInMotion(moving));
    }

    void motionStopsOffScreenAndKeepsNothingAlive()
    {
        auto host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        QPointer<QWidget> entering = new QLabel(u"entre"_s, host.get());
        QPointer<QWidget> leaving = new QLabel(u"sort"_s, host.get());
        layout->addWidget(entering);
        layout->addWidget(leaving);
        host->resize(300, 200);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));

        // A hidden window finishes what runs.
        enterWithSpring(entering, MotionStart{0, 8}, Spring::gentle);
        QVERIFY(isInMotion(entering));
        host->hide();
        QTRY_VERIFY(!isInMotion(entering));
        QVERIFY(!entering->graphicsEffect());
        // Nothing starts for a widget off screen.
        enterWithSpring(entering, MotionStart{0}, Spring::gentle);
        leaveWithSpring(leaving, MotionStart{0}, Spring::gentle);
        QVERIFY(!isInMotion(entering));
        QVERIFY(leavingPictures(host.get()).isEmpty());

        // A widget deleted while it moves takes its motion with it; a leaving picture goes with its stage.
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        enterWithSpring(entering, MotionStart{0, 0, 0}, Spring::gentle);
        leaveWithSpring(leaving, MotionStart::fromEdge(Qt::TopEdge), Spring::gentle);
        delete leaving.data();
        delete entering.data();
        QCOMPARE(leavingPictures(host.get()).size(), 1);
        QTRY_VERIFY(leavingPictures(host.get()).isEmpty());
        auto *last = new QLabel(u"dernier"_s, host.get());
        layout->addWidget(last);
        last->show();
        leaveWithSpring(last, MotionStart{0, 8}, Spring::gentle);
        enterWithSpring(last, MotionStart{0, 8}, Spring::gentle);
        leaveWithSpring(last, MotionStart{0, 8}, Spring::gentle);
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void entranceComesAsOne()
    {
        Scene scene;
        auto *inner = new Block(scene.block);
        inner->setGeometry(5, 5, 10, 10);
        inner->show();
        // The inner widget's own motion ends when its container fades in...
        QVERIFY(enterWithSpring(inner, {0, 6, 1}, Spring::app));
        QVariantAnimation *outer = enterAsOne(scene.block, {0}, Spring::app);
        QVERIFY(outer);
        QVERIFY(!inner->graphicsEffect());
        // ...and it comes with its container instead of fading on its own.
        QVERIFY(!enterAsOne(inner, {0, 0, 1, QPointF(-1, 0)}, Spring::app));
        QVERIFY(!inner->graphicsEffect());
        QVERIFY(isMovingWithin(&scene.host));
        // Its motion over, the container keeps its effect until a queued drop: meanwhile a new inner widget fades
        // on its own rather than with a container that no longer moves.
        outer->setCurrentTime(outer->totalDuration());
        QVERIFY(!isMovingWithin(&scene.host));
        QVERIFY(enterAsOne(inner, {0, 0, 1, QPointF(-1, 0)}, Spring::app));
        finish(outer);
        QVERIFY(!scene.block->graphicsEffect());
        QVERIFY(inner->graphicsEffect());
        QVERIFY(enterAsOne(inner, {0, 0, 1, QPointF(-1, 0)}, Spring::app));
    }

    void leavingPictureMovesTowardsItsEndThenGoes()
    {
        Scene scene;
        const QRgb red = qRgb(255, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        // Gone from the layout at once; its picture is still where it was, then slides left as it fades.
        leaveWithSpring(scene.block, MotionStart::fromEdge(Qt::LeftEdge), Spring::gentle);
        scene.block->hide();
        QVERIFY(isInMotion(scene.block));
        const QList<QWidget *> pictures = leavingPictures(&scene.host);
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures.first()->geometry(), QRect(30, 30, 40, 40));
        QVERIFY(pictures.first()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(scene.picture().pixel(50, 50), red);
        auto *animation = pictures.first()->graphicsEffect()->findChild<QVariantAnimation *>();
        QVERIFY(animation);
        animation->setCurrentTime(animation->duration() / 8);
        const QImage midway = scene.picture();
        QCOMPARE(midway.pixel(68, 50), white);                                          // its right edge has moved left
        QVERIFY(qRed(midway.pixel(31, 50)) == 255 && qGreen(midway.pixel(31, 50)) > 0); // faded, still there
        finish(animation);
        QVERIFY(leavingPictures(&scene.host).isEmpty());
        QVERIFY(!isInMotion(scene.block));
        QCOMPARE(scene.picture().pixel(50, 50), white);
    }

    void valueSpringLandsOnItsTargetAndEndsOnDemand()
    {
        QObject target;
        target.setProperty("amount", 0.0);
        // At once: the value is there and nothing runs.
        springOrSet(&target, "amount", 2.0, Spring::gentle, false);
        QCOMPARE(target.property("amount").toDouble(), 2.0);
        QVERIFY(!hasRunningSprings(&target));
        // Animated: a second target mid-way replaces the first, and finishing lands exactly on the last one asked.
        springOrSet(&target, "amount", 5.0, Spring::gentle, true);
        QVERIFY(hasRunningSprings(&target));
        springOrSet(&target, "amount", 3.0, Spring::app, true);
        finishSprings(&target);
        QVERIFY(!hasRunningSprings(&target));
        QCOMPARE(target.property("amount").toDouble(), 3.0);
        // Set at once while one runs: the running spring ends and does not overwrite it later.
        springOrSet(&target, "amount", 9.0, Spring::gentle, true);
        springOrSet(&target, "amount", 1.0, Spring::gentle, false);
        QVERIFY(!hasRunningSprings(&target));
        finishSprings(&target);
        QCOMPARE(target.property("amount").toDouble(), 1.0);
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
