/*
 * Checks the text layer of the visual renderer: which font face a requested name resolves to,
 * single-line widths, wrapped blocks and how they break, shrinking a text towards a floor size,
 * cutting it with an ellipsis, balancing line widths, glyph outlines and tabular figures.
 * initTestCase fails if the renderer's fonts cannot be registered, since every test depends on
 * those faces. Resolved fonts are read back through QRawFont, so the tests check the face actually
 * chosen rather than the family a QFont merely asks for. Layout results carry lines with a start
 * and length in the text, one width per line, and a flag set when a word had to be split.
 */
#include "render/visual/RenderFonts.h"
#include "render/visual/RenderText.h"
#include "support/TestMain.h"

#include "support/TestMain.h"
#include <QRawFont>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

QString faceFamily(const QFont &font)
{
    // QRawFont reports the family of the face the font really resolves to, which is what these
    // tests must compare.
    return QRawFont::fromFont(font).familyName();
}

int faceWeight(const QFont &font)
{
    return QRawFont::fromFont(font).weight();
}

// A long sentence that needs several lines at the column widths used below.
const QString longText = u"Une nouvelle façon de planifier chaque publication de la semaine sans effort"_s;

} // namespace

class tst_RenderText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void systemFontNames_data();
    void systemFontNames();
    void substitutesAreRejected();
    void boldUsesARealBoldFace();
    void aFaceNameIsNotMadeBolder();
    void fontMatchesName_data();
    void fontMatchesName();
    void lineWidths();
    void blankTextHasNoLines();
    void wordBreaks_data();
    void wordBreaks();
    void separatorDotsStayWithTheWordBefore();
    void fittingStopsAtItsFloor();
    void fittingKeepsAFittingText();
    void fittingWithinCutsTheLastLine();
    void lineShrinksThenIsCut();
    void balancingNeverAddsLinesOrBreaksWords_data();
    void balancingNeverAddsLinesOrBreaksWords();
    void glyphOutlines();
    void tabularFiguresShareOneWidth();
};

void tst_RenderText::initTestCase()
{
    QVERIFY2(registerRenderFonts(), "the renderer's fonts (fonts-inter, fonts-noto-core) are not installed");
}

void tst_RenderText::systemFontNames_data()
{
    QTest::addColumn<QString>("name");
    // Empty and blank names and the listed names all stand for the system font.
    for (const QString &name : {u""_s, u"   "_s, u"System"_s, u"SF Pro"_s, u"SF Pro Display"_s, u"sf compact"_s,
                                u".SF NS"_s, u"San Francisco"_s})
        QTest::newRow(qPrintable(u"«%1»"_s.arg(name))) << name;
}

void tst_RenderText::systemFontNames()
{
    QFETCH(QString, name);
    // Each name must give the system family, keep the demi-bold weight asked for and keep its
    // 40-pixel size, also when read back through QRawFont.
    const QFont font = resolveFont(name, 40, QFont::DemiBold, true);
    QCOMPARE(faceFamily(font), systemFontFamily());
    QCOMPARE(faceWeight(font), int(QFont::DemiBold));
    QCOMPARE(fontPixelSize(font), 40.0);
    QCOMPARE(QRawFont::fromFont(font).pixelSize(), 40.0);
}

void tst_RenderText::substitutesAreRejected()
{
    // The database always offers some font for a name; one that is not the family asked for gives the system font.
    const QFont font = resolveFont(u"Famille Absente Pro"_s, 30, QFont::Normal, false);
    QCOMPARE(faceFamily(font), systemFontFamily());
}

void tst_RenderText::boldUsesARealBoldFace()
{
    // The same call with Normal weight and true resolves to a real Bold face; with false, and a
    // name in other case and padded with spaces, the family still resolves but stays Normal.
    const QFont bold = resolveFont(u"Noto Serif"_s, 30, QFont::Normal, true);
    QCOMPARE(faceFamily(bold), u"Noto Serif"_s);
    QCOMPARE(faceWeight(bold), int(QFont::Bold));
    const QFont regular = resolveFont(u"  noto serif "_s, 30, QFont::Normal, false);
    QCOMPARE(faceFamily(regular), u"Noto Serif"_s);
    QCOMPARE(faceWeight(regular), int(QFont::Normal));
}

