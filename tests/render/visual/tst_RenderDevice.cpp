/*
 * Tests the device mock-up renderer: the rectangles and radii RenderDeviceGeometry derives for
 * desktop and phone frames, the screen clip path, the pre-rendered shadow, the address-field
 * label, mock screen image sizes, and golden images of whole scenes. deviceScene builds one
 * geometry and one theme from the palette and passes them to every drawing call, painting body,
 * then bezel or chrome, then the screen content, then the overlay, with later layers over earlier
 * ones. The goldens depend on the renderer's fonts, which initTestCase registers before any other
 * slot and fails on if they are missing.
 */
#include "RenderStyles.h"
#include "render/visual/GlassEffects.h"
#include "render/visual/MockScreens.h"
#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderDevice.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/VisualPalette.h"
#include "support/GoldenImage.h"
#include "support/TestMain.h"

#include "support/TestMain.h"
#include <QPainter>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// The shared warm style with a brand name, so the desktop chrome has a label to draw.
VisualStyle warmStyle()
{
    return test::warmStyle(u"Atelier Nord"_s);
}

// A light counterpart to warmStyle, used by the phone and mock desktop screen goldens.
VisualStyle lightStyle()
{
    VisualStyle style;
    style.brandName = u"Atelier Nord"_s;
    style.primaryHex = u"3A5BFF"_s;
    style.secondaryHex = u"7BD3EA"_s;
    style.accentHex = u"FF5D8F"_s;
    style.backgroundHex = u"F6F4EF"_s;
    return style;
}

// A render-format bitmap filled with one colour, the canvas every scene starts on.
QImage canvasImage(QSize size, const RenderColor &background)
{
    QImage image = makeRenderBitmap(size);
    image.fill(background.toQColor());
    return image;
}

// A device scene as the product templates draw it: body, chrome or bezel, screen, overlay.
QImage deviceScene(RenderDeviceKind kind, const VisualStyle &style, QSize size, const QRectF &frame)
{
    const VisualPalette palette(style);
    QImage image = canvasImage(size, palette.background);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const RenderDeviceGeometry geometry(kind, frame);
    const RenderDeviceTheme theme{palette.isDark, style.brandName,
                                  palette.isDark ? RenderColor{0.07, 0.07, 0.09, 1} : RenderColor{0.97, 0.97, 0.98, 1}};
    // The mock content is sized from the geometry's screen width, so it must be built after the
    // geometry; the first argument picks the desktop layout.
    const QImage content = makeMockScreenImage(kind == RenderDeviceKind::desktop, geometry.screen.width(),
                                               palette.primary, palette.secondary, palette.accent, palette.isDark);
    // Each later call paints over the earlier ones, so this order decides what shows on top.
    drawDeviceBody(painter, geometry, palette.isDark, 1);
    if (kind == RenderDeviceKind::phone)
        drawPhoneBezel(painter, geometry, theme);
    else
        drawDesktopChrome(painter, geometry, theme);
    drawDeviceScreen(painter, geometry, theme, content);
    drawDeviceOverlay(painter, geometry, theme);
    // Painting must end before the image is returned.
    painter.end();
    return image;
}

} // namespace

class tst_RenderDevice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void geometry_data();
    void geometry();
    void screenPathClampsItsCorners_data();
    void screenPathClampsItsCorners();
    void preRenderedShadowPadsTheFrame();
    void addressFieldLabelShrinksButStaysDrawn();
    void mockScreenSize_data();
    void mockScreenSize();
    void goldens_data();
    void goldens();
};

// Stops the run early with a hint when fonts cannot be registered, rather than letting every
// golden with text fail.
void tst_RenderDevice::initTestCase()
{
    QVERIFY2(registerRenderFonts(), "the renderer's fonts (fonts-inter, fonts-noto-core) are not installed");
}

void tst_RenderDevice::geometry_data()
{
    // An int column stands in for the enum so the data table needs no meta-type registration; the
    // slot casts it back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QRectF>("screen");
    QTest::addColumn<double>("corner");
    QTest::addColumn<double>("screenRadius");
    QTest::addColumn<double>("titleBar");
    // At 1000 wide the title bar is 42 and the corners 16 (4.2% and 1.6% of the width). At 400
    // those would be 16.8 and 6.4, so this row expects the floors 20 and 8, and the screen starts
    // below the 20-high bar.
    QTest::newRow("narrow desktop takes the minimums")
        << int(RenderDeviceKind::desktop) << QRectF(0, 0, 400, 300) << QRectF(0, 20, 400, 280) << 8.0 << 8.0 << 20.0;
    QTest::newRow("wide desktop") << int(RenderDeviceKind::desktop) << QRectF(10, 20, 1000, 600)
                                  << QRectF(10, 62, 1000, 558) << 16.0 << 16.0 << 42.0;
    // A frame only 15 high still gets the full 20-high bar, and the screen below it keeps a height
    // of 1 even though it runs past the frame.
    QTest::newRow("desktop no taller than its title bar")
        << int(RenderDeviceKind::desktop) << QRectF(0, 0, 400, 15) << QRectF(0, 20, 400, 1) << 8.0 << 8.0 << 20.0;
    // The phone screen is the frame inset by 14.4 on each side (400 − 28.8 = 371.2, 860 − 28.8 =
    // 831.2). Its radius 51.6 is the 66 corner less that inset, and a phone has no title bar.
    QTest::newRow("phone") << int(RenderDeviceKind::phone) << QRectF(100, 50, 400, 860)
                           << QRectF(114.4, 64.4, 371.2, 831.2) << 66.0 << 51.6 << 0.0;
}

