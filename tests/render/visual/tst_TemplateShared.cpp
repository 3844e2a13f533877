/*
 * Checks the building blocks shared by templates: the width of a logo and brand-name lockup, the
 * contrast walk that picks a chip icon colour, shrinking a text stack to a height, shrinking a
 * single line to a width, and a golden image of all stack elements. The helpers build a dark
 * style, a solid logo of any size and a stack spec long enough to overflow, so each test sets up
 * its canvas and compares against values computed here from the same formulas. Fonts are
 * registered first so measured widths are stable.
 */
#include "RenderStyles.h"
#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/TemplateShared.h"
#include "support/GoldenImage.h"
#include "support/TestMain.h"

#include "support/TestMain.h"
#include <QPainter>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

VisualStyle darkStyle()
{
    return test::nordStyle(u"Nord"_s);
}

QImage solidImage(QSize size)
{
    // Any solid image serves: only its size matters to the lockup width.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

VisualStackSpec longSpec()
{
    VisualStackSpec spec;
    spec.eyebrow = u"Nouveau"_s;
    spec.headline = u"Un titre très long qui ne tiendra jamais dans la hauteur qu'on lui laisse ici"_s;
    spec.subtext = u"Et un texte d'appui tout aussi long pour remplir encore davantage la colonne."_s;
    spec.cta = u"Essayer"_s;
    spec.headlineSize = 100;
    spec.subtextSize = 36;
    spec.eyebrowSize = 22;
    spec.ctaSize = 30;
    spec.maxWidth = 900;
    spec.align = VisualAlign::center;
    return spec;
}

} // namespace

class tst_TemplateShared : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerRenderFonts(); }
    void lockupWidth_data();
    void lockupWidth();
    void chipIconWalksToContrastThree_data();
    void chipIconWalksToContrastThree();
    void stackFitStopsAtItsFloor();
    void stackThatFitsIsNotShrunk();
    void fittedLineStopsAfterFourSteps();
    void stacksAndPillsGolden();
};

