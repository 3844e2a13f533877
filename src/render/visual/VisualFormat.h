#pragma once
// The four still formats: raw values (the case names), pixel sizes, and the unit and margin the templates scale by.
#include <QList>
#include <QSize>
#include <QString>
#include <QStringView>
#include <optional>

namespace vesko {

enum class VisualFormat { square, portrait, story, landscape };

// The four formats in the order above.
QList<VisualFormat> allVisualFormats();
QString rawValue(VisualFormat format);
// Exact match, letter case included; nothing for any other text.
std::optional<VisualFormat> visualFormatFromRaw(QStringView raw);
// 1080 × 1080, 1080 × 1350, 1080 × 1920 or 1200 × 630.
QSize pixelSize(VisualFormat format);
// The unit by which templates scale every length: 0.62 for landscape, otherwise 1.
double formatUnit(VisualFormat format);
// The outer margin in pixels: 80, 80, 88 or 54.
double formatMargin(VisualFormat format);

} // namespace vesko
