/*
 * Checks how VisualStack lays out the eyebrow, hero, headline, subtext and call-to-action of a
 * VisualStackSpec on a square canvas. It covers which entries appear, their order, the gap before
 * each, and the fitting rule for each kind. sized fills every size and line limit but no text, so
 * each test sets only the texts and the field it probes. The third constructor argument is a
 * scale; the numbers below are at scale 1.
 */
#include "render/visual/RenderFonts.h"
#include "render/visual/VisualCanvas.h"
#include "render/visual/VisualStack.h"
#include "support/TestMain.h"

#include "support/TestMain.h"
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

// Lets a VisualStackSpec be stored in a QTest data column.
Q_DECLARE_METATYPE(VisualStackSpec)

namespace {

// Inter for both fonts keeps the eyebrow comparable with makeEyebrowPill called with Inter below.
VisualCanvas squareCanvas()
{
    VisualStyle style;
    style.headlineFontName = u"Inter"_s;
    style.bodyFontName = u"Inter"_s;
    return VisualCanvas(style, VisualFormat::square, VisualTemplate::announcement);
}

// Sizes and limits only, no text, so an entry appears only when a test gives it text.
VisualStackSpec sized(VisualStackSpec spec)
{
    spec.heroSize = 200;
    spec.headlineSize = 72;
    spec.subtextSize = 30;
    spec.eyebrowSize = 20;
    spec.ctaSize = 26;
    spec.maxWidth = 900;
    spec.headlineLines = 3;
    spec.subtextLines = 3;
    return spec;
}

using Kinds = QList<int>;

// Kinds become ints so QTEST can compare the order as a plain list.
Kinds kindsOf(const VisualStack &stack)
{
    Kinds kinds;
    for (const auto &e : stack.elements)
        kinds.append(int(e.kind));
    return kinds;
}

} // namespace

class tst_VisualStack : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerRenderFonts(); }
    void entriesAndGaps_data();
    void entriesAndGaps();
    void eyebrowIsUpperCaseInAPill();
    void heroShrinksAtMostFourTimes();
    void headlineThatCannotFitKeepsItsBrokenWord();
    void centredSubtextWrapsNarrower();
    void narrowColumnStillGivesTheCallToActionRoom();
    void scaleShrinksEverything();
};

void tst_VisualStack::entriesAndGaps_data()
{
    using K = VisualStack::Kind;
    QTest::addColumn<VisualStackSpec>("spec");
    QTest::addColumn<Kinds>("kinds");
    QTest::addColumn<QList<double>>("gaps");
    VisualStackSpec all = sized({});
    all.eyebrow = u"nouveau"_s;
    all.hero = u"+25%"_s;
    all.headline = u"Planifiez plus vite"_s;
    all.subtext = u"Toutes vos marques au même endroit."_s;
    all.cta = u"Essayer"_s;
    // The gap depends on the entry before: hero after eyebrow 20, headline after hero 0.3 × 72 =
    // 21.6, subtext 0.85 × 30 = 25.5, call to action 1.9 × 26 = 49.4, and the first entry 0.
    QTest::newRow("all five") << all
                              << Kinds{int(K::eyebrow), int(K::hero), int(K::headline), int(K::subtext), int(K::cta)}
                              << QList<double>{0, 20, 0.3 * 72, 0.85 * 30, 1.9 * 26};
    VisualStackSpec noHero = all;
    noHero.heroSize = 0; // a hero without size is left out even with a text
    // With the hero gone, the headline follows the eyebrow and its gap grows to 0.42 × 72 = 30.24.
    QTest::newRow("eyebrow then headline")
        << noHero << Kinds{int(K::eyebrow), int(K::headline), int(K::subtext), int(K::cta)}
        << QList<double>{0, 0.42 * 72, 0.85 * 30, 1.9 * 26};
    VisualStackSpec onlyCta = sized({});
    onlyCta.cta = u"Go"_s;
    // A lone entry is also first, so its gap is 0.
    QTest::newRow("only a call to action") << onlyCta << Kinds{int(K::cta)} << QList<double>{0};
    VisualStackSpec eyebrowSubtext = sized({});
    eyebrowSubtext.eyebrow = u"info"_s;
    eyebrowSubtext.subtext = u"Texte"_s;
    // Subtext right after the eyebrow keeps the same 0.85 × 30 gap it has after a headline.
    QTest::newRow("subtext after eyebrow")
        << eyebrowSubtext << Kinds{int(K::eyebrow), int(K::subtext)} << QList<double>{0, 0.85 * 30};
    VisualStackSpec blank = sized({});
    blank.eyebrow = u"  "_s;
    blank.headline = u"\n"_s;
    // Whitespace-only texts count as absent, leaving no entries at all.
    QTest::newRow("blank texts") << blank << Kinds{} << QList<double>{};
}

