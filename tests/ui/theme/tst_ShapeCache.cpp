// Backgrounds blitted from the shape cache look like the same backgrounds painted in place: at any position within
// a pixel, under a translated painter, and (drawn in place) under a scaled one.
#include "ui/theme/ShapeCache.h"

#include "support/TestMain.h"

#include <QPainter>
#include <QPainterPath>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

namespace {

void drawShape(QPainter &painter, const QRectF &box)
{
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.fillPath(shape, QColor(250, 250, 252));
    painter.fillPath(shape, QColor(91, 92, 246, 31));
    painter.setPen(QPen(QColor(91, 92, 246, 77), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
}

// A background with stripes, so that a blit which covered or missed pixels would show.
QImage canvas()
{
    QImage image(260, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    for (int x = 0; x < image.width(); x += 7)
        painter.fillRect(x, 0, 3, image.height(), QColor(200, 120, 40));
    return image;
}

QImage paintOnce(const QPointF &translation, qreal scale, const QRectF &box, bool cached)
{
    QImage image = canvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(translation);
    painter.scale(scale, scale);
    if (cached)
        ShapeCache::paint(painter, box, u"test|shape"_s, drawShape);
    else
        drawShape(painter, box);
    return image;
}

int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

} // namespace

class tst_ShapeCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesPaintingInPlace_data();
    void matchesPaintingInPlace();
    void scaledPainterDrawsInPlace();
};

void tst_ShapeCache::matchesPaintingInPlace_data()
{
    QTest::addColumn<QPointF>("translation");
    QTest::addColumn<QRectF>("box");
    QTest::newRow("whole pixels") << QPointF(0, 0) << QRectF(20, 10, 170, 56);
    QTest::newRow("fractions") << QPointF(0, 0) << QRectF(20.3, 10.55, 170.6, 56);
    QTest::newRow("fraction rounding to the next pixel") << QPointF(0, 0) << QRectF(20.97, 10.96, 170, 56);
    QTest::newRow("translated painter") << QPointF(13.4, 7.7) << QRectF(20.25, 10.5, 170, 56);
    QTest::newRow("negative coordinates") << QPointF(60.2, 40.1) << QRectF(-20.6, -15.3, 150, 40);
}

void tst_ShapeCache::matchesPaintingInPlace()
{
    QFETCH(QPointF, translation);
    QFETCH(QRectF, box);
    const QImage direct = paintOnce(translation, 1, box, false);
    // Twice: once drawing into the cache, once blitting what it holds.
    for (int round = 0; round < 2; ++round) {
        const QImage cached = paintOnce(translation, 1, box, true);
        // Edges move by at most a sixteenth of a pixel: only antialiased pixels differ, and a little.
        QVERIFY2(largestDifference(direct, cached) <= 24,
                 qPrintable(QString::number(largestDifference(direct, cached))));
    }
}

void tst_ShapeCache::scaledPainterDrawsInPlace()
{
    const QRectF box(10.3, 5.6, 100, 40);
    QCOMPARE(paintOnce(QPointF(3, 4), 2, box, true), paintOnce(QPointF(3, 4), 2, box, false));
}

VESKO_GUI_TEST_MAIN(tst_ShapeCache)
#include "tst_ShapeCache.moc"
