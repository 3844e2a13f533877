/*
 * Paints two schematic app screens from three brand colours and a dark flag, with capsules
 * standing in for text: a desktop dashboard in a 1600 × 1000 design space and a phone screen in
 * 390 × 844. makeMockScreenImage sizes a bitmap, scales its painter from design units to pixels
 * and runs one of the two screen drawers, which build everything from the shape helpers here. Ink
 * gives the greyscale ink and background per theme, drawMockCard the card surface, and
 * drawAreaChart, built on addSmoothCurve, the charts. Shapes are painted in order, so each fill
 * covers those before it.
 */
#include "render/visual/MockScreens.h"

#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderDevice.h"
#include "render/visual/RenderEffects.h"
#include "render/visual/RenderGradient.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vesko {

namespace {

// The colour vocabulary of the two screens.
struct Ink {
    bool isDark;
    RenderColor primary;

    // Black at `light` on a light screen, white at `dark` on a dark one.
    QColor ink(double light, double dark) const
    {
        // Callers pass pairs such as 0.135 for light and 0.195 for dark, giving dark screens the
        // stronger white.
        return isDark ? RenderColor{1, 1, 1, dark}.toQColor() : RenderColor{0, 0, 0, light}.toQColor();
    }
    QColor ink(double both) const { return ink(both, both); }
    RenderColor background() const
    {
        if (!isDark)
            return {0.965, 0.965, 0.978, 1};
        // The dark background takes 3 % of the primary; the light one is a fixed pale grey that
        // ignores the brand.
        return RenderColor{0.067, 0.063, 0.086, 1}.blendedTowards(primary, 0.03);
    }
};

QColor at(const RenderColor &c, double alpha)
{
    return c.withAlpha(alpha).toQColor();
}

QColor at(const RenderColor &c, bool isDark, double light, double dark)
{
    return c.withAlpha(isDark ? dark : light).toQColor();
}

void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    painter.fillPath(clampedRoundedRect(rect, radius), color);
}

void fillEllipse(QPainter &painter, const QRectF &rect, const QColor &color)
{
    QPainterPath path;
    path.addEllipse(rect);
    painter.fillPath(path, color);
}

// Fills a two-stop gradient along start to end, only inside clip; save and restore keep the clip
// from reaching later drawing, and when makeGradient yields nothing the shape is left unfilled.
void fillClippedGradient(QPainter &painter, const QPainterPath &clip, const RenderColor &from, const RenderColor &to,
                         QPointF start, QPointF end)
{
    painter.save();
    painter.setClipPath(clip, Qt::IntersectClip);
    if (const auto stops = makeGradient({from, to}, {0, 1}))
        fillLinearGradient(painter, *stops, start, end, false, false);
    painter.restore();
}

} // namespace

// The radius is half the shorter side, so a 118 × 16 rect gets round ends of radius 8; the max
// keeps a rect of negative size from passing a negative radius.
void fillCapsule(QPainter &painter, const QRectF &rect, const QColor &color)
{
    fillRounded(painter, rect, std::max(std::min(rect.width(), rect.height()) / 2, 0.0), color);
}

// Dark cards are a flat lifted fill with no shadow; light cards are white over a faint 6 % black
// shadow. Both get a hairline at 7 % ink.
void drawMockCard(QPainter &painter, const QRectF &rect, double radius, bool isDark)
{
    const QPainterPath path = clampedRoundedRect(rect, radius);
    if (isDark) {
        painter.fillPath(path, RenderColor{0.105, 0.1, 0.13, 1}.toQColor());
    } else {
        drawWithShadow(painter, {QPointF(0, -3), 14, RenderColor{0, 0, 0, 0.06}.toQColor()}, rect,
                       [&](QPainter &p) { p.fillPath(path, Qt::white); });
    }
    const QColor hairline = isDark ? RenderColor{1, 1, 1, 0.07}.toQColor() : RenderColor{0, 0, 0, 0.07}.toQColor();
    painter.strokePath(path, QPen(hairline, 1));
}