void tst_RenderDevice::geometry()
{
    QFETCH(int, kind);
    QFETCH(QRectF, frame);
    const RenderDeviceGeometry g(RenderDeviceKind(kind), frame);
    QTEST(g.screen, "screen");
    QFETCH(double, corner);
    QFETCH(double, screenRadius);
    QVERIFY(qFuzzyCompare(g.cornerRadius, corner));
    QFETCH(double, titleBar);
    // qFuzzyCompare fails when one side is zero, so both sides are shifted by 1 to keep the check
    // meaningful for any radius.
    QVERIFY(qFuzzyCompare(g.screenRadius + 1, screenRadius + 1));
    // Title bar heights here are whole numbers or 0, so an exact comparison is enough.
    QCOMPARE(g.titleBarHeight, titleBar);
}

void tst_RenderDevice::screenPathClampsItsCorners_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QPointF>("insideCorner");
    // In the short desktop row the screen spans y 42 to 52, only 10 high and under the 16 radius,
    // so its corners round with 5 and (0.6, 51.6) falls outside.
    QTest::addColumn<QPointF>("outsideCorner");
    // A desktop's top corners are square; its bottom corners are cut.
    QTest::newRow("desktop top left is square")
        << int(RenderDeviceKind::desktop) << QRectF(0, 0, 1000, 600) << QPointF(0.5, 42.5) << QPointF(1, 599);
    // A screen lower than its radius rounds with half its height.
    QTest::newRow("short desktop") << int(RenderDeviceKind::desktop) << QRectF(0, 0, 1000, 52) << QPointF(0.5, 42.5)
                                   << QPointF(0.6, 51.6);
    // The phone screen starts at 14.4 with radius 51.6, so (16, 16) lies in the rounded-off
    // corner, while (200, 15) is just inside the top edge.
    QTest::newRow("phone corners are cut")
        << int(RenderDeviceKind::phone) << QRectF(0, 0, 400, 860) << QPointF(200, 15) << QPointF(16, 16);
}

void tst_RenderDevice::screenPathClampsItsCorners()
{
    QFETCH(int, kind);
    QFETCH(QRectF, frame);
    QFETCH(QPointF, insideCorner);
    QFETCH(QPointF, outsideCorner);
    const RenderDeviceGeometry g(RenderDeviceKind(kind), frame);
    const QPainterPath path = g.screenPath();
    QVERIFY(path.contains(insideCorner));
    QVERIFY(!path.contains(outsideCorner));
    // Rounding the corners does not shrink the path's bounds: it still spans the whole screen
    // rectangle.
    QCOMPARE(path.boundingRect(), g.screen);
}

void tst_RenderDevice::preRenderedShadowPadsTheFrame()
{
    const RenderDeviceGeometry g(RenderDeviceKind::phone, QRectF(0, 0, 400, 860));
    const RenderDeviceShadow shadow = makeDeviceShadow(g, true);
    QVERIFY(!shadow.image.isNull());
    // The shadow pads the 400 × 860 frame by 214.4 in total on each axis, 107.2 on the left. Its
    // rect is therefore 614.4 wide, and the image rounds up to 615 × 1075.
    QCOMPARE(shadow.rect.x(), -107.2);
    QVERIFY(qFuzzyCompare(shadow.rect.width(), 400 + 214.4));
    QCOMPARE(shadow.image.size(), QSize(615, 1075));
    // The shadow falls below the device: more of it under the bottom edge than over the top edge.
    const int x = shadow.image.width() / 2;
    // These rows lie 40 below the frame's bottom and 40 above its top, shifted by the 107.2
    // padding into image coordinates.
    QVERIFY(qAlpha(shadow.image.pixel(x, int(107.2 + 860 + 40))) > qAlpha(shadow.image.pixel(x, int(107.2 - 40))));
    QCOMPARE(hasRenderFormat(shadow.image), true);
}

