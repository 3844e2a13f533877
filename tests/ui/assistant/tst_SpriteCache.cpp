// The sprite cache of the prompt field's capsules: a copied sprite lands where the shape drawn in place would, at
// fractional positions, at both pixel ratios, through a translated painter, and each look is drawn once.
#include "support/TestMain.h"
#include "ui/assistant/SpriteCache.h"

#include <QPainter>
#include <QTest>

using namespace vesko;

namespace {

// Paints the test capsule into rect using the painter's current transform: a translucent outline
// with a pen 1 wide and corner radius half the height, then an opaque 12-pixel dot 3 pixels in
// from the left edge and centred vertically. Its signature is the one SpriteCache::paint takes as
// its drawing callback.
void drawCapsule(QPainter &painter, const QRectF &rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(91, 92, 246, 100), 1));
    painter.setBrush(QColor(91, 92, 246, 40));
    const qreal radius = rect.height() / 2;
    // The half-pixel inset puts the 1-wide pen on pixel centres, so the outline stays inside rect
    // and is crisp when rect sits on whole pixels.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 70, 70));
    painter.drawEllipse(QRectF(rect.left() + 3, rect.center().y() - 6, 12, 12));
}

// Returns a white canvas of 160×60 logical pixels; at ratio 2 the buffer is 320×120, and the
// device pixel ratio lets painters keep working in logical coordinates.
QImage canvas(qreal ratio)
{
    QImage image(QSize(160, 60) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    return image;
}

// Largest difference of any red, green or blue channel over all pixels, ignoring alpha; b is read
// at a's size, so both must be the same size.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace

class tst_SpriteCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copiesLandAsDrawnInPlace_data();
    void copiesLandAsDrawnInPlace();
    void eachLookIsDrawnOnce();
};

// Rows mix whole and fractional positions and sizes, ratios 1 and 2, and painter translations, one
// of them negative and fractional.
void tst_SpriteCache::copiesLandAsDrawnInPlace_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPointF>("translation");
    QTest::newRow("whole pixels") << QRectF(10, 12, 90, 22) << 1.0 << QPointF();
    QTest::newRow("quarter pixels") << QRectF(10.25, 12.75, 90.5, 22) << 1.0 << QPointF();
    QTest::newRow("pixel ratio 2") << QRectF(7.25, 9.5, 61.75, 22) << 2.0 << QPointF();
    QTest::newRow("translated painter") << QRectF(3.5, 2.25, 80, 22) << 1.0 << QPointF(20, 11);
    QTest::newRow("translated, ratio 2") << QRectF(3.5, 2.25, 80, 22) << 2.0 << QPointF(-2.5, 14);
}

// The same capsule is painted once directly and once through a new cache, under the same
// translation, and the two canvases are compared.
void tst_SpriteCache::copiesLandAsDrawnInPlace()
{
    QFETCH(QRectF, rect);
    QFETCH(qreal, ratio);
    QFETCH(QPointF, translation);
    QImage direct = canvas(ratio);
    {
        QPainter painter(&direct);
        painter.translate(translation);
        drawCapsule(painter, rect);
    }
    QImage copied = canvas(ratio);
    SpriteCache cache;
    {
        QPainter painter(&copied);
        painter.translate(translation);
        cache.paint(painter, rect, QStringLiteral("capsule"), drawCapsule);
    }
    // Quarter-pixel positions are kept exactly; what differs is rounding inside the rasteriser.
    QVERIFY2(largestDifference(direct, copied) <= 3, qPrintable(QString::number(largestDifference(direct, copied))));
    // Keeps the test from passing when nothing is drawn, since two blank canvases would also
    // match.
    QVERIFY(direct != canvas(ratio));
}

void tst_SpriteCache::eachLookIsDrawnOnce()
{
    QImage image = canvas(1);
    QPainter painter(&image);
    SpriteCache cache;
    int draws = 0;
    // Counts every call the cache makes to the drawing callback, so a cache hit leaves draws
    // unchanged.
    const auto counted = [&draws](QPainter &into, const QRectF &rect) {
        ++draws;
        drawCapsule(into, rect);
    };
    // The same look at another whole-pixel place is the same sprite; another size, offset or key is another.
    cache.paint(painter, QRectF(10, 10, 80, 22), QStringLiteral("a"), counted);
    // Moved by whole pixels (20, 21) with the same size and key, so the cached sprite is expected
    // to be reused.
    cache.paint(painter, QRectF(30, 31, 80, 22), QStringLiteral("a"), counted);
    QCOMPARE(draws, 1);
    cache.paint(painter, QRectF(10, 10, 81, 22), QStringLiteral("a"), counted);
    cache.paint(painter, QRectF(10.5, 10, 80, 22), QStringLiteral("a"), counted);
    cache.paint(painter, QRectF(10, 10, 80, 22), QStringLiteral("b"), counted);
    // Width 81, x offset 10.5 and key "b" each add one draw: 1 + 3 = 4, and the cache then holds 4
    // sprites.
    QCOMPARE(draws, 4);
    QCOMPARE(cache.size(), 4);
}

VESKO_GUI_TEST_MAIN(tst_SpriteCache)
#include "tst_SpriteCache.moc"