void tst_RenderText::aFaceNameIsNotMadeBolder()
{
    // "NotoSerif" matches the family once spaces are removed, but not its family name exactly: it stays regular.
    const QFont squashed = resolveFont(u"NotoSerif"_s, 30, QFont::Bold, true);
    // The family is still found, but the Bold request is not applied because the name is not the
    // exact family name.
    QCOMPARE(faceFamily(squashed), u"Noto Serif"_s);
    QCOMPARE(faceWeight(squashed), int(QFont::Normal));
}

void tst_RenderText::fontMatchesName_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<bool>("matches");
    QTest::newRow("family") << u"inter"_s << true;
    QTest::newRow("family without spaces") << u"notoserif"_s << true;
    QTest::newRow("PostScript name") << u"notoserif-regular"_s << true;
    QTest::newRow("full name") << u"noto serif regular"_s << true;
    QTest::newRow("double spaces match once all are removed") << u"noto  serif"_s << true;
    QTest::newRow("hyphens are not spaces") << u"noto-serif"_s << false;
    QTest::newRow("other family") << u"inter"_s << false;
}

void tst_RenderText::fontMatchesName()
{
    QFETCH(QString, requested);
    QFETCH(bool, matches);
    registerRenderFonts();
    // Only the row tagged "family" uses Inter; every other row uses Noto Serif, so the "other
    // family" row asks for "inter" against Noto Serif and must fail.
    const bool serif = QString::fromLatin1(QTest::currentDataTag()) != u"family"_s;
    QFont font(serif ? u"Noto Serif"_s : u"Inter"_s);
    QCOMPARE(vesko::fontMatchesName(font, requested), matches);
}

void tst_RenderText::lineWidths()
{
    const QFont font = systemFont(40, QFont::Normal);
    // Empty text has zero width even with letter spacing.
    QCOMPARE(makeTextLine(QString(), font, 2).width, 0.0);
    const double plain = makeTextLine(u"Ab"_s, font, 0).width;
    const double kerned = makeTextLine(u"Ab"_s, font, 2).width;
    // Two characters, spacing after each, the last one not counted.
    QVERIFY2(std::abs(kerned - (plain + 2)) < 0.01, qPrintable(u"%1 vs %2"_s.arg(kerned).arg(plain)));
    // Trailing white space is not visible.
    QVERIFY(std::abs(makeTextLine(u"Ab   "_s, font, 0).width - plain) < 0.01);
}

void tst_RenderText::blankTextHasNoLines()
{
    const QFont font = systemFont(40, QFont::Normal);
    // White space and a line break alone produce no lines.
    const RenderTextBlock block = layoutTextBlock(u"   \n  "_s, font, 300, 1.2, 0);
    QVERIFY(block.lines.isEmpty());
    QVERIFY(!block.brokeInsideWord);
    // The line height is pixel size × line spacing: 40 × 1.2 = 48, known even with no lines.
    QCOMPARE(block.lineHeight, 48.0);
    QVERIFY(block.ascent > 0);
    // With no lines the block's height is 0, though ascent is still taken from the font.
    QCOMPARE(block.height(), 0.0);
}

void tst_RenderText::wordBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("broke");
    QTest::newRow("a word wider than the column") << u"Anticonstitutionnellement"_s << 200.0 << true;
    QTest::newRow("breaks at spaces") << u"un deux trois quatre cinq six"_s << 200.0 << false;
    // Breaking after a hyphen does not count as breaking inside a word.
    QTest::newRow("breaks after a hyphen") << u"arc-en-ciel-arc-en-ciel"_s << 150.0 << false;
}

void tst_RenderText::wordBreaks()
{
    QFETCH(QString, text);
    QFETCH(double, width);
    const RenderTextBlock block = layoutTextBlock(text, systemFont(40, QFont::Normal), width, 1.2, 0);
    QVERIFY(block.lines.size() >= 2);
    QTEST(block.brokeInsideWord, "broke");
    QCOMPARE(block.widths.size(), block.lines.size());
    // Each line fits the column, with half a pixel of tolerance for rounding.
    for (double w : block.widths)
        QVERIFY(w <= width + 0.5);
}

