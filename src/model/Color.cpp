/*
 * Parses loose hexadecimal colour texts into a QColor and writes a QColor back as six upper-case
 * digits. fromHex strips one "#" and then passes the text to a local scanner, which skips leading
 * spaces and an optional "0x" and saturates when there are too many digits.
 */
#include "model/Color.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesko {

namespace {

// Returns -1 for any character that is not a hexadecimal digit, and scanHex stops reading there.
int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Hexadecimal scan with saturation at the largest 64-bit value, as the lenient colour inputs expect.
quint64 scanHex(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (text.mid(i).startsWith(u"0x", Qt::CaseInsensitive))
        i += 2;
    quint64 value = 0;
    bool saturated = false;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text.at(i));
        if (digit < 0)
            break;
        // Shifting a value above max >> 4 would drop high bits, so the scan saturates instead.
        // Seventeen or more digits give all ones, which fromHex turns into white.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            saturated = true;
        value = (value << 4) | quint64(digit);
    }
    return saturated ? std::numeric_limits<quint64>::max() : value;
}

} // namespace

QColor Color::fromHex(QStringView text)
{
    QStringView trimmed = text.trimmed();
    if (trimmed.startsWith(u'#'))
        trimmed = trimmed.mid(1);
    const quint64 value = scanHex(trimmed);
    // For example, "#FF7A59" scans to 0xFF7A59, giving red 255, green 122 and blue 89.
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QString Color::hexString(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("000000");
    const QColor rgb = color.toRgb();
    auto component = [](float f) {
        // A component of 0.5 gives 127.5, which rounds to 128 and is written as "80".
        const long v = std::lround(double(f) * 255.0);
        return int(std::clamp<long>(v, 0, 255));
    };
    return QStringLiteral("%1%2%3")
        .arg(component(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace vesko
