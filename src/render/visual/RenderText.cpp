/*
 * Lays out text with QTextLayout on a shared layout device and keeps each line as glyph runs
 * placed relative to its baseline origin, so drawing needs no new layout. makeTextLine and
 * layoutTextBlock are the base layouts. fitTextBlock shrinks the font over them, balancedTextBlock
 * narrows the column, and fitTextBlockWithin and fitTextLine finish with elidedToWidth when
 * shrinking is not enough. Letter spacing is given in pixels and is left out of each line's
 * visible width. Drawing fills glyph outlines and passes glyphs that have bounds but no outline to
 * drawGlyphRun.
 */
#include "render/visual/RenderText.h"

#include "render/visual/RenderFonts.h"

#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QFont spaced(const QFont &font, double kern)
{
    // Binds the font to the layout device so sizes and spacing resolve the same way in every
    // layout here; AbsoluteSpacing adds kern pixels after every character.
    QFont f(font, renderLayoutDevice());
    f.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    return f;
}

// The visible width of a laid-out line of `text`: its advance without trailing white space and without the
// spacing that follows the last character.
double visibleWidth(const QTextLine &line, const QString &text, double kern)
{
    const int start = line.textStart();
    int end = start + line.textLength();
    // Trailing spaces left at a wrap are not counted.
    while (end > start && text.at(end - 1).isSpace())
        --end;
    if (end == start)
        return 0;
    // abs covers right-to-left lines, where the end's x lies left of the start's; the kern after
    // the last character is removed, so "ab" with kern 2 loses 2 pixels.
    const double width = std::abs(line.cursorToX(end) - line.cursorToX(start)) - kern;
    return std::max(width, 0.0);
}

RenderTextLine takeLine(const QTextLine &line, const QString &text, double kern)
{
    RenderTextLine result;
    result.textStart = line.textStart();
    result.textLength = line.textLength();
    // Positions are stored relative to the line's own baseline point, so the line can be drawn at
    // any origin.
    const QPointF origin(line.x(), line.y() + line.ascent());
    const QList<QGlyphRun> runs = line.glyphRuns();
    for (QGlyphRun run : runs) {
        // Runs without glyphs are dropped, so a blank line has no runs.
        if (run.glyphIndexes().isEmpty())
            continue;
        QList<QPointF> positions = run.positions();
        for (QPointF &p : positions)
            p -= origin;
        run.setPositions(positions);
        result.runs.append(run);
    }
    result.width = visibleWidth(line, text, kern);
    return result;
}

bool isBreakableUnit(QChar c)
{
    // Surrogate halves do not count, so characters outside the basic plane never mark a break as
    // inside a word.
    return !c.isSurrogate() && c.isLetterOrNumber();
}

} // namespace

double RenderTextBlock::height() const
{
    if (lines.isEmpty())
        return 0;
    // Three lines with lineHeight 60, ascent 45 and descent 12 give 2 × 60 + 45 + 12 = 177.
    return double(lines.size() - 1) * lineHeight + ascent + descent;
}

double RenderTextBlock::maxWidth() const
{
    double widest = 0;
    for (double w : widths)
        widest = std::max(widest, w);
    return widest;
}

RenderTextLine makeTextLine(const QString &text, const QFont &font, double kern)
{
    QTextLayout layout(text, spaced(font, kern), const_cast<QPaintDevice *>(renderLayoutDevice()));
    QTextOption option;
    // With no wrapping and a huge line width, all the text stays on one line.
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e7);
    layout.endLayout();
    // When the layout yields no line, the result is an empty line of width 0.
    if (!line.isValid())
        return {};
    return takeLine(line, text, kern);
}