// Adds a curve through every point, each span a cubic whose control points lie one sixth of the
// neighbour-to-neighbour chord along the tangent; indices are clamped, so the end spans use the
// endpoint as its own missing neighbour. For (0,0), (1,1), (2,0) the first span's controls are
// (1/6, 1/6) and (2/3, 1). With startWithMove false the curve joins the current point by a line; a
// single point adds only that move or line.
void addSmoothCurve(QPainterPath &path, const QList<QPointF> &points, bool startWithMove)
{
    if (points.isEmpty())
        return;
    if (startWithMove)
        path.moveTo(points.first());
    else
        path.lineTo(points.first());
    const qsizetype n = points.size();
    const auto p = [&](qsizetype i) { return points[std::clamp<qsizetype>(i, 0, n - 1)]; };
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const QPointF c1 = p(i) + (p(i + 1) - p(i - 1)) / 6;
        const QPointF c2 = p(i + 1) - (p(i + 2) - p(i)) / 6;
        path.cubicTo(c1, c2, p(i + 1));
    }
}

// Values map 0 to the rect's bottom and 1 to its top, spread evenly across the width; fewer than
// two values draw nothing. In a 104 × 64 rect, six values sit 20.8 apart and 0.8 lands 51.2 above
// the bottom.
void drawAreaChart(QPainter &painter, const QList<double> &values, const QRectF &rect, const RenderColor &color,
                   double lineWidth)
{
    const qsizetype n = values.size();
    if (n < 2)
        return;
    QList<QPointF> points;
    for (qsizetype i = 0; i < n; ++i)
        points.append(
            QPointF(rect.left() + rect.width() * double(i) / double(n - 1), rect.bottom() - values[i] * rect.height()));
    // The area closes down to both bottom corners and fades from 32 % of the colour at the top to
    // clear at the bottom; the same curve is then stroked over it with round caps.
    QPainterPath area;
    addSmoothCurve(area, points, true);
    area.lineTo(rect.bottomRight());
    area.lineTo(rect.bottomLeft());
    area.closeSubpath();
    fillClippedGradient(painter, area, color.withAlpha(0.32), color.withAlpha(0), QPointF(0, rect.top()),
                        QPointF(0, rect.bottom()));
    QPainterPath line;
    addSmoothCurve(line, points, true);
    QPen pen(color.toQColor(), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(line, pen);
}

// A sidebar 264 wide with a divider at x 263, then a header, four metric cards, a chart card, an
// activity card and a table card in a content column from x 304 to 1556.
void drawMockDesktopScreen(QPainter &painter, const RenderColor &primary, const RenderColor &secondary,
                           const RenderColor &accent, bool isDark)
{
    const Ink c{isDark, primary};
    const RenderColor &P = primary;
    const RenderColor &S = secondary;
    const RenderColor &A = accent;

    painter.fillRect(QRectF(0, 0, 1600, 1000), c.background().toQColor());
    painter.fillRect(QRectF(0, 0, 264, 1000),
                     isDark ? RenderColor{0.085, 0.08, 0.105, 1}.toQColor() : QColor(Qt::white));
    painter.fillRect(QRectF(263, 0, 1, 1000), c.ink(0.07));
    fillClippedGradient(painter, clampedRoundedRect(QRectF(28, 30, 38, 38), 11), P, S, QPointF(28, 30),
                        QPointF(66, 68));
    fillCapsule(painter, QRectF(80, 41, 118, 16), c.ink(0.62));

    // Seven nav rows 50 apart from y 120; row 1 is shown selected with a tinted highlight behind a
    // primary icon and label.
    const double navWidths[] = {96, 120, 84, 108, 70, 92, 100};
    for (int k = 0; k < 7; ++k) {
        const double y = 120 + 50 * k;
        const bool selected = k == 1;
        if (selected)
            fillRounded(painter, QRectF(16, y - 12, 232, 44), 12, at(P, isDark, 0.12, 0.2));
        fillRounded(painter, QRectF(32, y, 20, 20), 6, selected ? P.toQColor() : c.ink(0.144, 0.208));
        fillCapsule(painter, QRectF(66, y + 5, navWidths[k], 10), selected ? at(P, 0.9) : c.ink(0.135, 0.195));
    }

    fillClippedGradient(painter, clampedRoundedRect(QRectF(16, 800, 232, 170), 18), P, S, QPointF(16, 800),
                        QPointF(248, 970));
    fillCapsule(painter, QRectF(36, 830, 120, 14), RenderColor{1, 1, 1, 0.9}.toQColor());
    fillCapsule(painter, QRectF(36, 858, 170, 9), RenderColor{1, 1, 1, 0.55}.toQColor());
    fillCapsule(painter, QRectF(36, 876, 140, 9), RenderColor{1, 1, 1, 0.55}.toQColor());
    fillCapsule(painter, QRectF(36, 910, 110, 36), RenderColor{1, 1, 1, 0.95}.toQColor());

    fillCapsule(painter, QRectF(304, 40, 260, 24), c.ink(0.62));
    fillCapsule(painter, QRectF(304, 78, 190, 11), c.ink(0.135, 0.195));
    drawMockCard(painter, QRectF(1030, 38, 300, 46), 23, isDark);
    fillRounded(painter, QRectF(1350, 38, 206, 46), 23, P.toQColor());
    fillCapsule(painter, QRectF(1392, 56, 122, 10), at(readableTextColor(P), 0.9));

    // Metric cards.
    const RenderColor metricColors[] = {P, S, A, S};
    const double valueWidths[] = {132, 104, 150, 118};
    const QList<double> sparklines[] = {{0.2, 0.35, 0.3, 0.55, 0.5, 0.8},
                                        {0.4, 0.3, 0.5, 0.45, 0.7, 0.75},
                                        {0.1, 0.3, 0.25, 0.4, 0.6, 0.9},
                                        {0.5, 0.45, 0.6, 0.55, 0.7, 0.85}};
    for (int k = 0; k < 4; ++k) {
        // Cards 296 wide at a 318 step span x 304 to 1554; each holds a label, a value, a tinted
        // badge with a solid inner pill, and a sparkline ending 22 inside the card's right edge.
        const double x = 304 + 318 * k;
        const RenderColor &ck = metricColors[k];
        drawMockCard(painter, QRectF(x, 124, 296, 138), 18, isDark);
        fillCapsule(painter, QRectF(x + 22, 150, 96, 10), c.ink(0.135, 0.195));
        fillCapsule(painter, QRectF(x + 22, 176, valueWidths[k], 30), c.ink(0.62));
        fillCapsule(painter, QRectF(x + 22, 222, 64, 22), at(ck, 0.18));
        fillCapsule(painter, QRectF(x + 32, 229, 44, 8), ck.toQColor());
        drawAreaChart(painter, sparklines[k], QRectF(x + 170, 170, 104, 64), ck, 3);
    }

    // Chart card.
    drawMockCard(painter, QRectF(304, 284, 800, 380), 18, isDark);
    fillCapsule(painter, QRectF(330, 310, 180, 16), c.ink(0.62));
    fillCapsule(painter, QRectF(330, 336, 120, 10), c.ink(0.135, 0.195));
    fillCapsule(painter, QRectF(850, 306, 70, 30), at(P, 0.16));
    fillCapsule(painter, QRectF(930, 306, 70, 30), c.ink(0.054, 0.078));
    fillCapsule(painter, QRectF(1010, 306, 70, 30), c.ink(0.054, 0.078));
    for (int j = 0; j < 4; ++j)
        painter.fillRect(QRectF(330, 400 + 60 * j, 748, 1), c.ink(0.07));
    // Both series share one rect, so the accent line at 80 % lies over the primary one; the twelve
    // axis labels below sit 66 apart.
    drawAreaChart(painter, {0.18, 0.3, 0.26, 0.42, 0.38, 0.55, 0.5, 0.66, 0.62, 0.78, 0.74, 0.92},
                  QRectF(330, 392, 748, 230), P, 5);
    drawAreaChart(painter, {0.1, 0.16, 0.2, 0.18, 0.28, 0.3, 0.36, 0.34, 0.44, 0.48, 0.46, 0.56},
                  QRectF(330, 392, 748, 230), A.withAlpha(0.8), 3);
    for (int j = 0; j < 12; ++j)
        fillCapsule(painter, QRectF(330 + 66 * j, 640, 28, 8), c.ink(0.09, 0.13));

    // Activity card.
    drawMockCard(painter, QRectF(1126, 284, 430, 380), 18, isDark);
    fillCapsule(painter, QRectF(1150, 310, 140, 16), c.ink(0.62));
    const RenderColor activityColors[] = {P, S, A, P, S};
    const double activityTitles[] = {150, 120, 170, 110, 140};
    const double activityDetails[] = {90, 110, 80, 100, 70};
    // Five rows 60 apart: a time label, then a tinted row with a 5-wide solid stripe at its left
    // edge and two text lines.
    for (int j = 0; j < 5; ++j) {
        const double y = 352 + 60 * j;
        const RenderColor &cj = activityColors[j];
        fillCapsule(painter, QRectF(1150, y + 16, 44, 9), c.ink(0.135, 0.195));
        fillRounded(painter, QRectF(1210, y, 322, 48), 10, at(cj, isDark, 0.1, 0.16));
        fillCapsule(painter, QRectF(1210, y, 5, 48), cj.toQColor());
        fillCapsule(painter, QRectF(1228, y + 11, activityTitles[j], 10), c.ink(0.55));
        fillCapsule(painter, QRectF(1228, y + 29, activityDetails[j], 8), c.ink(0.126, 0.182));
    }

    // Table card.
    drawMockCard(painter, QRectF(304, 686, 1252, 290), 18, isDark);
    fillCapsule(painter, QRectF(330, 712, 200, 16), c.ink(0.62));
    const RenderColor avatarColors[] = {P, S, A, P};
    const RenderColor statusColors[] = {A, P, S, A};
    const double nameWidths[] = {160, 130, 180, 150};
    // Four rows 52 apart, each opened by a divider, with an avatar ring at 22 % around a centred
    // solid dot, name and detail lines, two column values and a status pill.
    for (int j = 0; j < 4; ++j) {
        const double y = 750 + 52 * j;
        painter.fillRect(QRectF(330, y, 1200, 1), c.ink(0.07));
        fillEllipse(painter, QRectF(330, y + 10, 32, 32), at(avatarColors[j], 0.22));
        fillEllipse(painter, QRectF(340, y + 20, 12, 12), avatarColors[j].toQColor());
        fillCapsule(painter, QRectF(378, y + 15, nameWidths[j], 10), c.ink(0.5));
        fillCapsule(painter, QRectF(378, y + 32, 100, 8), c.ink(0.09, 0.13));
        fillCapsule(painter, QRectF(720, y + 21, 120, 10), c.ink(0.135, 0.195));
        fillCapsule(painter, QRectF(960, y + 21, 90, 10), c.ink(0.135, 0.195));
        fillCapsule(painter, QRectF(1410, y + 12, 110, 28), at(statusColors[j], 0.18));
        fillCapsule(painter, QRectF(1432, y + 22, 66, 8), statusColors[j].toQColor());
    }
}

// Top to bottom: status bar, greeting and avatar, a gradient hero card, a chip row, a week of day
// tiles, list rows and a tab bar.
void drawMockPhoneScreen(QPainter &painter, const RenderColor &primary, const RenderColor &secondary,
                         const RenderColor &accent, bool isDark)
{
    const Ink c{isDark, primary};
    const RenderColor &P = primary;
    const RenderColor &S = secondary;
    const RenderColor &A = accent;
    const QColor bg = c.background().toQColor();

    painter.fillRect(QRectF(0, 0, 390, 844), bg);
    fillCapsule(painter, QRectF(34, 20, 38, 12), c.ink(0.62));
    fillCapsule(painter, QRectF(300, 21, 22, 10), c.ink(0.5));
    fillRounded(painter, QRectF(330, 20, 26, 12), 3.5, c.ink(0.62));
    fillCapsule(painter, QRectF(22, 72, 96, 10), c.ink(0.144, 0.208));
    fillCapsule(painter, QRectF(22, 92, 190, 22), c.ink(0.62));
    QPainterPath avatar;
    avatar.addEllipse(QRectF(326, 74, 42, 42));
    fillClippedGradient(painter, avatar, A, P, QPointF(326, 74), QPointF(368, 116));

    // Hero card.
    const QRectF hero(18, 136, 354, 176);
    const QPainterPath heroPath = clampedRoundedRect(hero, 26);
    // The shadow comes from a plain primary fill; the gradient and a translucent circle are then
    // painted inside the card's clip, which cuts the circle, placed partly outside, to the card's
    // shape.
    drawWithShadow(painter, {QPointF(0, -10), 26, at(P, 0.35)}, hero,
                   [&](QPainter &p) { p.fillPath(heroPath, P.toQColor()); });
    painter.save();
    painter.setClipPath(heroPath, Qt::IntersectClip);
    if (const auto stops = makeGradient({P, S}, {0, 1}))
        fillLinearGradient(painter, *stops, QPointF(18, 136), QPointF(372, 312), false, false);
    fillEllipse(painter, QRectF(250, 60, 220, 220), RenderColor{1, 1, 1, 0.08}.toQColor());
    painter.restore();
    // The hero text must read across the whole primary-to-secondary gradient, so its colour is
    // chosen against the channel-wise average of the two.
    const RenderColor mid{(P.r + S.r) / 2, (P.g + S.g) / 2, (P.b + S.b) / 2, (P.a + S.a) / 2};
    const RenderColor t = readableTextColor(mid);
    fillCapsule(painter, QRectF(40, 162, 90, 10), at(t, 0.7));
    fillCapsule(painter, QRectF(40, 186, 150, 32), at(t, 0.95));
    fillCapsule(painter, QRectF(40, 234, 120, 9), at(t, 0.6));
    fillCapsule(painter, QRectF(40, 262, 104, 30), at(t, 0.92));
    // Six bars rise from baseline 292, 20 above the hero's bottom; only the last is strong.
    const double bars[] = {34, 52, 44, 70, 60, 92};
    for (int k = 0; k < 6; ++k)
        fillCapsule(painter, QRectF(232 + 21 * k, 292 - bars[k], 12, bars[k]), at(t, k == 5 ? 0.95 : 0.35));

    // Chips.
    fillRounded(painter, QRectF(18, 334, 78, 36), 18, c.ink(0.85, 0.9));
    // The first chip is the selected one: filled with strong ink, its label painted in the
    // background colour so it appears cut out.
    fillCapsule(painter, QRectF(36, 348, 42, 8), bg);
    const QRectF chips[] = {{106, 334, 96, 36}, {212, 334, 70, 36}, {292, 334, 88, 36}};
    const QRectF chipTexts[] = {{124, 348, 60, 8}, {230, 348, 34, 8}, {310, 348, 52, 8}};
    for (int k = 0; k < 3; ++k) {
        drawMockCard(painter, chips[k], 18, isDark);
        fillCapsule(painter, chipTexts[k], c.ink(0.162, 0.234));
    }

    // Days.
    fillCapsule(painter, QRectF(22, 396, 120, 14), c.ink(0.62));
    const RenderColor onPrimary = readableTextColor(P);
    // Seven tiles 44 wide at a 51 step, so the last ends at x 368, inside the cards' right edge at
    // 372; tile 2 is the selected day, filled with the primary.
    for (int k = 0; k < 7; ++k) {
        const double x = 18 + 51 * k;
        const QRectF tile(x, 424, 44, 66);
        const bool selected = k == 2;
        if (selected)
            fillRounded(painter, tile, 14, P.toQColor());
        else
            drawMockCard(painter, tile, 14, isDark);
        fillCapsule(painter, QRectF(x + 12, 438, 20, 7), selected ? at(onPrimary, 0.7) : c.ink(0.135, 0.195));
        fillCapsule(painter, QRectF(x + 10, 456, 24, 16), selected ? at(onPrimary, 1) : c.ink(0.45));
    }

    // List rows.
    const RenderColor rowColors[] = {P, A, S, P};
    const double titles[] = {140, 116, 150, 124};
    const double details[] = {90, 104, 80, 96};
    // Four rows 76 apart from y 510: the last runs from 738 to 802, past the tab bar's top at 770,
    // so the tab bar must be drawn after the rows to cover it.
    for (int j = 0; j < 4; ++j) {
        const double y = 510 + 76 * j;
        const RenderColor &cj = rowColors[j];
        drawMockCard(painter, QRectF(18, y, 354, 64), 16, isDark);
        fillEllipse(painter, QRectF(32, y + 14, 36, 36), at(cj, 0.2));
        fillEllipse(painter, QRectF(44, y + 26, 12, 12), cj.toQColor());
        fillCapsule(painter, QRectF(82, y + 18, titles[j], 11), c.ink(0.6));
        fillCapsule(painter, QRectF(82, y + 38, details[j], 8), c.ink(0.126, 0.182));
        fillCapsule(painter, QRectF(290, y + 19, 66, 26), at(cj, 0.16));
        fillCapsule(painter, QRectF(304, y + 28, 38, 8), cj.toQColor());
    }

    // Tab bar.
    painter.fillRect(QRectF(0, 770, 390, 74),
                     isDark ? RenderColor{0.09, 0.085, 0.11, 1}.toQColor() : QColor(Qt::white));
    painter.fillRect(QRectF(0, 770, 390, 1), c.ink(0.07));
    for (int k = 0; k < 4; ++k)
        fillRounded(painter, QRectF(37 + 97 * k, 786, 24, 24), 8, k == 0 ? P.toQColor() : c.ink(0.18, 0.26));
    fillCapsule(painter, QRectF(130, 830, 130, 5), c.ink(0.8));
}

// The pixel width is widthFactor × screenWidth rounded, at least 64, and the height follows the
// design aspect: a desktop screen of 800 with factor 0.5 gives 400 × 250 drawn at scale 0.25. A
// bitmap that cannot be made gives a null image.
QImage makeMockScreenImage(bool desktop, double screenWidth, const RenderColor &primary, const RenderColor &secondary,
                           const RenderColor &accent, bool isDark, double widthFactor)
{
    const double designWidth = desktop ? 1600 : 390;
    const double designHeight = desktop ? 1000 : 844;
    const int width = std::max(int(std::lround(widthFactor * screenWidth)), 64);
    const int height = std::max(1, int(std::lround(width * designHeight / designWidth)));
    QImage image = makeRenderBitmap(QSize(width, height));
    if (image.isNull())
        return {};
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const double scale = width / designWidth;
    painter.scale(scale, scale);
    if (desktop)
        drawMockDesktopScreen(painter, primary, secondary, accent, isDark);
    else
        drawMockPhoneScreen(painter, primary, secondary, accent, isDark);
    painter.end();
    return image;
}

} // namespace vesko