void tst_VisualStack::entriesAndGaps()
{
    QFETCH(VisualStackSpec, spec);
    QFETCH(QList<double>, gaps);
    const VisualStack stack(squareCanvas(), spec, 1);
    QTEST(kindsOf(stack), "kinds");
    double total = 0;
    for (qsizetype i = 0; i < stack.elements.size(); ++i) {
        const auto &e = stack.elements[i];
        // Compared with a tolerance because the gaps are products of doubles.
        QVERIFY2(std::abs(e.gap - gaps[i]) < 1e-9, qPrintable(u"entry %1 gap %2"_s.arg(i).arg(e.gap)));
        QVERIFY(e.height > 0);
        QVERIFY(e.width > 0);
        total += e.gap + e.height;
    }
    // totalHeight must equal the sum of every gap and height.
    QVERIFY(std::abs(stack.totalHeight() - total) < 1e-9);
    // width has a value exactly when at least one entry exists.
    QCOMPARE(stack.width().has_value(), !stack.elements.isEmpty());
}

void tst_VisualStack::eyebrowIsUpperCaseInAPill()
{
    VisualStackSpec spec = sized({});
    spec.eyebrow = u"  nouveau "_s;
    const VisualStack stack(squareCanvas(), spec, 1);
    const VisualPill &pill = stack.elements.first().pill;
    // The pill has to measure the trimmed, upper-cased text at the eyebrow size of 20.
    const VisualPill upper = makeEyebrowPill(u"Inter"_s, u"NOUVEAU"_s, 20);
    QCOMPARE(pill.textWidth, upper.textWidth);
    QCOMPARE(pill.size.height(), 46.0);
    // At size 20 the pill is 46 high and 3.35 × 20 = 67 wider than its text.
    QVERIFY(std::abs(pill.size.width() - (3.35 * 20 + pill.textWidth)) < 1e-9);
}

void tst_VisualStack::heroShrinksAtMostFourTimes()
{
    VisualStackSpec spec = sized({});
    spec.hero = u"123 456 789 012 345"_s;
    spec.maxWidth = 100;
    const VisualStack stack(squareCanvas(), spec, 1);
    const VisualHero &hero = stack.elements.first().hero;
    const double fitted = fontPixelSize(hero.font);
    // One proportional step then at most three of 3 %: never below that, even if still too wide.
    const double unshrunk = makeTextLine(spec.hero, systemFont(200, QFont::Bold), -7).width;
    // For a 100-pixel column: 200 scaled by 100 over the unshrunk width, times 0.99, then three 3
    // % steps; an unshrunk width of 1000 gives 20 × 0.99 × 0.913 ≈ 18.1.
    const double floor = 200 * 100 / unshrunk * 0.99 * 0.97 * 0.97 * 0.97;
    // The extra 2 % slack absorbs rounding of the chosen font size.
    QVERIFY2(fitted >= floor * 0.98, qPrintable(u"%1 < %2"_s.arg(fitted).arg(floor)));
    QVERIFY(hero.ascent > 0 && hero.height >= hero.ascent);
}

void tst_VisualStack::headlineThatCannotFitKeepsItsBrokenWord()
{
    VisualStackSpec spec = sized({});
    spec.headline = u"Anticonstitutionnellement"_s;
    spec.maxWidth = 300;
    const VisualStack stack(squareCanvas(), spec, 1);
    // One word wider than 300 pixels must be broken, and the block records that it was.
    QVERIFY(stack.elements.first().block.brokeInsideWord);
}

void tst_VisualStack::centredSubtextWrapsNarrower()
{
    VisualStackSpec spec = sized({});
    spec.subtext = u"Un texte d'appui assez long pour aller à la ligne plusieurs fois de suite ici."_s;
    spec.maxWidth = 500;
    spec.align = VisualAlign::center;
    const VisualStack centred(squareCanvas(), spec, 1);
    for (double w : centred.elements.first().block.widths)
        QVERIFY(w <= 450 + 0.5);
}

void tst_VisualStack::narrowColumnStillGivesTheCallToActionRoom()
{
    VisualStackSpec spec = sized({});
    spec.cta = u"Go"_s;
    spec.maxWidth = 10;
    const VisualStack stack(squareCanvas(), spec, 1);
    const VisualPill &pill = stack.elements.first().pill;
    // "Go" at 26 px is narrower than the 40 pixels it is always allowed: no shrinking.
    QCOMPARE(fontPixelSize(pill.font), 26.0);
    // Width is the text plus padding of 3 × 1.35 × 26 = 105.3.
    QVERIFY(std::abs(pill.size.width() - (pill.textWidth + 3 * 1.35 * 26)) < 1e-9);
    // Height is the larger of 2.6 × 26 = 67.6 and 2.2 × 26 = 57.2, so 67.6.
    QCOMPARE(pill.size.height(), std::max(2.6 * 26, 2.2 * 26));
}

void tst_VisualStack::scaleShrinksEverything()
{
    VisualStackSpec spec = sized({});
    spec.eyebrow = u"info"_s;
    spec.headline = u"Titre"_s;
    spec.cta = u"Voir"_s;
    const double full = VisualStack(squareCanvas(), spec, 1).totalHeight();
    const double half = VisualStack(squareCanvas(), spec, 0.5).totalHeight();
    // Halving the scale about halves the height; 2 pixels cover rounding in font sizes and text
    // metrics.
    QVERIFY(std::abs(half - full / 2) < 2);
}

VESKO_GUI_TEST_MAIN(tst_VisualStack)
#include "tst_VisualStack.moc"