RenderTextBlock layoutTextBlock(const QString &text, const QFont &font, double width, double lineHeightMultiple,
                                double kern)
{
    // A separator dot stays with the word before it: a line never starts with "·" or "•".
    QString trimmed = text.trimmed();
    // Turns the space before the separator into a no-break space so the wrapper cannot break
    // there.
    trimmed.replace(u" \u00B7"_s, u"\u00A0\u00B7"_s).replace(u" \u2022"_s, u"\u00A0\u2022"_s);
    const RenderFontMetrics metrics = fontMetrics(font);
    RenderTextBlock block;
    block.ascent = metrics.ascent;
    block.descent = metrics.descent;
    // Line spacing is the font's pixel size times the multiple, not the font's own leading; the
    // metrics are set even for an empty block.
    block.lineHeight = fontPixelSize(font) * lineHeightMultiple;
    if (trimmed.isEmpty())
        return block;

    QTextLayout layout(trimmed, spaced(font, kern), const_cast<QPaintDevice *>(renderLayoutDevice()));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    // A width below 1 is raised to 1 pixel.
    const double column = std::max(width, 1.0);
    const qsizetype length = trimmed.size();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(column);
        line.setPosition(QPointF(0, y));
        // Advancing y only places lines within the layout; takeLine strips each line's position
        // from its glyphs.
        y += line.height();
        RenderTextLine taken = takeLine(line, trimmed, kern);
        const qsizetype end = qsizetype(line.textStart()) + line.textLength();
        // Inside a word, or after a no-break space: both only happen when a unit is wider than the column.
        if (end > 0 && end < length
            && ((isBreakableUnit(trimmed.at(end - 1)) && isBreakableUnit(trimmed.at(end)))
                || trimmed.at(end - 1) == u'\u00A0'))
            block.brokeInsideWord = true;
        // widths holds one entry per line, in the same order as lines.
        block.widths.append(taken.width);
        block.lines.append(std::move(taken));
    }
    layout.endLayout();
    return block;
}

RenderTextBlock balancedTextBlock(const QString &text, const QFont &font, double width, double lineHeightMultiple,
                                  double kern)
{
    RenderTextBlock base = layoutTextBlock(text, font, width, lineHeightMultiple, kern);
    // A single line, or a block that already breaks a word, is returned without narrowing.
    if (base.lines.size() <= 1 || base.brokeInsideWord)
        return base;
    // Searches between 0.4 × width and width: for 600, the first try is 420, and nine halvings
    // shrink the 360-pixel range to about 0.7 pixels.
    double low = 0.4 * width;
    double high = width;
    RenderTextBlock best = base;
    for (int i = 0; i < 9; ++i) {
        const double mid = (low + high) / 2;
        RenderTextBlock candidate = layoutTextBlock(text, font, mid, lineHeightMultiple, kern);
        // More lines or a broken word means the column is too narrow; otherwise the candidate is
        // kept and narrower widths are tried.
        if (candidate.lines.size() > base.lines.size() || candidate.brokeInsideWord) {
            low = mid;
        } else {
            high = mid;
            best = std::move(candidate);
        }
    }
    return best;
}

FittedTextBlock fitTextBlock(const QString &text, const QFont &font, int maxLines, bool balance, double width,
                             double minScale, double lineHeightMultiple, double kernFactor)
{
    const double size = fontPixelSize(font);
    double scale = 1;
    // The first try uses the font as given, with spacing of size × kernFactor.
    FittedTextBlock result{layoutTextBlock(text, font, width, lineHeightMultiple, size * kernFactor), font,
                           text.trimmed()};
    while ((result.block.lines.size() > maxLines || result.block.brokeInsideWord) && scale > minScale) {
        // Scales go 1, 0.92, 0.8464 and are clamped to minScale, where the loop ends; with
        // minScale 0.8 the third step is 0.8 and the last try, and a minScale of 1 or more never
        // shrinks.
        scale = std::max(scale * 0.92, minScale);
        result.font = fontAtSize(font, size * scale);
        // Spacing shrinks with the size, so letters keep the same proportion.
        result.block = layoutTextBlock(text, result.font, width, lineHeightMultiple, size * scale * kernFactor);
    }
    if (!balance || result.block.lines.size() < 2)
        return result;
    // Balancing runs at the final size, so it narrows the column but never changes the font.
    result.block = balancedTextBlock(text, result.font, width, lineHeightMultiple, size * scale * kernFactor);
    return result;
}

