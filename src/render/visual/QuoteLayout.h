#pragma once
// The measured layout of the quote template's card: the large quotation mark, the eyebrow pill, the quote fitted
// and balanced, and the attribution row (logo, brand name, source line, stat chip), with the gaps between them and
// the total height. Pure measurement for a column width, a padding and a scale; the template draws from it and
// measures again at a smaller scale while the height does not fit. Any thread.
#include "render/visual/RenderText.h"
#include "render/visual/VisualContent.h"
#include "render/visual/VisualStack.h"

#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

namespace vesko {

struct VisualCanvas;

struct QuoteLayout {
    double pad = 0;
    RenderTextLine markLine;
    QFont markFont;
    QRectF markBounds; // ink bounds of the mark, y down from its baseline
    std::optional<VisualPill> eyebrow;
    RenderTextBlock quote;
    double logoSide = 0;
    std::optional<RenderTextLine> nameLine;
    QFont nameFont;
    RenderTextBlock source;
    QString statText;
    double statSize = 0;
    double gapQuote = 0;
    double gapDivider = 0;
    double gapAttribution = 0;
    double markRowHeight = 0;
    double attributionHeight = 0;
    double height = 0;

    QuoteLayout(const VisualCanvas &canvas, const VisualContent &content, double width, double pad, double scale);

    // The quotation as the card sets it: the card draws its own opening mark, so marks that enclose the whole text
    // (« … », “ … ”, " … ", „ … “, ‹ … ›) are taken off with the spaces inside them. Text that only starts or ends
    // with a mark, or holds other quotations, is kept as it is (trimmed).
    static QString bareQuotation(const QString &headline);
};

} // namespace vesko
