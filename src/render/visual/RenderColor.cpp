/*
 * Parses hexadecimal colour text into RenderColor, mixes colours component by component, converts
 * them to QColor for painting, and computes WCAG relative luminance and contrast to choose
 * near-white or near-black text. fromHex strips the prefixes, counts user-visible characters,
 * expands the short form, reads the digits through readHex and splits the value into bytes. The
 * luminance helpers feed contrastRatio, which both text-colour choosers use.
 */
#include "render/visual/RenderColor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Value of one hexadecimal digit in either case, or -1 for any other character, which readHex
// treats as failure.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// An unsigned 64-bit hexadecimal read of the whole text: one leading "+" is accepted, a leading "-" only when the
// value is zero; any other character or an overflow fails.
std::optional<quint64> readHex(QStringView text)
{
    bool negative = false;
    if (text.startsWith(u'+')) {
        text = text.mid(1);
    } else if (text.startsWith(u'-')) {
        negative = true;
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        const int digit = hexDigit(c);
        // Checking against max >> 4 before shifting rejects any value whose next four-bit shift
        // would lose high bits, so an overlong number fails instead of wrapping; leading zeros
        // keep value at 0 and pass.
        if (digit < 0 || value > (std::numeric_limits<quint64>::max() >> 4))
            return std::nullopt;
        value = (value << 4) | quint64(digit);
    }
    // A minus sign is accepted only on zero, so "-0" reads as 0 while "-1" fails.
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

double linearised(double c)
{
    // WCAG linearisation of one sRGB component: a straight division below the 0.03928 threshold, a
    // 2.4 power curve above it; for example 0.5 gives about 0.214.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

RenderColor RenderColor::fromHex(QStringView text, const RenderColor &fallback)
{
    QString hex = text.trimmed().toString();
    if (hex.startsWith(u'#'))
        hex.remove(0, 1);
    if (hex.toLower().startsWith(u"0x"))
        hex.remove(0, 2);
    // Lengths count characters as the user sees them: a surrogate pair is one character, and no hexadecimal digit.
    qsizetype length = 0;
    for (qsizetype i = 0; i < hex.size(); ++i) {
        if (hex.at(i).isHighSurrogate() && i + 1 < hex.size() && hex.at(i + 1).isLowSurrogate())
            ++i;
        ++length;
    }
    if (length == 3) {
        // A surrogate pair is never a digit, so a short form holding one could not be read anyway.
        if (hex.size() != 3)
            return fallback;
        // Each short-form digit is doubled, so "f0a" becomes "ff00aa" and is then read like any
        // six-digit form.
        hex = QString(hex[0]).repeated(2) + QString(hex[1]).repeated(2) + QString(hex[2]).repeated(2);
        length = 6;
    }
    if (length != 6 && length != 8)
        return fallback;
    // A surrogate half is no hexadecimal digit, so readHex fails on it and the fallback is
    // returned.
    const std::optional<quint64> value = readHex(hex);
    if (!value)
        return fallback;
    // Each component is one byte of the value scaled to 0–1: for "ff8000", shift 16 gives 255/255
    // = 1, shift 8 gives 128/255 ≈ 0.502 and shift 0 gives 0.
    const auto component = [&](int shift) { return double((*value >> shift) & 0xFF) / 255.0; };
    if (length == 6)
        return {component(16), component(8), component(0), 1};
    return {component(24), component(16), component(8), component(0)};
}

RenderColor RenderColor::mixedTowards(const RenderColor &other, double t) const
{
    // Alpha is fixed at 1 whatever the alphas of either colour; t is not clamped, so a t outside
    // 0–1 extrapolates.
    return {r + (other.r - r) * t, g + (other.g - g) * t, b + (other.b - b) * t, 1};
}

RenderColor RenderColor::blendedTowards(const RenderColor &other, double t) const
{
    return {r + (other.r - r) * t, g + (other.g - g) * t, b + (other.b - b) * t, a + (other.a - a) * t};
}

QColor RenderColor::toQColor() const
{
    // Non-finite components become 0 and the rest are clamped to 0–1, so even an extrapolated mix
    // yields a valid QColor.
    const auto unit = [](double v) { return float(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(r), unit(g), unit(b), unit(a));
}

QString RenderColor::toString() const
{
    return u"RenderColor(%1, %2, %3, %4)"_s.arg(r).arg(g).arg(b).arg(a);
}

double relativeLuminance(double r, double g, double b)
{
    return 0.2126 * linearised(r) + 0.7152 * linearised(g) + 0.0722 * linearised(b);
}

double relativeLuminance(const RenderColor &color)
{
    return relativeLuminance(color.r, color.g, color.b);
}

double contrastRatio(double l1, double l2)
{
    // The order of the arguments does not matter; the ratio runs from 1 for equal luminances up to
    // 21 for black against white, (1 + 0.05) / (0 + 0.05).
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

double contrastRatio(const RenderColor &c1, const RenderColor &c2)
{
    return contrastRatio(relativeLuminance(c1), relativeLuminance(c2));
}

RenderColor readableTextColor(const RenderColor &color)
{
    const double l = relativeLuminance(color);
    const double white = contrastRatio(nearWhiteLuminance, l);
    const double black = contrastRatio(nearBlackLuminance, l);
    // Near-white wins outright at a contrast of 3 even when near-black would contrast more; a grey
    // of luminance 0.2 gives (0.9488 + 0.05) / 0.25 ≈ 4.0, so near-white.
    return white >= 3 || white >= black ? nearWhite : nearBlack;
}

RenderColor textColorForBackgrounds(const QList<RenderColor> &colors)
{
    // 21 is the largest possible contrast ratio, so the minimums start above any real value; an
    // empty list leaves both at 21, and the tie goes to near-white.
    double white = 21;
    double black = 21;
    for (const RenderColor &c : colors) {
        const double l = relativeLuminance(c);
        white = std::min(white, contrastRatio(nearWhiteLuminance, l));
        black = std::min(black, contrastRatio(nearBlackLuminance, l));
    }
    return white >= black ? nearWhite : nearBlack;
}

} // namespace vesko
