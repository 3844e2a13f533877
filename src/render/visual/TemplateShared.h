#pragma once
// Drawing pieces several templates share: the text stack and its two pills, the brand backdrop with its dot field,
// the brand lockup, the stat chip, and the fitting loops of stacks and single lines. They read the canvas (size,
// unit, palette, fonts, logo) and draw on the painter they are given, origin at the top left. Never fail.
#include "render/visual/VisualCanvas.h"
#include "render/visual/VisualStack.h"

#include <QSizeF>

class QPainter;

namespace vesko {

enum class BackgroundVariant { announcement, product, stat, quote };

// The stack laid out at scale 1, then at 0.94 times the scale while taller than `available` and the scale is above
// 0.3 (at most 20 reductions); the last layout is kept even when still too tall.
VisualStack fitStack(const VisualCanvas &canvas, const VisualStackSpec &spec, double available);

// The line of `text` in `font` brought down to `limit` wide: one proportional step with a 1 % margin, then at most
// three steps of 3 % while still too wide. `font` is updated to the size used.
RenderTextLine fitLineToWidth(const QString &text, QFont &font, double kern, double limit);

// A call-to-action pill of `text` at size `size` in the body font, its label limited to `limit`:
// label + 3 × 1.35 size wide, max(2.6 × fitted size, 2.2 size) high.
VisualPill makeCtaPill(const VisualCanvas &canvas, const QString &text, double size, double limit);

// Draws the stack's entries top to bottom from `top`; centred on `anchor` or starting at it.
void drawStack(const VisualCanvas &canvas, QPainter &painter, const VisualStack &stack, double anchor, double top);
void drawEyebrowPill(const VisualCanvas &canvas, QPainter &painter, const VisualPill &pill, QPointF origin);
void drawCTAPill(const VisualCanvas &canvas, QPainter &painter, const VisualPill &pill, QPointF origin);

// The brand-tinted backdrop of the announcement, product, stat and quote templates.
void drawBackground(const VisualCanvas &canvas, QPainter &painter, BackgroundVariant variant);
void drawDotField(const VisualCanvas &canvas, QPainter &painter, QPointF centre, double radius, double spacing,
                  double maxAlpha);

// The lockup's width at height `s` (0 without a lockup) and its drawing: logo, then the name unless the logo is a
// wordmark (aspect above 2.2).
double lockupWidth(const VisualCanvas &canvas, double s);
void drawLockup(const VisualCanvas &canvas, QPainter &painter, QPointF origin, double s);

// The stat chip's size for `text` at font size `f`, and its drawing (card, icon walked to contrast 3, text).
QSizeF statChipSize(const VisualCanvas &canvas, const QString &text, double f);
QSizeF drawStatChip(const VisualCanvas &canvas, QPainter &painter, const QString &text, QPointF origin, double f);

// The first mix of `from` towards `target` (steps of 0.05) whose contrast with `against` reaches `contrast`;
// `target` when none does.
RenderColor walkToContrast(const RenderColor &from, const RenderColor &target, const RenderColor &against,
                           double contrast);

// Fills `shape` with a radial glow of `color` at `alpha` centred at `centre`, `radius` wide, squeezed vertically by
// `verticalScale`.
void drawGlow(QPainter &painter, QPointF centre, double radius, double verticalScale, const RenderColor &color,
              double alpha);

} // namespace vesko
