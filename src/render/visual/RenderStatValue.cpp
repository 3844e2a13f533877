/*
 * Reads the free texts of a visual. A stat value is split into a prefix, a run of digits with
 * separators, and a suffix; the run's separators are then sorted into decimal or grouping marks so
 * countUpText can rebuild the number at any fraction. parseStarRating reuses that parse to read a
 * rating and scale it to five stars, and splitFeatureTexts cuts a list at bullet-like marks.
 * Parsing works on grapheme clusters, so a digit carrying a combining mark is not read as a digit.
 */
#include "render/visual/RenderStatValue.h"

#include <QTextBoundaryFinder>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QStringList graphemes(const QString &text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (true) {
        const qsizetype end = finder.toNextBoundary();
        // toNextBoundary returns −1 past the end; the length check skips any zero-length step.
        if (end < 0)
            break;
        if (end > start)
            result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

bool isDigit(const QString &c)
{
    // Only a lone ASCII digit counts; a digit with a combining mark forms a longer cluster and
    // does not.
    return c.size() == 1 && c.at(0) >= u'0' && c.at(0) <= u'9';
}

bool isSeparator(const QString &c)
{
    // Dot, comma, space, two no-break spaces and two apostrophes may stand between digits as group
    // or decimal marks.
    static const QStringList separators{u"."_s, u","_s, u" "_s, u"\u00A0"_s, u"\u202F"_s, u"'"_s, u"\u2019"_s};
    return separators.contains(c);
}

bool containsAsciiDigit(const QString &text)
{
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            return true;
    return false;
}

} // namespace

RenderStatValue::RenderStatValue(const QString &text)
{
    original = text.trimmed();
    const QStringList chars = graphemes(original);
    qsizetype first = 0;
    while (first < chars.size() && !isDigit(chars[first]))
        ++first;
    // With no digit at all, the whole text becomes the prefix and the value stays 0, which is not
    // animatable.
    if (first == chars.size()) {
        prefix = original;
        return;
    }
    qsizetype end = first + 1;
    // Grows the run over digits, and over a separator only when a digit follows it: "1 234,5 €"
    // takes "1 234,5" and leaves " €" as suffix, and a trailing "." stays in the suffix.
    while (end < chars.size()) {
        if (isDigit(chars[end]))
            ++end;
        else if (isSeparator(chars[end]) && end + 1 < chars.size() && isDigit(chars[end + 1]))
            end += 2;
        else
            break;
    }
    prefix = chars.mid(0, first).join(QString());
    suffix = chars.mid(end).join(QString());
    const QStringList run = chars.mid(first, end - first);

    // Records the last separator and the distinct separator kinds; only the last one can be a
    // decimal mark.
    qsizetype last = -1;
    QStringList kinds;
    for (qsizetype i = 0; i < run.size(); ++i) {
        if (!isDigit(run[i])) {
            last = i;
            if (!kinds.contains(run[i]))
                kinds.append(run[i]);
        }
    }
    QString digits;
    int decimalDigits = 0;
    if (last < 0) {
        digits = run.join(QString());
    } else {
        const QString separator = run[last];
        const int after = int(run.size() - last - 1);
        // The last mark is decimal when it is "." or "," and either two kinds appear ("1 234,5")
        // or it is the only kind and is not followed by exactly three digits: "1,5" is 1.5 but
        // "1,234" is 1234 with "," as its group mark.
        const bool decimal = (separator == u"."_s || separator == u","_s)
                             && (kinds.size() >= 2 || (kinds.size() == 1 && after != 3));
        for (qsizetype i = 0; i < run.size(); ++i) {
            if (isDigit(run[i])) {
                digits += run[i];
            } else if (i == last && decimal) {
                decimalSeparator = separator;
                decimalDigits = after;
            } else {
                // Every other separator is stored as the group mark; with mixed marks, the last
                // one written wins.
                groupSeparator = run[i];
            }
        }
    }
    const qsizetype digitCount = digits.size();
    decimals = std::min(decimalDigits, 6);
    // Decimals beyond the sixth are not shown while counting: drop them so the magnitude stays that of the text.
    if (decimalDigits > decimals)
        digits.chop(decimalDigits - decimals);
    // At most 15 digits are read so the integer fits in qint64; the digitCount test below keeps
    // numbers of 16 or more digits from animating.
    scaledValue = digits.left(15).toLongLong();
    // Digits left in the prefix or suffix, as in "3/5", or a zero value keep the text static.
    isAnimatable = !containsAsciiDigit(prefix) && !containsAsciiDigit(suffix) && scaledValue >= 1 && digitCount < 16;
}