void tst_RenderDevice::addressFieldLabelShrinksButStaysDrawn()
{
    // A label far wider than the field is still drawn (running past it) rather than dropped.
    const RenderDeviceGeometry g(RenderDeviceKind::desktop, QRectF(0, 0, 800, 500));
    // false selects the light theme; the long brand name becomes the address-field label.
    const RenderDeviceTheme light{
        false, QString(u"Une marque au nom vraiment beaucoup trop long pour le champ"_s), {0.97, 0.97, 0.98, 1}};
    QImage withLabel = canvasImage(QSize(800, 60), {1, 1, 1, 1});
    // Copied before any painting, so both images start from the same white canvas.
    QImage empty = withLabel;
    {
        QPainter p(&withLabel);
        p.setRenderHint(QPainter::Antialiasing);
        drawDesktopChrome(p, g, light);
    }
    {
        QPainter p(&empty);
        p.setRenderHint(QPainter::Antialiasing);
        // The theme is the same apart from the blank label, so any difference between the images
        // comes from the label.
        drawDesktopChrome(p, g, {false, u"   "_s, {0.97, 0.97, 0.98, 1}});
    }
    QVERIFY(withLabel != empty);
    // With a blank label the lock sits alone at the field's centre.
    const QRgb centre = empty.pixel(400, int(0.042 * 800 * 0.5 + 0.04 * 33.6));
    // Row 18 is half the 33.6 title bar of an 800-wide desktop (16.8) plus 0.04 × 33.6 ≈ 1.34. A
    // red channel below 200 there means something darker was drawn over the light chrome.
    QVERIFY(qRed(centre) < 200);
}

void tst_RenderDevice::mockScreenSize_data()
{
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<double>("screenWidth");
    QTest::addColumn<QSize>("expected");
    // The mock screen renders at 1.5 times the screen width: 800 gives 1200 × 750 (16:10), and 300
    // gives 450 × 974.
    QTest::newRow("desktop") << true << 800.0 << QSize(1200, 750);
    QTest::newRow("phone") << false << 300.0 << QSize(450, 974);
    // The width is floored at 64 and the phone height keeps its ratio: 64 × 974 / 450 ≈ 138.5,
    // which rounds to 139.
    QTest::newRow("tiny screen keeps 64 pixels") << false << 10.0 << QSize(64, 139);
}

void tst_RenderDevice::mockScreenSize()
{
    QFETCH(bool, desktop);
    QFETCH(double, screenWidth);
    const QImage image = makeMockScreenImage(desktop, screenWidth, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, true);
    QTEST(image.size(), "expected");
    QVERIFY(hasRenderFormat(image));
}

void tst_RenderDevice::goldens_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("desktop mock-up") << u"device-desktop-dark"_s;
    QTest::newRow("phone mock-up") << u"device-phone-light"_s;
    QTest::newRow("mock desktop screen") << u"mock-desktop-screen-light"_s;
    QTest::newRow("mock phone screen") << u"mock-phone-screen-dark"_s;
    QTest::newRow("frosted glass panel") << u"frosted-glass-panel"_s;
}

void tst_RenderDevice::goldens()
{
    QFETCH(QString, name);
    QImage image;
    // The golden name selects the scene; any name not matched here draws the frosted glass panel.
    if (name == u"device-desktop-dark"_s) {
        image = deviceScene(RenderDeviceKind::desktop, warmStyle(), QSize(720, 540), QRectF(60, 70, 600, 380));
    } else if (name == u"device-phone-light"_s) {
        image = deviceScene(RenderDeviceKind::phone, lightStyle(), QSize(400, 640), QRectF(110, 60, 180, 390));
    } else if (name == u"mock-desktop-screen-light"_s) {
        const VisualPalette p(lightStyle());
        image = makeMockScreenImage(true, 400, p.primary, p.secondary, p.accent, false);
    } else if (name == u"mock-phone-screen-dark"_s) {
        const VisualPalette p(warmStyle());
        image = makeMockScreenImage(false, 200, p.primary, p.secondary, p.accent, true);
    } else {
        // A translucent panel over a blurred, saturated copy of stripes drawn underneath.
        image = canvasImage(QSize(480, 360), {0.08, 0.07, 0.1, 1});
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 8; ++i)
            painter.fillRect(QRectF(i * 60, 0, 30, 360), RenderColor{0.9, 0.4 + 0.07 * i, 0.3, 1}.toQColor());
        painter.setBrush(QColor(40, 120, 255));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(330, 200), 90, 90);
        // Builds the glass from the canvas as drawn so far. At scale 0.5 it is 240 × 180, and the
        // drawImage below stretches it back over the full 480 × 360 canvas.
        const QImage glass = makeFrostedGlass(image, 0.026 * 480, 1.45, 0, 0.5);
        const QRectF panel(60, 80, 360, 200);
        // One path serves as clip, tint and outline, so the three stay aligned.
        const QPainterPath shape = clampedRoundedRect(panel, 36);
        // save and restore limit the clip to the glass and the tint, so the outline stroke after
        // restore is not cut to the panel's inside.
        painter.save();
        painter.setClipPath(shape);
        painter.drawImage(QRectF(0, 0, 480, 360), glass);
        painter.fillPath(shape, RenderColor{1, 1, 1, 0.12}.toQColor());
        painter.restore();
        painter.strokePath(shape, QPen(RenderColor{1, 1, 1, 0.3}.toQColor(), 1.5));
    }
    VESKO_COMPARE_GOLDEN(image, name);
}

VESKO_GUI_TEST_MAIN(tst_RenderDevice)
#include "tst_RenderDevice.moc"
