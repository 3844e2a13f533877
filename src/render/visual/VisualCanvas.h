#pragma once
// Everything the ten templates need to draw one visual, gathered once: the format's pixel size, unit and margin,
// the brand palette, the font names, the brand name, the logo (or a monogram in its place), the product screenshot
// when the template shows one, and the grain tile. A value: the templates read it and never change it; some draw
// with an adapted copy. Building it never fails; missing pieces stay empty. Safe from any thread.
#include "render/visual/VisualContent.h"
#include "render/visual/VisualFormat.h"
#include "render/visual/VisualPalette.h"
#include "render/visual/VisualStyle.h"
#include "render/visual/VisualTemplate.h"

#include <QImage>
#include <QSizeF>
#include <QString>

class QPainter;

namespace vesko {

struct VisualCanvas {
    QSizeF size;
    VisualFormat format = VisualFormat::square;
    double u = 1;
    double margin = 80;
    VisualPalette palette;
    QString headlineFontName; // untrimmed, resolved when used
    QString bodyFontName;
    QString brandName; // trimmed
    QImage logo;       // null: no logo
    bool hasLockup = false;
    QImage screenshot; // null: none
    QImage grain;      // null: none

    VisualCanvas(const VisualStyle &style, VisualFormat format, VisualTemplate visualTemplate);

    double width() const { return size.width(); }
    double height() const { return size.height(); }

    // Draws `visualTemplate` with `content` through its drawer, then tiles the grain over the whole canvas. The
    // painter works on a device of the canvas's pixel size; its origin is the top left with y growing downwards, as
    // every drawer expects. Leaves the painter's state as it found it; never fails.
    void draw(VisualTemplate visualTemplate, const VisualContent &content, QPainter &painter) const;
};

} // namespace vesko