void tst_RenderText::separatorDotsStayWithTheWordBefore()
{
    const QString text = u"Pains au levain · Viennoiseries · Ateliers le samedi • Livraison"_s;
    const QFont font = systemFont(40, QFont::Normal);
    // Every column width from one word to the whole text: wherever the lines break, none starts with a dot, unless
    // a word and its dot are wider than the column, which counts as a broken word so that fitting shrinks the text.
    int breaks = 0;
    // 120 column widths from 200 to 1390 in steps of 10.
    for (double width = 200; width < 1400; width += 10) {
        const RenderTextBlock block = layoutTextBlock(text, font, width, 1.2, 0);
        if (block.brokeInsideWord)
            continue;
        for (qsizetype i = 1; i < block.lines.size(); ++i) {
            // The first character of each wrapped line is checked against the middle dot (U+00B7)
            // and the bullet (U+2022).
            const QChar first = text.at(block.lines[i].textStart);
            QVERIFY2(first != u'\u00B7' && first != u'\u2022', qPrintable(u"width %1, line %2"_s.arg(width).arg(i)));
            ++breaks;
        }
    }
    // At least one line break must have been checked, or the loop would have proved nothing.
    QVERIFY(breaks > 0);
}

void tst_RenderText::fittingStopsAtItsFloor()
{
    const QFont font = systemFont(50, QFont::Bold);
    // The floor is 0.7 of the starting size: 50 × 0.7 = 35 pixels.
    const FittedTextBlock fitted = fitTextBlock(longText, font, 1, true, 300, 0.7, 1.1, 0);
    // It never fits on one line: the result is the layout at exactly the floor, kept although too long.
    QCOMPARE(fontPixelSize(fitted.font), 35.0);
    QVERIFY(fitted.block.lines.size() > 1);
}

void tst_RenderText::fittingKeepsAFittingText()
{
    const QFont font = systemFont(50, QFont::Bold);
    const FittedTextBlock fitted = fitTextBlock(u"Court"_s, font, 2, true, 600, 0.6, 1.1, 0);
    // A text that already fits keeps its 50-pixel size and single line.
    QCOMPARE(fontPixelSize(fitted.font), 50.0);
    QCOMPARE(fitted.block.lines.size(), 1);
}

void tst_RenderText::fittingWithinCutsTheLastLine()
{
    const QFont font = systemFont(40, QFont::Bold);
    const QString text = longText + u" "_s + longText;
    const FittedTextBlock free = fitTextBlock(text, font, 2, false, 300, 0.7, 1.1, 0);
    // Here the plain fit ends at its floor with more than the two lines allowed, so the within
    // variant must cut.
    QVERIFY(free.block.lineCount() > 2);
    const FittedTextBlock cut = fitTextBlockWithin(text, font, 2, false, 300, 0.7, 1.1, 0);
    // Shrunk to its floor first, then two lines, the second ending with "…" and no wider than the column.
    QCOMPARE(fontPixelSize(cut.font), fontPixelSize(free.font));
    QCOMPARE(cut.block.lineCount(), 2);
    QCOMPARE(cut.block.widths.size(), 2);
    QVERIFY(cut.block.maxWidth() <= 300);
    QVERIFY(cut.text.endsWith(QChar(0x2026)));
    // After removing the ellipsis and trimming, what is left is a prefix of the original text.
    QVERIFY(text.startsWith(cut.text.chopped(1).trimmed()));
    const RenderTextLine &last = cut.block.lines.last();
    // The ellipsis lies inside the range of the last line, not after it.
    QCOMPARE(cut.text.mid(last.textStart, last.textLength).back(), QChar(0x2026));
    // A block that fits is left as fitTextBlock sets it.
    QCOMPARE(fitTextBlockWithin(u"Court"_s, font, 2, false, 300, 0.7, 1.1, 0).text, u"Court"_s);
}

