#pragma once
// The vertical text stack most templates show: an eyebrow pill, a big number, the headline, the subtext and a
// call-to-action pill. VisualStack measures and lays the stack out for a canvas at a scale (fonts, fitting,
// balanced lines, the gap above each element, its height and width); it draws nothing. The templates shrink the
// scale while the stack is too tall and draw the entries with VisualStackDrawing. Plain values; any thread.
#include "render/visual/RenderText.h"

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vesko {

struct VisualCanvas;

enum class VisualAlign { leading, center };

struct VisualStackSpec {
    QString eyebrow;
    QString hero;
    QString headline;
    QString subtext;
    QString cta;
    double heroSize = 0; // 0 or less: no hero
    double headlineSize = 0;
    double subtextSize = 0;
    double eyebrowSize = 0;
    double ctaSize = 0;
    double maxWidth = 0; // not scaled
    int headlineLines = 3;
    int subtextLines = 3;
    VisualAlign align = VisualAlign::leading;
};

// A pill's text and outer size: the eyebrow (dot and upper-case label) or the call to action (label and arrow).
struct VisualPill {
    RenderTextLine line;
    double textWidth = 0;
    QFont font;
    QSizeF size;
};

// The big number: its line, visible width, font, the height above its baseline (the taller of its ink and the
// cap height) and its full ink height.
struct VisualHero {
    RenderTextLine line;
    double width = 0;
    QFont font;
    double ascent = 0;
    double height = 0;
};

struct VisualStack {
    enum class Kind { eyebrow, hero, headline, subtext, cta };

    struct Entry {
        Kind kind = Kind::headline;
        VisualPill pill;       // eyebrow and cta
        VisualHero hero;       // hero
        RenderTextBlock block; // headline and subtext
        double gap = 0;        // space above the element
        double height = 0;
        double width = 0;
    };

    QList<Entry> elements;
    VisualAlign align = VisualAlign::leading;

    // Reads only the canvas's font names.
    VisualStack(const VisualCanvas &canvas, const VisualStackSpec &spec, double scale);

    // Sum of every entry's gap and height.
    double totalHeight() const;
    // The widest entry; nothing for an empty stack.
    std::optional<double> width() const;
};

// The eyebrow pill of `text` (upper-cased) at font size `size` in the body font: 2.3 × size high.
VisualPill makeEyebrowPill(const QString &bodyFontName, const QString &text, double size);

} // namespace vesko
