#pragma once
// Setting text for the renderers: one line, a wrapped block, a block shrunk until it fits, glyph outlines for
// gradient fills, and figures of equal width for numbers that count up. Lines keep their shaped glyphs with
// positions relative to the baseline origin, so they draw anywhere without being laid out again. Text is drawn as
// filled glyph outlines (colour emoji as bitmaps), which looks the same on every machine. Plain values, no state;
// safe from any thread.
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace vesko {

struct RenderTextLine {
    // Glyphs with positions relative to the line's origin on its baseline (y grows downwards).
    QList<QGlyphRun> runs;
    // Visible width: advance width without trailing white space and without the spacing after the last character.
    double width = 0;
    // First character (UTF-16 index) and length, trailing white space included, in the laid-out text.
    int textStart = 0;
    int textLength = 0;

    bool isEmpty() const { return runs.isEmpty(); }
};

struct RenderTextBlock {
    QList<RenderTextLine> lines;
    QList<double> widths;
    double ascent = 0;
    double descent = 0;
    double lineHeight = 0;
    bool brokeInsideWord = false;

    qsizetype lineCount() const { return lines.size(); }
    // (lines − 1) × lineHeight + ascent + descent; 0 without lines.
    double height() const;
    // The widest line; 0 without lines.
    double maxWidth() const;
};

struct FittedTextBlock {
    RenderTextBlock block;
    QFont font;
    // What the lines' text positions refer to: the trimmed text, or, once elided, its kept part and "…".
    QString text;
};

struct FittedTextLine {
    RenderTextLine line;
    QFont font;
    double kern = 0;
    QString text; // as set, "…" included when elided
};

// One line of `text` in `font` with `kern` pixels added after every character.
RenderTextLine makeTextLine(const QString &text, const QFont &font, double kern);

// `text`, trimmed, wrapped into a column of `width` (at least 1) pixels; a word wider than the column breaks
// inside itself and sets brokeInsideWord. A space before "·" or "•" does not break, so the separator stays at the
// end of a line.
RenderTextBlock layoutTextBlock(const QString &text, const QFont &font, double width, double lineHeightMultiple,
                                double kern);

// Lays the text out, then shrinks the font by steps of 0.92 (never below minScale × its size) while it has more
// than maxLines lines or breaks a word. With `balance`, a block of two or more lines that breaks no word is set in
// the narrowest column (down to 0.4 × width, nine halvings) that keeps its line count. A block that still does not
// fit at minScale is returned as it is.
FittedTextBlock fitTextBlock(const QString &text, const QFont &font, int maxLines, bool balance, double width,
                             double minScale, double lineHeightMultiple, double kernFactor);

// fitTextBlock, then, when the block still has more than maxLines lines, the first maxLines lines with the last one
// holding what remains of the text cut by whole characters (grapheme clusters) and ended with "…" so that it fits
// `width`: the block never has more lines than maxLines nor a line wider than the column.
FittedTextBlock fitTextBlockWithin(const QString &text, const QFont &font, int maxLines, bool balance, double width,
                                   double minScale, double lineHeightMultiple, double kernFactor);

// One line of `text` (trimmed) no wider than `width`: the font shrinks by steps of 0.92 (its spacing with it) down to
// minScale × its size, then the end of the text is cut by whole characters and replaced by "…".
FittedTextLine fitTextLine(const QString &text, const QFont &font, double width, double minScale, double kern);

// The longest start of `text` that, followed by "…", fits `width` in one line; "…" alone when nothing does, the text
// itself (no "…") when it fits whole.
QString elidedToWidth(const QString &text, const QFont &font, double width, double kern);

// The text laid out at `width` (the base), then, when the base has two or more lines and breaks no word, in the
// narrowest column between 0.4 × width and width (nine halvings) that keeps the base's line count and breaks no
// word. The base itself otherwise.
RenderTextBlock balancedTextBlock(const QString &text, const QFont &font, double width, double lineHeightMultiple,
                                  double kern);

// The outlines of the line's glyphs, baseline at y = 0, y growing downwards. Glyphs without outlines (colour
// emoji) are not in it.
QPainterPath glyphOutlinePath(const RenderTextLine &line);

// The ink bounds of the line's outlines relative to the baseline origin (y down); null for an empty path.
QRectF glyphInkBounds(const RenderTextLine &line);

// Draws the line with its baseline origin at `origin`, filled with `color` (or the painter's current brush when
// `color` is invalid).
void drawTextLine(QPainter &painter, const RenderTextLine &line, QPointF origin, const QColor &color);

// A line whose ASCII digits all take the same advance (the widest digit's), each centred in its cell, so that a
// number that counts up does not jitter. Other characters keep their own advances.
RenderTextLine makeTabularTextLine(const QString &text, const QFont &font, double kern);

} // namespace vesko
