// The floating orbs: clicks reach what lies beneath, each loop passes through its four points in turn, the glow
// follows the theme without restarting, a new slot size restarts the loops, and nothing runs while hidden.
#include "ui/theme/FloatingOrbs.h"
#include "ui/theme/Theme.h"

#include "support/TestMain.h"
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace vesko;

class tst_FloatingOrbs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Theme::instance().setScheme(ColorScheme::light); }

    void clicksReachWhatIsBeneath()
    {
        QWidget host;
        host.resize(600, 500);
        auto *button = new QPushButton(u"Dessous"_s, &host);
        button->setGeometry(250, 200, 100, 40);
        auto *slot = new QWidget(&host);
        slot->setGeometry(170, 40, 260, 140);
        auto *orbs = new FloatingOrbs(slot, &host);
        orbs->raise(); // even above the button
        host.show();
        // Larger than its slot, centred on it: the glow is not cut at the slot's edges.
        QVERIFY(orbs->width() > slot->width() && orbs->height() > slot->height());
        QCOMPARE(orbs->geometry().center(), slot->geometry().center());
        QVERIFY(orbs->geometry().contains(button->geometry()));
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::mouseClick(host.childAt(button->geometry().center()), Qt::LeftButton);
        QCOMPARE(host.childAt(button->geometry().center()), button);
        QCOMPARE(clicked.count(), 1);
    }

    void loopsPassThroughTheirPoints()
    {
        for (int i = 0; i < FloatingOrbs::orbs().size(); ++i) {
            const FloatingOrbs::Orb orb = FloatingOrbs::orbs().at(i);
            const qint64 quarter = orb.periodMs / 4;
            // Right, above, left, below (y downwards), and back to the start after a whole period.
            const QList<QPointF> expected{{orb.dx, 0}, {0, -orb.dy}, {-orb.dx, 0}, {0, orb.dy}, {orb.dx, 0}};
            for (int k = 0; k < expected.size(); ++k) {
                const QPointF at = FloatingOrbs::offsetAt(i, k * quarter);
                QVERIFY2(qAbs(at.x() - expected[k].x()) < 1e-6 && qAbs(at.y() - expected[k].y()) < 1e-6,
                         qPrintable(u"orb %1, point %2"_s.arg(i).arg(k)));
            }
            // Between two points the path is smooth and stays near the loop.
            const QPointF between = FloatingOrbs::offsetAt(i, quarter / 2);
            QVERIFY(qAbs(between.x()) < qAbs(orb.dx) * 1.25 && qAbs(between.y()) < qAbs(orb.dy) * 1.25);
        }
    }

    void themeChangesTheGlowWithoutRestarting()
    {
        QWidget host;
        host.resize(400, 300);
        auto *slot = new QWidget(&host);
        slot->setGeometry(70, 80, 260, 140);
        auto *orbs = new FloatingOrbs(slot, &host);
        host.show();
        QVERIFY(orbs->isAnimating());
        QCOMPARE(FloatingOrbs::centreOpacity(), 1.0);
        QTRY_VERIFY(orbs->elapsed() > 30);
        const qint64 before = orbs->elapsed();
        Theme::instance().setScheme(ColorScheme::dark);
        QCOMPARE(FloatingOrbs::centreOpacity(), 0.9);
        QVERIFY(orbs->elapsed() >= before);
    }

    void newSlotSizeRestartsAndHiddenStops()
    {
        QWidget host;
        host.resize(500, 400);
        auto *slot = new QWidget(&host);
        slot->setGeometry(100, 100, 260, 140);
        auto *orbs = new FloatingOrbs(slot, &host);
        host.show();
        QTRY_VERIFY(orbs->elapsed() > 30);
        slot->move(120, 110); // a move follows the slot without restarting
        QVERIFY(orbs->elapsed() > 30);
        QCOMPARE(orbs->geometry().center(), slot->geometry().center());
        slot->resize(200, 120);
        QVERIFY(orbs->elapsed() < 30);
        QCOMPARE(orbs->geometry().center(), slot->geometry().center());
        host.hide();
        QVERIFY(!orbs->isAnimating());
        host.show();
        QVERIFY(orbs->isAnimating());
    }
};

VESKO_GUI_TEST_MAIN(tst_FloatingOrbs)
#include "tst_FloatingOrbs.moc"