void tst_RenderText::lineShrinksThenIsCut()
{
    const QFont font = systemFont(50, QFont::Bold);
    const QString name = u"Atelier Nord"_s;
    const double natural = makeTextLine(name, font, 0).width;
    // A little too wide: only shrunk.
    const FittedTextLine shrunk = fitTextLine(name, font, 0.8 * natural, 0.6, 2);
    QCOMPARE(shrunk.text, name);
    QVERIFY(fontPixelSize(shrunk.font) < 50 && fontPixelSize(shrunk.font) >= 30);
    QVERIFY(shrunk.line.width <= 0.8 * natural);
    // The letter spacing of 2 is reduced along with the font.
    QVERIFY(shrunk.kern < 2);
    // Far too wide: at the smallest size, then cut by whole characters; an accent or an emoji is never split.
    for (const QString &text : {u"Élodie Éléonore Émilie"_s, u"Café 🇫🇷🇫🇷🇫🇷 Crème"_s}) {
        const double wanted = 0.3 * makeTextLine(text, font, 0).width;
        const FittedTextLine cut = fitTextLine(text, font, wanted, 0.6, 0);
        QCOMPARE(fontPixelSize(cut.font), 30.0);
        QVERIFY(cut.line.width <= wanted);
        QVERIFY(cut.text.endsWith(QChar(0x2026)));
        const QString kept = cut.text.chopped(1);
        QVERIFY(text.startsWith(kept));
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        graphemes.setPosition(int(kept.size()));
        // The kept part is non-empty and ends on a grapheme boundary, so no character is split.
        QVERIFY(!kept.isEmpty() && graphemes.isAtBoundary());
    }
    // Nothing fits: the ellipsis alone.
    QCOMPARE(elidedToWidth(name, font, 1, 0), QString(QChar(0x2026)));
}

void tst_RenderText::balancingNeverAddsLinesOrBreaksWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::newRow("lone last word") << u"Planifiez toute votre semaine en une fois"_s << 700.0;
    QTest::newRow("long paragraph") << longText << 520.0;
    QTest::newRow("already even") << u"Deux lignes égales à peu près"_s << 400.0;
}

void tst_RenderText::balancingNeverAddsLinesOrBreaksWords()
{
    QFETCH(QString, text);
    QFETCH(double, width);
    const QFont font = systemFont(48, QFont::Bold);
    const RenderTextBlock base = layoutTextBlock(text, font, width, 1.06, 0);
    const RenderTextBlock balanced = balancedTextBlock(text, font, width, 1.06, 0);
    QCOMPARE(balanced.lines.size(), base.lines.size());
    QVERIFY(!balanced.brokeInsideWord);
    // Balancing may only narrow the widest line, within a hundredth of a pixel.
    QVERIFY(balanced.maxWidth() <= base.maxWidth() + 0.01);
    if (base.lines.size() == 2) {
        // The lines come out more even than the greedy layout.
        const double baseSpread = std::abs(base.widths[0] - base.widths[1]);
        QVERIFY(std::abs(balanced.widths[0] - balanced.widths[1]) <= baseSpread + 0.01);
    }
}

void tst_RenderText::glyphOutlines()
{
    // A default line has no glyphs and gives an empty path.
    QVERIFY(glyphOutlinePath(RenderTextLine()).isEmpty());
    const RenderTextLine line = makeTextLine(u"Hx"_s, systemFont(100, QFont::Bold), 0);
    const QRectF ink = glyphInkBounds(line);
    // Outlines sit on the baseline at y = 0, capitals above it (y grows downwards).
    QVERIFY(ink.top() < -60);
    QVERIFY(std::abs(ink.bottom()) < 2);
    // The left side bearing of "H" places the ink just right of x = 0, under 15 pixels.
    QVERIFY(ink.left() >= 0 && ink.left() < 15);
    // The top of a capital's ink matches the font's cap height within 2 pixels.
    QVERIFY(std::abs(-ink.top() - fontMetrics(systemFont(100, QFont::Bold)).capHeight) < 2);
}

void tst_RenderText::tabularFiguresShareOneWidth()
{
    const QFont font = systemFont(60, QFont::Bold);
    const double ones = makeTabularTextLine(u"1111"_s, font, 0).width;
    const double eights = makeTabularTextLine(u"8888"_s, font, 0).width;
    // Tabular figures share one advance, so four ones and four eights are equally wide.
    QVERIFY(std::abs(ones - eights) < 0.01);
    // Proportional figures differ.
    QVERIFY(std::abs(makeTextLine(u"1111"_s, font, 0).width - makeTextLine(u"8888"_s, font, 0).width) > 1);
    const RenderTextLine mixed = makeTabularTextLine(u"+1 1%"_s, font, 0);
    // Signs, spaces and percent signs mixed with digits still lay out with a width.
    QVERIFY(mixed.width > 0);
}

VESKO_GUI_TEST_MAIN(tst_RenderText)
#include "tst_RenderText.moc"
