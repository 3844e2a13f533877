/*
 * Checks a layout that sets widgets left to right with a 6-pixel gap and starts a new row when the
 * next one would pass the width. Box reports a fixed size hint, so each case can predict positions
 * exactly: heightForWidth is compared first, then setGeometry at that height places the boxes,
 * each kept at its hinted size. A last test checks that a platform chip reports clicks while its
 * on state changes only through setOn.
 */
#include "ui/common/FlowLayout.h"
#include "ui/common/PlatformChip.h"

#include "support/TestMain.h"
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

class Box : public QWidget {
public:
    Box(QSize size, QWidget *parent)
        : QWidget(parent)
        , m_size(size)
    {
    }
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

class tst_FlowLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placement_data();
    void placement();
    void emptyAndUnbounded();
    void chipReportsClicksOnly();
};

void tst_FlowLayout::placement_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QPoint>>("positions");
    QTest::addColumn<int>("height");

    const QList<QSize> three{{100, 20}, {100, 20}, {100, 20}};
    // Three 100-wide items with 6-pixel gaps need 100+6+100+6+100 = 312; at 311 the third wraps to
    // y = 20+6 = 26, making the height 46.
    QTest::newRow("ends exactly on the edge") << three << 312 << QList<QPoint>{{0, 0}, {106, 0}, {212, 0}} << 20;
    QTest::newRow("one pixel short wraps") << three << 311 << QList<QPoint>{{0, 0}, {106, 0}, {0, 26}} << 46;
    QTest::newRow("too wide alone, never shrunk")
        << QList<QSize>{{500, 20}, {50, 20}} << 300 << QList<QPoint>{{0, 0}, {0, 26}} << 46;
    // The first row is 30 high from its tallest item, so the 250-wide one starts at 30+6 = 36 and
    // ends at 46.
    QTest::newRow("row as high as its tallest")
        << QList<QSize>{{50, 10}, {50, 30}, {250, 10}} << 200 << QList<QPoint>{{0, 0}, {56, 0}, {0, 36}} << 46;
}

void tst_FlowLayout::placement()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(int, width);
    QFETCH(QList<QPoint>, positions);
    QFETCH(int, height);
    QWidget host;
    auto *layout = new FlowLayout(6, &host);
    QList<QWidget *> boxes;
    for (const QSize &size : sizes) {
        boxes.append(new Box(size, &host));
        layout->addWidget(boxes.last());
    }
    QCOMPARE(layout->heightForWidth(width), height);
    layout->setGeometry(QRect(0, 0, width, height));
    for (int i = 0; i < boxes.size(); ++i) {
        QCOMPARE(boxes.at(i)->pos(), positions.at(i));
        QCOMPARE(boxes.at(i)->size(), sizes.at(i));
    }
}

void tst_FlowLayout::emptyAndUnbounded()
{
    QWidget host;
    auto *layout = new FlowLayout(6, &host);
    // An empty layout needs no height at all.
    QCOMPARE(layout->heightForWidth(300), 0);
    for (int i = 0; i < 5; ++i)
        layout->addWidget(new Box(QSize(100, 10), &host));
    // 400 wide without a width: three items a row.
    QCOMPARE(layout->sizeHint(), QSize(400, 26));
}

void tst_FlowLayout::chipReportsClicksOnly()
{
    PlatformChip chip(SocialPlatform::linkedin, false);
    QSignalSpy clicked(&chip, &QAbstractButton::clicked);
    chip.resize(chip.sizeHint());
    QTest::mouseClick(&chip, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!chip.isOn()); // the owner decides
    chip.setOn(true);
    QVERIFY(chip.isOn());
    QCOMPARE(chip.text(), u"LinkedIn"_s);
}

VESKO_GUI_TEST_MAIN(tst_FlowLayout)
#include "tst_FlowLayout.moc"