void tst_TemplateShared::lockupWidth_data()
{
    QTest::addColumn<QSize>("logo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // "logo", "logo+name", "name", "none"
    // 400 / 100 = 4 is above 2.2, so the logo stands alone at min(3.4 × 56, 4 × 56) = 190.4.
    QTest::newRow("wordmark above 2.2 drops the name") << QSize(400, 100) << u"Nord"_s << u"logo"_s;
    QTest::newRow("aspect 2.2 keeps the name") << QSize(220, 100) << u"Nord"_s << u"logo+name"_s;
    QTest::newRow("square logo and name") << QSize(100, 100) << u"Nord"_s << u"logo+name"_s;
    QTest::newRow("name alone") << QSize() << u"Nord"_s << u"name"_s;
    QTest::newRow("nothing") << QSize() << QString() << u"none"_s;
}

void tst_TemplateShared::lockupWidth()
{
    QFETCH(QSize, logo);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    VisualStyle style = darkStyle();
    style.brandName = name;
    VisualCanvas canvas(style, VisualFormat::square, VisualTemplate::announcement);
    canvas.logo = logo.isValid() ? solidImage(logo) : QImage();
    // hasLockup is set by hand to match the logo and name just assigned.
    canvas.hasLockup = !canvas.logo.isNull() || !name.isEmpty();
    const double s = 56;
    // The name is measured at half the lockup height in Inter DemiBold, with a letter spacing of
    // −0.005 × height.
    const double nameWidth =
        makeTextLine(name, resolveFont(u"Inter"_s, 0.5 * s, QFont::DemiBold, true), -0.005 * s).width;
    // The logo is as wide as its aspect times the height, capped at 3.4 heights.
    const double logoWidth = logo.isValid() ? std::min(3.4 * s, double(logo.width()) / logo.height() * s) : 0;
    double width = 0;
    if (expected == u"logo"_s)
        width = logoWidth;
    else if (expected == u"logo+name"_s)
        width = logoWidth + 0.3 * s + nameWidth;
    else if (expected == u"name"_s)
        width = nameWidth;
    QVERIFY2(std::abs(vesko::lockupWidth(canvas, s) - width) < 1e-6,
             qPrintable(u"%1 vs %2"_s.arg(vesko::lockupWidth(canvas, s)).arg(width)));
}

void tst_TemplateShared::chipIconWalksToContrastThree_data()
{
    QTest::addColumn<RenderColor>("accent");
    QTest::addColumn<RenderColor>("fill");
    QTest::addColumn<RenderColor>("target");
    QTest::newRow("dark accent on a dark chip")
        << RenderColor{0.1, 0.1, 0.3, 1} << RenderColor{0.12, 0.12, 0.15, 1} << nearWhite;
    QTest::newRow("pale accent on a white chip")
        << RenderColor{0.95, 0.9, 0.6, 1} << RenderColor{1, 1, 1, 1} << nearBlack;
    QTest::newRow("readable accent stays")
        << RenderColor{1, 0.48, 0.35, 1} << RenderColor{0.12, 0.12, 0.15, 1} << nearWhite;
}

void tst_TemplateShared::chipIconWalksToContrastThree()
{
    QFETCH(RenderColor, accent);
    QFETCH(RenderColor, fill);
    QFETCH(RenderColor, target);
    // The accent is mixed towards the target until its contrast against the chip fill reaches 3.
    const RenderColor icon = walkToContrast(accent, target, fill, 3);
    QVERIFY(contrastRatio(icon, fill) >= 3);
    // It is the first step that reaches 3: one step less does not.
    for (int step = 1; step <= 20; ++step) {
        if (accent.mixedTowards(target, step * 0.05) == icon) {
            QVERIFY(contrastRatio(accent.mixedTowards(target, (step - 1) * 0.05), fill) < 3);
            return;
        }
    }
    // If no step matches, the accent already has enough contrast and is returned unchanged.
    QCOMPARE(icon, accent);
}

void tst_TemplateShared::stackFitStopsAtItsFloor()
{
    const VisualCanvas canvas(darkStyle(), VisualFormat::square, VisualTemplate::announcement);
    const VisualStack fitted = fitStack(canvas, longSpec(), 10);
    double floor = 1;
    // Twenty shrink steps of 0.94 give about 0.29 of the full size, the floor the fit stops at.
    for (int i = 0; i < 20; ++i)
        floor *= 0.94;
    QVERIFY(floor <= 0.3);
    QCOMPARE(fitted.totalHeight(), VisualStack(canvas, longSpec(), floor).totalHeight());
    // At the floor the stack is still taller than the 10 pixels asked for, and is kept.
    QVERIFY(fitted.totalHeight() > 10);
}

void tst_TemplateShared::stackThatFitsIsNotShrunk()
{
    const VisualCanvas canvas(darkStyle(), VisualFormat::square, VisualTemplate::announcement);
    const VisualStack full(canvas, longSpec(), 1);
    // A stack that fits exactly is returned at full size.
    QCOMPARE(fitStack(canvas, longSpec(), full.totalHeight()).totalHeight(), full.totalHeight());
    const VisualStack once = fitStack(canvas, longSpec(), full.totalHeight() - 1);
    QVERIFY(once.totalHeight() <= full.totalHeight() - 1 || once.totalHeight() < full.totalHeight());
}

void tst_TemplateShared::fittedLineStopsAfterFourSteps()
{
    // A fixed spacing of 10 pixels per character does not shrink with the font: the line can never fit.
    QFont font = systemFont(100, QFont::Bold);
    // The font is passed by reference and shrunk in place by the fit.
    const RenderTextLine line = fitLineToWidth(u"1 250 000 000 €"_s, font, 10, 100);
    QVERIFY(line.width > 100); // still too wide, drawn as it is
    const double unshrunk = makeTextLine(u"1 250 000 000 €"_s, systemFont(100, QFont::Bold), 10).width;
    // The first step scales by 100 / width × 0.99 and three more by 0.97 each: four steps in all,
    // then the line is kept.
    QVERIFY(std::abs(fontPixelSize(font) - 100 * 100 / unshrunk * 0.99 * 0.97 * 0.97 * 0.97) < 1e-6);
}

void tst_TemplateShared::stacksAndPillsGolden()
{
    // The four kinds of stack element on a dark canvas: eyebrow pill, hero with glow and gradient, headline
    // gradient, subtext and call-to-action pill.
    VisualCanvas canvas(darkStyle(), VisualFormat::square, VisualTemplate::stat);
    QImage image = makeRenderBitmap(QSize(1080, 1080));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(image.rect(), canvas.palette.background.toQColor());
    VisualStackSpec spec;
    spec.eyebrow = u"nouveau"_s;
    spec.hero = u"+25%"_s;
    spec.headline = u"Planifiez toute la semaine"_s;
    spec.subtext = u"Toutes vos marques au même endroit."_s;
    spec.cta = u"Essayer"_s;
    spec.heroSize = 240;
    spec.headlineSize = 80;
    spec.subtextSize = 34;
    spec.eyebrowSize = 22;
    spec.ctaSize = 30;
    spec.maxWidth = 900;
    spec.align = VisualAlign::center;
    // The stack is drawn at x = 540, half the 1080-pixel canvas width.
    drawStack(canvas, painter, VisualStack(canvas, spec, 1), 540, 120);
    painter.end();
    // The comparison uses a thumbnail of the render made with factor 2.
    VESKO_COMPARE_GOLDEN(vesko::test::goldenThumbnail(image, 2), u"stack-elements"_s);
}

VESKO_GUI_TEST_MAIN(tst_TemplateShared)
#include "tst_TemplateShared.moc"