QString RenderStatValue::countUpText(double progress) const
{
    if (!isAnimatable || progress >= 1)
        return original;
    if (!(progress >= 0))
        progress = 0;
    // Example: 12345 with one decimal at progress 0.5 gives floor(6172.5) = 6172, which is shown
    // as "617,2" between the prefix and suffix.
    const qint64 v = qint64(std::floor(double(scaledValue) * progress));
    qint64 divisor = 1;
    for (int i = 0; i < decimals; ++i)
        divisor *= 10;
    QString intText = QString::number(v / divisor);
    if (groupSeparator && intText.size() >= 4) {
        // Inserts the group mark every three digits from the right, so "1234" becomes "1 234";
        // numbers under 1000 get none.
        for (qsizetype i = intText.size() - 3; i > 0; i -= 3)
            intText.insert(i, *groupSeparator);
    }
    QString result = prefix + intText;
    if (decimals > 0)
        result += decimalSeparator + QString::number(v % divisor).rightJustified(decimals, u'0');
    return result + suffix;
}

std::optional<std::pair<double, QString>> parseStarRating(const QString &text)
{
    const QString t = text.trimmed();
    // Reuses the stat parse: "9.2/10" reads as 92 with one decimal, and its suffix "/10" holds the
    // scale.
    const RenderStatValue v(t);
    if (v.scaledValue < 1)
        return std::nullopt;
    const double value = double(v.scaledValue) / std::pow(10.0, v.decimals);
    const QStringList pieces = t.split(u'/', Qt::SkipEmptyParts);
    // The label is the text before the first slash, or the whole text when there is no slash.
    const QString label = pieces.isEmpty() ? t : pieces.first().trimmed();
    // A rating out of ten is halved, so 9.2 gives 4.6; a value above 10 is not a rating.
    if (t.contains(u"/10"_s)) {
        if (value <= 10)
            return std::make_pair(value / 2, label);
        return std::nullopt;
    }
    if (t.contains(u"/5"_s) || t.contains(u"\u2605"_s) || t.contains(u"\u2B50"_s)) {
        if (value <= 5)
            return std::make_pair(value, label);
        return std::nullopt;
    }
    // A bare number with decimals, up to 5, counts as a rating ("4.7"); a bare integer such as "4"
    // does not.
    if ((v.prefix + v.suffix).trimmed().isEmpty() && v.decimals > 0 && value <= 5)
        return std::make_pair(value, label);
    return std::nullopt;
}

QStringList splitFeatureTexts(const QString &text)
{
    QStringList pieces;
    QString current;
    for (QChar c : text) {
        // Middle dot, semicolon, bar, line break and bullet each end a piece; pieces left empty
        // after trimming are dropped below.
        if (c == u'\u00B7' || c == u';' || c == u'|' || c == u'\n' || c == u'\u2022') {
            pieces.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    pieces.append(current);
    QStringList kept;
    for (const QString &p : std::as_const(pieces)) {
        const QString trimmed = p.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    if (kept.size() <= 3)
        return kept;
    // Caps the result at three lines: "A · B · C · D" gives "A", "B" and "C · D".
    return {kept[0], kept[1], kept.mid(2).join(u" \u00B7 "_s)};
}

} // namespace vesko
