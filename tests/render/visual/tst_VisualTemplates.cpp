#include "RenderStyles.h"
#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/VisualCanvas.h"
#include "render/visual/VisualOutput.h"
#include "support/GoldenImage.h"
#include "support/TestMain.h"

#include "support/ImageBytes.h"
#include "support/TestMain.h"
#include <QPainter>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// A square logo: a rounded coloured tile with a white bar, drawn here so the fixture needs no file.
QByteArray fixtureLogo()
{
    QImage logo(256, 256, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2B, 0x59, 0xFF));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, 256, 256), 56, 56);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(60, 110, 136, 36), 18, 18);
    p.drawEllipse(QPointF(128, 70), 26, 26);
    p.end();
    return test::pngOf(logo);
}

// A product screenshot: a light page with a header bar and a few blocks.
QByteArray fixtureScreenshot()
{
    QImage shot(800, 500, QImage::Format_ARGB32);
    shot.fill(QColor(246, 247, 250));
    QPainter p(&shot);
    p.fillRect(QRect(0, 0, 800, 60), QColor(43, 89, 255));
    for (int i = 0; i < 3; ++i)
        p.fillRect(QRect(40 + i * 250, 100, 220, 140), QColor(220 - i * 30, 228, 240));
    p.fillRect(QRect(40, 280, 720, 180), QColor(255, 255, 255));
    p.end();
    return test::pngOf(shot);
}

VisualStyle fixtureKit()
{
    VisualStyle style = test::nordStyle(u"Atelier Nord"_s);
    style.logoData = fixtureLogo();
    style.screenshot = fixtureScreenshot();
    return style;
}

// The second kit: light, no logo, no screenshot, a blank brand name.
VisualStyle bareKit()
{
    VisualStyle style;
    style.brandName = u"   "_s;
    style.primaryHex = u"E4572E"_s;
    style.secondaryHex = u"F3A712"_s;
    style.accentHex = u"29335C"_s;
    style.backgroundHex = u"F7F3EC"_s;
    style.headlineFontName = u"Famille Absente"_s;
    style.bodyFontName = QString();
    return style;
}

VisualContent fixtureContent()
{
    return {u"Nouveau"_s, u"Planifiez toute la semaine en une fois"_s, u"Rapide · Sûr · Privé · Sans engagement"_s,
            u"4,8/5"_s, u"Essayer"_s};
}

QImage render(const VisualStyle &style, VisualTemplate t, VisualFormat f, const VisualContent &content)
{
    return renderCanvasImage(VisualCanvas(style, f, t), t, content);
}

} // namespace

class tst_VisualTemplates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void goldens_data();
    void goldens();
};

void tst_VisualTemplates::initTestCase()
{
    QVERIFY2(registerRenderFonts(), "the renderer's fonts (fonts-inter, fonts-noto-core) are not installed");
}

void tst_VisualTemplates::goldens_data()
{
    QTest::addColumn<int>("visualTemplate");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("bare");
    // Every template in two formats with each kit, so that all four formats (and both arrangements of the
    // templates that have two) are covered while the reference files stay small.
    for (VisualTemplate t : allVisualTemplates()) {
        for (VisualFormat f : {VisualFormat::portrait, VisualFormat::landscape})
            QTest::newRow(qPrintable(rawValue(t) + u'-' + rawValue(f))) << int(t) << int(f) << false;
        for (VisualFormat f : {VisualFormat::square, VisualFormat::story})
            QTest::newRow(qPrintable(rawValue(t) + u'-' + rawValue(f) + u"-bare"_s)) << int(t) << int(f) << true;
    }
}

void tst_VisualTemplates::goldens()
{
    QFETCH(int, visualTemplate);
    QFETCH(int, format);
    QFETCH(bool, bare);
    const QImage image = render(bare ? bareKit() : fixtureKit(), VisualTemplate(visualTemplate), VisualFormat(format),
                                fixtureContent());
    QCOMPARE(image.size(), pixelSize(VisualFormat(format)));
    VESKO_COMPARE_GOLDEN(vesko::test::goldenThumbnail(image, 6),
                         u"templates/"_s + QString::fromLatin1(QTest::currentDataTag()));
}

VESKO_GUI_TEST_MAIN(tst_VisualTemplates)
#include "tst_VisualTemplates.moc"
