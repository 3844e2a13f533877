/*
 * Pulls hexadecimal digits out of free text to build or check a six-digit colour.
 */
#include "model/HexColor.h"

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QString hexDigits(QStringView text, qsizetype enough)
{
    QString digits;
    for (QChar c : text) {
        const char16_t u = c.toUpper().unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F')) {
            digits.append(QChar(u));
            // Stops at `enough` digits, so "FF7A59AB" yields "FF7A59".
            if (digits.size() == enough)
                break;
        }
    }
    return digits;
}

} // namespace

QString normalizeHexColor(QStringView text)
{
    const QString digits = hexDigits(text, 6);
    return digits.size() < 6 ? u"000000"_s : digits;
}

bool holdsHexColor(QStringView text)
{
    return hexDigits(text, 6).size() == 6;
}

} // namespace vesko
