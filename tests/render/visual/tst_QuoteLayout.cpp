/*
 * Tests for QuoteLayout, which measures a quote card made of an optional eyebrow, a quotation-mark
 * row, the quote text, divider gaps and an attribution row of logo, source, name and stat. Each
 * case builds a VisualCanvas through canvasWith with Inter fonts, lays the content out at a width,
 * a padding and a scale, and checks the gaps and heights against numbers worked by hand. Changing
 * a spacing constant in the layout therefore means changing these expectations too. The fonts are
 * registered once before any case runs.
 */
#include "render/visual/QuoteLayout.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/VisualCanvas.h"
#include "support/TestMain.h"

#include "support/TestMain.h"
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// Starts from a default style with only the fonts and brand name set. When logo is false the logo
// is cleared; otherwise the canvas keeps whatever logo it was built with.
VisualCanvas canvasWith(VisualFormat format, bool logo, const QString &name)
{
    VisualStyle style;
    style.headlineFontName = u"Inter"_s;
    style.bodyFontName = u"Inter"_s;
    style.brandName = name;
    VisualCanvas canvas(style, format, VisualTemplate::quote);
    if (!logo)
        canvas.logo = QImage();
    return canvas;
}

bool near(double a, double b)
{
    // An absolute tolerance of 1e-6 absorbs floating-point drift in the hand-worked sums.
    return std::abs(a - b) < 1e-6;
}

// This passage is long enough that, in landscape at width 500, it needs more than the line limit
// even at its smallest size.
const QString longQuote = u"Depuis que nous planifions avec cet outil, chaque semaine commence sereinement : les "
                          u"publications partent à l'heure, les visuels suivent la charte et l'équipe entière "
                          u"gagne des heures précieuses sur chaque campagne, chaque lancement et chaque saison."_s;

} // namespace

class tst_QuoteLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerRenderFonts(); }
    void workedSquareCard();
    void scaledLandscapeKeepsTheStatTermInUnits();
    void emptyQuoteAddsNoQuoteGaps();
    void attributionRow_data();
    void attributionRow();
    void longQuoteStopsShrinkingAtItsFloor();
    void nothingButTheMark();
    void enclosingQuotationMarksAreLeftToTheCard_data();
    void enclosingQuotationMarksAreLeftToTheCard();
};

void tst_QuoteLayout::workedSquareCard()
{
    const VisualCanvas canvas = canvasWith(VisualFormat::square, true, u"Nord"_s);
    const VisualContent content{
        u"avis"_s, u"Un outil qui change notre semaine de travail."_s, u"Claire, gérante"_s, u"4,9/5"_s, {}};
    const QuoteLayout layout(canvas, content, 800, 60, 1);
    QVERIFY(layout.eyebrow.has_value());
    QVERIFY(near(layout.eyebrow->size.height(), 48.3));
    // The mark row is as tall as the larger of the mark's glyph bounds and the 48.3 used for the
    // eyebrow.
    QVERIFY(near(layout.markRowHeight, std::max(layout.markBounds.height(), 48.3)));
    QVERIFY(near(layout.gapQuote, 34));
    QVERIFY(near(layout.gapDivider, 52));
    QVERIFY(near(layout.gapAttribution, 40));
    QVERIFY(layout.attributionHeight >= 70.5 - 1e-9);
    QVERIFY(layout.nameLine.has_value());
    // The padding of 60 appears twice, once above and once below the card, and each gap sits
    // between its two rows.
    QVERIFY(near(layout.height,
                 2 * 60 + layout.markRowHeight + 34 + layout.quote.height() + 52 + 40 + layout.attributionHeight));
}

void tst_QuoteLayout::scaledLandscapeKeepsTheStatTermInUnits()
{
    const VisualCanvas canvas = canvasWith(VisualFormat::landscape, false, QString());
    const VisualContent content{{}, u"Court"_s, {}, u"+25%"_s, {}};
    const QuoteLayout layout(canvas, content, 700, 30, 0.8);
    // In landscape every unit is scaled by 0.62, then by the scale passed in: 0.62 × 0.8 = 0.496,
    // so gapQuote is 34 × 0.496 = 16.864.
    const double k = 0.62 * 0.8;
    QVERIFY(near(layout.gapQuote, 34 * k));
    QVERIFY(near(layout.gapDivider, 52 * k));
    QVERIFY(near(layout.statSize, 30 * k));
    QVERIFY(near(layout.logoSide, 62 * k));
    // Stat only: the row is the chip's height.
    QVERIFY(near(layout.attributionHeight, 2.35 * 30 * k));
}

