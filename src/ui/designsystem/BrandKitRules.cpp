/*
 * Reads hex texts as colour components, WCAG luminance and contrast ratios, and maps a ratio to a
 * verdict, a symbol name and a label. The font checks feed brandFont. The list helpers return new
 * lists, while the palette setters edit by reference and report a stale position with false.
 * previewSignature concatenates every input the preview draws, so two equal signatures describe
 * the same picture.
 */
#include "ui/designsystem/BrandKitRules.h"

#include "model/BrandKit.h"
#include "model/Project.h"
#include "ui/theme/Theme.h"

#include <QCryptographicHash>
#include <QFontDatabase>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

std::array<double, 3> BrandKitRules::rgbComponents(QStringView hex)
{
    // Scans left to right and keeps at most six hex digits. "#1a-2b3c" gives "1a2b3c", while
    // "#fff" gives "fff", which reads as 0x000FFF: red 0, green about 0.06, blue 1.
    QString digits;
    for (const QChar c : hex) {
        if (digits.size() == 6)
            break;
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
            digits.append(c);
    }
    bool ok = false;
    // The collected digits are always valid hex and fit in a uint, so only an empty string leads
    // to black here.
    const uint value = digits.isEmpty() ? 0 : digits.toUInt(&ok, 16);
    const uint v = ok ? value : 0;
    return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

double BrandKitRules::hexRelativeLuminance(QStringView hex)
{
    // sRGB linearisation: a component at or below 0.03928 is scaled linearly and anything above
    // follows the 2.4 power curve. White gives 1 per channel and a luminance of 1; black gives 0.
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const std::array<double, 3> rgb = rgbComponents(hex);
    return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

double BrandKitRules::contrastRatio(QStringView a, QStringView b)
{
    const double la = hexRelativeLuminance(a);
    const double lb = hexRelativeLuminance(b);
    // Black against white gives (1 + 0.05) / (0 + 0.05) = 21. Swapping the arguments gives the
    // same ratio.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString BrandKitRules::derivedTextColor(const std::optional<QString> &text, QStringView background)
{
    if (text)
        return *text;
    // This compares the linearised luminance. Yellow "FFFF00" gives 0.2126 + 0.7152 = 0.9278, so
    // it gets the dark text.
    return hexRelativeLuminance(background) > 0.55 ? u"1F1B16"_s : u"FFFFFF"_s;
}

BrandKitRules::ContrastVerdict BrandKitRules::contrastVerdict(double ratio)
{
    // The ratio is not rounded here. A ratio of 4.46 warns even though contrastText shows it as
    // "4.5:1".
    if (ratio >= 4.5)
        return ContrastVerdict::pass;
    if (ratio >= 3)
        return ContrastVerdict::warning;
    return ContrastVerdict::fail;
}

QString BrandKitRules::contrastSymbol(ContrastVerdict verdict)
{
    switch (verdict) {
    case ContrastVerdict::pass:
        return u"checkmark.seal.fill"_s;
    case ContrastVerdict::warning:
        return u"exclamationmark.triangle.fill"_s;
    case ContrastVerdict::fail:
        return u"xmark.seal.fill"_s;
    }
    // Reached only by a value outside the three enumerators, which gets an empty symbol name.
    return {};
}

QString BrandKitRules::contrastText(const QString &label, double ratio)
{
    return label + u" · "_s + QString::number(ratio, 'f', 1) + u":1"_s;
}

QColor BrandKitRules::autoTextColor(const QColor &color)
{
    // An invalid colour counts as black, so it gets white text.
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
    // The weights apply to the gamma-encoded components, not to linearised ones, so mid tones read
    // lighter than in hexRelativeLuminance. "808080" gives 0.502 here but about 0.216 there, and
    // both lead to white text.
    const double luminance = 0.2126 * rgb.redF() + 0.7152 * rgb.greenF() + 0.0722 * rgb.blueF();
    return luminance > 0.55 ? QColor(0x1F, 0x1B, 0x16) : QColor(Qt::white);
}

const QStringList &BrandKitRules::installedFontFamilies()
{
    // A function-local static is initialised once, even when first reached from several threads,
    // so fonts installed later in the process are not seen. The default std::sort uses QString's
    // operator<, which is case-sensitive: every name starting with a capital sorts before any
    // starting with a lower-case letter.
    static const QStringList families = [] {
        QStringList all = QFontDatabase::families();
        std::sort(all.begin(), all.end());
        return all;
    }();
    return families;
}

bool BrandKitRules::isFontInstalled(const QString &family, const QStringList &families)
{
    // SF Pro names count as installed without any lookup. brandFont still routes them to the
    // theme's system font, through drawsOwnFamily.
    if (family.startsWith(u"SF Pro"))
        return true;
    return std::any_of(families.cbegin(), families.cend(), [&family](const QString &installed) {
        return installed.compare(family, Qt::CaseInsensitive) == 0;
    });
}

bool BrandKitRules::isFontInstalled(const QString &family)
{
    return isFontInstalled(family, installedFontFamilies());
}

bool BrandKitRules::drawsOwnFamily(const QString &family, const QStringList &families)
{
    QString name = family;
    // Only spaces and tabs are stripped here. brandFont then builds the QFont from trimmed(),
    // which strips every kind of whitespace.
    while (!name.isEmpty() && (name.front() == u' ' || name.front() == u'\t'))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back() == u' ' || name.back() == u'\t'))
        name.chop(1);
    // An SF Pro name is refused here even though isFontInstalled accepts it, so brandFont falls
    // back to the system face for it.
    return !name.isEmpty() && !name.startsWith(u"SF Pro") && isFontInstalled(name, families);
}

QFont BrandKitRules::brandFont(const QString &family, qreal pixelSize, QFont::Weight weight)
{
    if (!drawsOwnFamily(family, installedFontFamilies()))
        return Theme::systemFont(pixelSize, weight);
    QFont font(family.trimmed());
    // The pixel size is rounded half away from zero and never goes below 1: 13.5 gives 14, and 0.4
    // gives 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

std::optional<QStringList> BrandKitRules::addedItem(const QStringList &items, const QString &draft)
{
    const QString trimmed = draft.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return items + QStringList{trimmed};
}

QStringList BrandKitRules::addedChip(const QStringList &items, const QString &draft, const QString &prefix)
{
    QString text = draft.trimmed();
    // The prefix is dropped only once and only at the start. With prefix "#", the draft "##tag"
    // becomes "#tag". The duplicate test is exact and case-sensitive.
    if (!prefix.isEmpty() && text.startsWith(prefix))
        text.remove(0, prefix.size());
    if (text.isEmpty() || items.contains(text))
        return items;
    return items + QStringList{text};
}

QStringList BrandKitRules::removedChip(const QStringList &items, const QString &chip)
{
    QStringList out;
    // The test is exact and case-sensitive, and every copy of the chip's text is dropped.
    for (const QString &item : items) {
        if (item != chip)
            out.append(item);
    }
    return out;
}

QString BrandKitRules::extraColorAt(const QStringList &colors, qsizetype index)
{
    return index >= 0 && index < colors.size() ? colors.at(index) : u"000000"_s;
}

bool BrandKitRules::setExtraColorAt(QStringList &colors, qsizetype index, const QString &hex)
{
    if (index < 0 || index >= colors.size())
        return false;
    colors[index] = hex;
    return true;
}

bool BrandKitRules::removeExtraColorAt(QStringList &colors, qsizetype index)
{
    if (index < 0 || index >= colors.size())
        return false;
    colors.removeAt(index);
    return true;
}

bool BrandKitRules::canAddExtraColor(const QStringList &colors)
{
    // Sizes 0 to 5 allow one more, so a palette reaches at most six colours through this button.
    return colors.size() <= 5;
}

QString BrandKitRules::logoChecksum(const std::optional<QByteArray> &logo)
{
    // A missing logo and an empty logo both give "0", so their signatures are the same.
    if (!logo || logo->isEmpty())
        return u"0"_s;
    // SHA-1 as 40 lower-case hex characters. Recomputing it on every keystroke would rehash the
    // whole image.
    return QString::fromLatin1(QCryptographicHash::hash(*logo, QCryptographicHash::Sha1).toHex());
}

QString BrandKitRules::previewSignature(const Project &project, const BrandKit &kit, const QString &logoSum)
{
    // An empty list contributes an empty field, which keeps each value at the same position in the
    // joined text.
    const auto first = [](const QStringList &list) { return list.isEmpty() ? QString() : list.first(); };
    return QStringList{kit.primaryColorHex(),
                       kit.secondaryColorHex(),
                       kit.accentColorHex(),
                       kit.backgroundColorHex(),
                       kit.headlineFont(),
                       kit.bodyFont(),
                       first(kit.slogans()),
                       first(kit.valueProps()),
                       first(kit.callsToAction()),
                       logoSum,
                       project.name(),
                       project.tagline()}
        .join(u'|');
}

} // namespace vesko