QString elidedToWidth(const QString &text, const QFont &font, double width, double kern)
{
    const QString trimmed = text.trimmed();
    // Text that fits whole is returned without "…".
    if (makeTextLine(trimmed, font, kern).width <= width)
        return trimmed;
    // Cut only between grapheme clusters, so an accent or an emoji is never split.
    QList<int> cuts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    // Collects inner boundaries only, leaving out 0 and the end, so each cut keeps a non-empty
    // start shorter than the full text.
    for (int at = finder.toNextBoundary(); at > 0 && at < trimmed.size(); at = finder.toNextBoundary())
        cuts.append(at);
    // Trims any space left before "…" so the cut text does not end as "word …".
    const auto withEllipsis = [&](int end) { return trimmed.left(end).trimmed() + QChar(0x2026); };
    // The widest start that fits, by halving over the cuts (widths grow with the cut).
    qsizetype low = 0;
    qsizetype high = cuts.size();
    while (low < high) {
        // Taking the upper middle keeps the loop moving when low and high differ by one; low ends
        // as the count of cuts that fit, so 4 means the cut at index 3 is the longest.
        const qsizetype mid = (low + high + 1) / 2;
        if (makeTextLine(withEllipsis(cuts.at(mid - 1)), font, kern).width <= width)
            low = mid;
        else
            high = mid - 1;
    }
    // low 0 means even the first grapheme followed by "…" is too wide, giving "…" alone.
    return low == 0 ? QString(QChar(0x2026)) : withEllipsis(cuts.at(low - 1));
}

FittedTextBlock fitTextBlockWithin(const QString &text, const QFont &font, int maxLines, bool balance, double width,
                                   double minScale, double lineHeightMultiple, double kernFactor)
{
    FittedTextBlock result = fitTextBlock(text, font, maxLines, balance, width, minScale, lineHeightMultiple,
                                          kernFactor);
    RenderTextBlock &block = result.block;
    // A maxLines of zero or below, or a block that already fits, returns the fitted result
    // unchanged.
    if (maxLines < 1 || block.lines.size() <= maxLines)
        return result;
    const double kern = fontPixelSize(result.font) * kernFactor;
    // Everything from the start of the last allowed line onward goes into that line; earlier lines
    // keep valid text positions because kept is an unchanged prefix.
    const int lastStart = block.lines.at(maxLines - 1).textStart;
    const QString kept = result.text.left(lastStart);
    QString rest = result.text.mid(lastStart);
    // Line breaks become spaces so the rest can be set as one line.
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString last = elidedToWidth(rest, result.font, width, kern);
    RenderTextLine line = makeTextLine(last, result.font, kern);
    // The new line's text positions point just past kept in result.text, where last is appended.
    line.textStart = int(kept.size());
    line.textLength = int(last.size());
    // Drops the lines beyond maxLines and replaces the last one, keeping widths in step with
    // lines.
    block.lines.resize(maxLines);
    block.widths.resize(maxLines);
    block.lines.last() = line;
    block.widths.last() = line.width;
    result.text = kept + last;
    return result;
}

FittedTextLine fitTextLine(const QString &text, const QFont &font, double width, double minScale, double kern)
{
    const QString trimmed = text.trimmed();
    const double size = fontPixelSize(font);
    FittedTextLine result{makeTextLine(trimmed, font, kern), font, kern, trimmed};
    double scale = 1;
    // Spacing scales with the font, so kern 2 at scale 0.92 becomes 1.84.
    while (result.line.width > width && scale > minScale) {
        scale = std::max(scale * 0.92, minScale);
        result.font = fontAtSize(font, size * scale);
        result.kern = kern * scale;
        result.line = makeTextLine(trimmed, result.font, result.kern);
    }
    // Still too wide at minScale: the end is cut at the final size, and the line is set again from
    // the cut text.
    if (result.line.width > width) {
        result.text = elidedToWidth(trimmed, result.font, width, result.kern);
        result.line = makeTextLine(result.text, result.font, result.kern);
    }
    return result;
}

QPainterPath glyphOutlinePath(const RenderTextLine &line)
{
    QPainterPath path;
    for (const QGlyphRun &run : line.runs) {
        const QRawFont raw = run.rawFont();
        if (!raw.isValid())
            continue;
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        // Stops at the shorter of the two lists.
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QPainterPath glyph = raw.pathForGlyph(glyphs[i]);
            if (!glyph.isEmpty())
                path.addPath(glyph.translated(positions[i]));
        }
    }
    // Winding fill keeps overlapping contours, such as an accent touching its letter, solid rather
    // than cancelling out.
    path.setFillRule(Qt::WindingFill);
    return path;
}

QRectF glyphInkBounds(const RenderTextLine &line)
{
    const QPainterPath path = glyphOutlinePath(line);
    if (path.isEmpty())
        return {};
    return path.boundingRect();
}