void tst_QuoteLayout::emptyQuoteAddsNoQuoteGaps()
{
    const VisualCanvas canvas = canvasWith(VisualFormat::square, false, u"Nord"_s);
    // A quote made only of spaces sets no lines, so neither the quote height nor the divider gap
    // is added.
    const QuoteLayout layout(canvas, {{}, u"   "_s, {}, {}, {}}, 800, 60, 1);
    QVERIFY(layout.quote.lines.isEmpty());
    QCOMPARE(layout.gapDivider, 0.0);
    const RenderFontMetrics name = fontMetrics(layout.nameFont);
    // The padding gives 2 × 60 = 120, and with no source the attribution row is just the brand
    // name line, ascent plus descent.
    QVERIFY(near(layout.height, 120 + layout.markRowHeight + 40 + name.ascent + name.descent));
}

void tst_QuoteLayout::attributionRow_data()
{
    QTest::addColumn<bool>("logo");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("what");
    QTest::newRow("logo only") << true << QString() << u"logo"_s;
    QTest::newRow("source only") << false << u"Claire, gérante"_s << u"source"_s;
}

void tst_QuoteLayout::attributionRow()
{
    QFETCH(bool, logo);
    QFETCH(QString, source);
    QFETCH(QString, what);
    VisualCanvas canvas = canvasWith(VisualFormat::portrait, logo, QString());
    // canvasWith only clears the logo, so the logo row sets a 10 × 10 image itself rather than
    // depend on the canvas default.
    if (logo)
        canvas.logo = QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
    const QuoteLayout layout(canvas, {{}, u"Citation"_s, source, {}, {}}, 800, 60, 1);
    if (what == u"logo"_s)
        QVERIFY(near(layout.attributionHeight, 66));
    else
        QVERIFY(near(layout.attributionHeight, 6 + layout.source.height()));
}

void tst_QuoteLayout::longQuoteStopsShrinkingAtItsFloor()
{
    const VisualCanvas canvas = canvasWith(VisualFormat::landscape, false, QString());
    // Four lines at most in landscape: this quote needs more even at 0.75 and is kept as laid out.
    const QuoteLayout layout(canvas, {{}, longQuote, {}, {}, {}}, 500, 30, 1);
    QVERIFY(layout.quote.lines.size() > 4);
    // The size is held at its floor of 0.75: 62 × 0.62 × 0.75 = 28.83 per em, times 1.16 line
    // spacing gives about 33.44.
    QVERIFY(near(layout.quote.lineHeight, 62 * 0.62 * 0.75 * 1.16));
}

void tst_QuoteLayout::nothingButTheMark()
{
    const VisualCanvas canvas = canvasWith(VisualFormat::story, false, QString());
    const QuoteLayout layout(canvas, {}, 800, 70, 1);
    QCOMPARE(layout.attributionHeight, 0.0);
    // With empty content only the mark row remains, between a padding of 70 above and 70 below.
    QVERIFY(near(layout.height, 140 + layout.markRowHeight));
    QVERIFY(layout.markBounds.height() > 50);
}

void tst_QuoteLayout::enclosingQuotationMarksAreLeftToTheCard_data()
{
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("set");
    QTest::newRow("French marks with no-break spaces")
        << u"« Le meilleur pain du quartier »"_s << u"Le meilleur pain du quartier"_s;
    QTest::newRow("narrow no-break spaces") << u"\u00AB\u202FOui\u202F\u00BB"_s << u"Oui"_s;
    QTest::newRow("English marks") << u"“Simple et rapide.”"_s << u"Simple et rapide."_s;
    QTest::newRow("straight marks") << u"  \"Bravo\"  "_s << u"Bravo"_s;
    QTest::newRow("no marks") << u"Un outil précieux"_s << u"Un outil précieux"_s;
    // Only a single pair wrapping the whole text is removed; inner quotations, two separate
    // quotations and an unmatched opening mark are left as written.
    QTest::newRow("a quotation inside the text") << u"Elle a dit « oui » hier"_s << u"Elle a dit « oui » hier"_s;
    QTest::newRow("two quotations") << u"« Oui » et « non »"_s << u"« Oui » et « non »"_s;
    QTest::newRow("only an opening mark") << u"« Oui"_s << u"« Oui"_s;
}

void tst_QuoteLayout::enclosingQuotationMarksAreLeftToTheCard()
{
    QFETCH(QString, headline);
    QFETCH(QString, set);
    QCOMPARE(QuoteLayout::bareQuotation(headline), set);
    // The layout sets exactly that text: as many lines as the bare text alone.
    const VisualCanvas canvas = canvasWith(VisualFormat::square, false, QString());
    const QuoteLayout quoted(canvas, {{}, headline, {}, {}, {}}, 800, 60, 1);
    const QuoteLayout bare(canvas, {{}, set, {}, {}, {}}, 800, 60, 1);
    // Equal line widths show that the quoted headline was laid out from the bare text rather than
    // with its marks.
    QCOMPARE(quoted.quote.widths, bare.quote.widths);
}

VESKO_GUI_TEST_MAIN(tst_QuoteLayout)
#include "tst_QuoteLayout.moc"
