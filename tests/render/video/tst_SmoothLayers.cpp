/*
 * Checks fillSmoothLayers against drawSmoothLayers. For each case in layerCases, both functions
 * paint the same layers onto identical copies of one frame, and the fill may differ from the
 * painter's result by at most two levels in any channel. A second test changes one painter state
 * at a time: translation, clip, opacity, composition mode or a non-premultiplied target. It then
 * requires fillSmoothLayers to return false and leave the image untouched. The gradient helpers
 * supply stops with partial alpha, stops that do not start at 0, and a list out of order.
 */
#include "VideoFixtures.h"
#include "render/video/SmoothLayers.h"
#include "support/TestMain.h"

#include <QPainter>
#include <QTest>

using namespace vesko;
using namespace vesko::test;

namespace {

// Small frames and steep gradients: a layer placed half a pixel off, or its ramp read from the wrong end, moves
// colours by several levels here.
constexpr QSize frameSize(161, 117);
// The base colour filled first in every case not laid over a drawn frame.
const QColor backdropColor(24, 20, 30);

// The stops run from the full colour at the centre to 40% of its alpha at 0.45, then to clear; for
// orange at alpha 230 that middle alpha is about 92.
QGradientStops glow(const QColor &color)
{
    QColor clear = color;
    clear.setAlphaF(0);
    QColor soft = color;
    soft.setAlphaF(color.alphaF() * 0.4);
    return {{0, color}, {0.45, soft}, {1, clear}};
}

QGradientStops wash()
{
    return {{0, QColor(255, 120, 80, 220)}, {0.5, QColor(40, 200, 90, 60)}, {1, QColor(90, 90, 250, 250)}};
}

QGradientStops vignette()
{
    // The first stop sits at 0.3, so everything inside 30% of the radius takes that stop's clear
    // colour.
    return {{0.3, QColor(0, 0, 0, 0)}, {1, QColor(0, 0, 0, 200)}};
}

// A frame already holding something sharp, for layers laid over what is drawn.
QImage drawnFrame()
{
    // Opaque beige crossed by semi-opaque blue bars 5 pixels wide every 12 pixels: sharp edges
    // that show whether a layer was blended over them correctly.
    QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(230, 225, 210));
    QPainter painter(&image);
    for (int x = 0; x < frameSize.width(); x += 12)
        painter.fillRect(QRect(x, 0, 5, frameSize.height()), QColor(40, 60, 200, 180));
    painter.end();
    return image;
}

QImage clearFrame()
{
    QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// One row of the comparison; overDrawn starts from drawnFrame and passes no base colour, otherwise
// a clear frame and backdropColor are used.
struct LayerCase {
    const char *name;
    QList<SmoothLayer> layers;
    bool overDrawn = false;
};

QList<LayerCase> layerCases()
{
    const QColor orange(255, 140, 40, 230);
    const QColor blue(60, 90, 255, 200);
    QGradientStops shuffled = glow(orange);
    // Swapping the first and last stops leaves the positions in the order 1, 0.45, 0.
    std::swap(shuffled[0], shuffled[2]);
    // The cases use fractional positions, a reversed steep direction, centres outside the frame
    // and several layers stacked; the last case is a zero radius, a linear ramp with equal ends
    // and empty stops.
    return {
        {"wash left to right", {SmoothLayer::linear(wash(), {20.5, 0}, {140, 0})}},
        {"wash steep and backwards", {SmoothLayer::linear(wash(), {150, 110}, {131, 3.3})}},
        {"wash down", {SmoothLayer::linear(wash(), {0, 10}, {0, 100})}},
        {"glow inside", {SmoothLayer::radial(glow(orange), {70.3, 51.8}, 38, false)}},
        {"glow past the corner", {SmoothLayer::radial(glow(blue), {-12.6, 130.2}, 90, false)}},
        {"glow past the width", {SmoothLayer::radial(glow(blue), {158, 20}, 60, false)}},
        {"vignette at reduced opacity", {SmoothLayer::radial(vignette(), {80.5, 58.5}, 99, true, 0.6)}},
        {"stops out of order", {SmoothLayer::radial(shuffled, {60, 60}, 50, false)}},
        {"a whole backdrop",
         {SmoothLayer::linear(wash(), {-30, 10}, {190, 100}), SmoothLayer::radial(glow(orange), {40, 30}, 70, false),
          SmoothLayer::radial(glow(blue), {120, 90}, 80, false),
          SmoothLayer::radial(vignette(), {80.5, 58.5}, 99, true)}},
        {"over what is drawn",
         {SmoothLayer::radial(glow(orange), {90, 40}, 45, false),
          SmoothLayer::radial(vignette(), {80.5, 58.5}, 99, true)},
         true},
        {"nothing to lay",
         {SmoothLayer::radial(glow(orange), {90, 40}, 0, false), SmoothLayer::linear(wash(), {5, 5}, {5, 5}),
          SmoothLayer::radial({}, {90, 40}, 20, false)}},
    };
}

} // namespace