void drawTextLine(QPainter &painter, const RenderTextLine &line, QPointF origin, const QColor &color)
{
    if (line.runs.isEmpty())
        return;
    // An invalid colour falls back to the painter's brush, which the fill below uses as it is.
    const QBrush brush = color.isValid() ? QBrush(color) : painter.brush();
    painter.save();
    // No pen, so the outlines are filled without a stroke widening them.
    painter.setPen(Qt::NoPen);
    for (const QGlyphRun &run : line.runs) {
        const QRawFont raw = run.rawFont();
        if (!raw.isValid())
            continue;
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        QPainterPath outlines;
        outlines.setFillRule(Qt::WindingFill);
        QList<quint32> bitmapGlyphs;
        QList<QPointF> bitmapPositions;
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QPainterPath glyph = raw.pathForGlyph(glyphs[i]);
            // Glyphs with outlines go into one path per run; glyphs without an outline but with
            // non-empty bounds are drawn apart as bitmap glyphs; blank glyphs such as spaces have
            // neither and are skipped.
            if (!glyph.isEmpty()) {
                outlines.addPath(glyph.translated(positions[i] + origin));
            } else if (!raw.boundingRect(glyphs[i]).isEmpty()) {
                bitmapGlyphs.append(glyphs[i]);
                bitmapPositions.append(positions[i] + origin);
            }
        }
        if (!outlines.isEmpty())
            painter.fillPath(outlines, brush);
        if (!bitmapGlyphs.isEmpty()) {
            // Colour glyphs carry their own colours; the pen only sets the opacity they draw with.
            QGlyphRun bitmaps;
            bitmaps.setRawFont(raw);
            bitmaps.setGlyphIndexes(bitmapGlyphs);
            bitmaps.setPositions(bitmapPositions);
            painter.setPen(brush.color());
            painter.drawGlyphRun(QPointF(0, 0), bitmaps);
            painter.setPen(Qt::NoPen);
        }
    }
    // restore() undoes the pen changes made for bitmap glyphs.
    painter.restore();
}

RenderTextLine makeTabularTextLine(const QString &text, const QFont &font, double kern)
{
    RenderTextLine line = makeTextLine(text, font, kern);
    const QRawFont raw = QRawFont::fromFont(QFont(font, renderLayoutDevice()));
    // Lines with several runs, or a font that cannot be read raw, are returned as set.
    if (!raw.isValid() || line.runs.size() != 1)
        return line;
    const QList<quint32> digitGlyphs = raw.glyphIndexesForString(QStringLiteral("0123456789"));
    // Glyph index 0 is the missing glyph, so a font lacking any digit is left alone.
    if (digitGlyphs.size() != 10 || digitGlyphs.contains(0u))
        return line;
    const QList<QPointF> digitAdvances = raw.advancesForGlyphIndexes(digitGlyphs);
    double cell = 0;
    for (const QPointF &a : digitAdvances)
        cell = std::max(cell, a.x());

    // Walk the shaped glyphs once more, giving every digit glyph the cell's advance and centring it inside.
    QGlyphRun run = line.runs.first();
    // A run in a fallback font uses another font's glyph indexes, so it is left untouched.
    if (run.rawFont().familyName() != raw.familyName())
        return line;
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(glyphs);
    QList<QPointF> moved;
    double x = positions.isEmpty() ? 0 : positions.first().x();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const qsizetype digit = digitGlyphs.indexOf(glyphs[i]);
        // Non-digits keep the shaped distance to the next glyph, which includes kerning and
        // spacing; the last glyph uses its own advance plus kern.
        double advance = i + 1 < positions.size() ? positions[i + 1].x() - positions[i].x() : advances[i].x() + kern;
        double offset = 0;
        if (digit >= 0) {
            // Centres the digit in its cell: a cell of 30 and a "1" with advance 18 give an offset
            // of 6 and an advance of 30 + kern.
            offset = (cell - digitAdvances[digit].x()) / 2;
            advance = cell + kern;
        }
        moved.append(QPointF(x + offset, positions[i].y()));
        x += advance;
    }
    run.setPositions(moved);
    line.runs = {run};
    // The trailing spacing after the last character is not part of the visible width.
    line.width = std::max(x - kern - (positions.isEmpty() ? 0 : positions.first().x()), 0.0);
    return line;
}

} // namespace vesko
