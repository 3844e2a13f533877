/*
 * Gives each of the four still formats its raw text, pixel size, length unit and outer margin. One
 * table of case names serves both printing and parsing through the shared enum helpers. Sizes,
 * units and margins are fixed per-format switches.
 */
#include "render/visual/VisualFormat.h"

#include "model/RawEnum.h"

namespace vesko {

namespace {

// One table serves both directions, so any text outside it parses to nothing.
constexpr std::pair<VisualFormat, const char16_t *> rawFormats[] = {
    {VisualFormat::square, u"square"},
    {VisualFormat::portrait, u"portrait"},
    {VisualFormat::story, u"story"},
    {VisualFormat::landscape, u"landscape"},
};

} // namespace

QList<VisualFormat> allVisualFormats()
{
    return {VisualFormat::square, VisualFormat::portrait, VisualFormat::story, VisualFormat::landscape};
}

QString rawValue(VisualFormat format)
{
    return enumToRaw(rawFormats, format);
}

std::optional<VisualFormat> visualFormatFromRaw(QStringView raw)
{
    return enumFromRaw(rawFormats, raw);
}

QSize pixelSize(VisualFormat format)
{
    switch (format) {
    case VisualFormat::square:
        return {1080, 1080};
    case VisualFormat::portrait:
        return {1080, 1350};
    case VisualFormat::story:
        return {1080, 1920};
    case VisualFormat::landscape:
        break;
    }
    // Landscape breaks out of the switch to reach this return, so every path ends with a size.
    return {1200, 630};
}

double formatUnit(VisualFormat format)
{
    // Landscape is 630 pixels high, so its lengths shrink to 62 % while the three 1080-wide
    // formats keep theirs.
    return format == VisualFormat::landscape ? 0.62 : 1.0;
}

double formatMargin(VisualFormat format)
{
    switch (format) {
    case VisualFormat::story:
        return 88;
    case VisualFormat::landscape:
        return 54;
    case VisualFormat::square:
    case VisualFormat::portrait:
        break;
    }
    return 80;
}

} // namespace vesko