class tst_SmoothLayers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowFillFollowsThePainter_data();
    void rowFillFollowsThePainter();
    void refusedWhereThePainterChangesWhatItLays_data();
    void refusedWhereThePainterChangesWhatItLays();
};

void tst_SmoothLayers::rowFillFollowsThePainter_data()
{
    QTest::addColumn<int>("index");
    const QList<LayerCase> cases = layerCases();
    // Rows carry only the index; the test rebuilds layerCases and picks its case by that index.
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

void tst_SmoothLayers::rowFillFollowsThePainter()
{
    QFETCH(int, index);
    const LayerCase layerCase = layerCases()[index];
    const QList<SmoothLayer> &layers = layerCase.layers;
    const bool overDrawn = layerCase.overDrawn;
    // With a base, the expected side paints it with fillRect before the layers, while
    // fillSmoothLayers receives it as an argument and must produce the same.
    const std::optional<QColor> base = overDrawn ? std::nullopt : std::optional(backdropColor);
    QImage expected = overDrawn ? drawnFrame() : clearFrame();
    // Copied before any painting, so both sides start from the same pixels.
    QImage actual = expected.copy();
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing);
    if (base)
        painter.fillRect(expected.rect(), *base);
    drawSmoothLayers(painter, layers);
    painter.end();

    painter.begin(&actual);
    painter.setRenderHint(QPainter::Antialiasing);
    QVERIFY(fillSmoothLayers(painter, base, layers));
    painter.end();
    const int difference = largestChannelDifference(actual, expected);
    // Two levels of difference in any channel are allowed between the two paths.
    QVERIFY2(difference <= 2, qPrintable(QStringLiteral("differs by %1 levels").arg(difference)));
}

void tst_SmoothLayers::refusedWhereThePainterChangesWhatItLays_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("moved") << 0;
    QTest::newRow("clipped") << 1;
    QTest::newRow("faded") << 2;
    QTest::newRow("another composition") << 3;
    QTest::newRow("image without premultiplied alpha") << 4;
}

void tst_SmoothLayers::refusedWhereThePainterChangesWhatItLays()
{
    QFETCH(int, change);
    // Only the last row uses a non-premultiplied target, with no other state changed; rows 0 to 3
    // paint onto the premultiplied frame.
    QImage image = change == 4 ? QImage(frameSize, QImage::Format_ARGB32) : clearFrame();
    image.fill(Qt::transparent);
    // The snapshot proves that a refusal writes nothing, neither the layers nor the base colour
    // passed below.
    const QImage before = image.copy();
    QPainter painter(&image);
    switch (change) {
    case 0:
        painter.translate(3, 0);
        break;
    case 1:
        painter.setClipRect(QRect(10, 10, 50, 50));
        break;
    case 2:
        painter.setOpacity(0.5);
        break;
    case 3:
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        break;
    }
    // A base colour is passed too, so returning false must also leave it unpainted.
    QVERIFY(!fillSmoothLayers(painter, backdropColor, {SmoothLayer::radial(vignette(), {80, 58}, 99, true)}));
    painter.end();
    QCOMPARE(image, before);
}

VESKO_GUI_TEST_MAIN(tst_SmoothLayers)
#include "tst_SmoothLayers.moc"
