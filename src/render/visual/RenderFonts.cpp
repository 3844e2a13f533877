#include "render/visual/RenderFonts.h"

#include <QFontDatabase>
#include <QImage>
#include <QtEndian>

#include <mutex>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString interFamily = u"Inter"_s;
const QString serifFamily = u"Noto Serif"_s;

constexpr const char *fontFiles[] = {
    "/usr/share/fonts/opentype/inter/Inter-Regular.otf",    "/usr/share/fonts/opentype/inter/Inter-Medium.otf",
    "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",   "/usr/share/fonts/opentype/inter/Inter-Bold.otf",
    "/usr/share/fonts/opentype/inter/Inter-ExtraBold.otf",  "/usr/share/fonts/opentype/inter/Inter-Black.otf",
    "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", "/usr/share/fonts/truetype/noto/NotoSerif-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
};

bool registeredAll = false;

} // namespace

const QPaintDevice *renderLayoutDevice()
{
    // A fresh image has the application's default resolution. Text is laid out for exactly that resolution (point
    // sizes are converted from pixel sizes below), because Qt scales absolute letter spacing by the ratio of the
    // layout resolution to the default one in whole numbers, which would drop spacing at any lower resolution.
    static const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    return &device;
}

namespace {

// A font set up the way every renderer font is: pixel sizes as point sizes on the renderer's 72-dpi layout device,
// design metrics (no hinting), so that text measures and draws the same on every machine.
QFont prepared(QFont font, double pixelSize)
{
    font.setPointSizeF(std::max(pixelSize, 0.01) * 72.0 / renderLayoutDevice()->logicalDpiY());
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return QFont(font, renderLayoutDevice());
}

QString utf16BigEndian(const uchar *data, int length)
{
    QString text;
    for (int i = 0; i + 1 < length; i += 2)
        text.append(QChar(char16_t(qFromBigEndian<quint16>(data + i))));
    return text;
}

// Names of id `nameId` in an OpenType `name` table, Unicode or Windows records first, then Macintosh Roman.
QString nameRecord(const QByteArray &table, quint16 nameId)
{
    if (table.size() < 6)
        return {};
    const auto *data = reinterpret_cast<const uchar *>(table.constData());
    const int count = qFromBigEndian<quint16>(data + 2);
    const int storage = qFromBigEndian<quint16>(data + 4);
    QString roman;
    for (int i = 0; i < count; ++i) {
        const int record = 6 + 12 * i;
        if (record + 12 > table.size())
            break;
        const quint16 platform = qFromBigEndian<quint16>(data + record);
        const quint16 id = qFromBigEndian<quint16>(data + record + 6);
        const int length = qFromBigEndian<quint16>(data + record + 8);
        const int offset = storage + qFromBigEndian<quint16>(data + record + 10);
        if (id != nameId || offset + length > table.size())
            continue;
        if (platform == 0 || platform == 3)
            return utf16BigEndian(data + offset, length);
        if (platform == 1 && roman.isEmpty())
            roman = QString::fromLatin1(reinterpret_cast<const char *>(data + offset), length);
    }
    return roman;
}

QString squashed(QString text)
{
    return text.remove(u' ');
}

bool wantsSystemFont(const QString &lower)
{
    return lower.isEmpty() || lower.startsWith(u"sf "_s) || lower.startsWith(u"san francisco"_s)
           || lower.startsWith(u".sf"_s) || lower == u"system"_s || lower == u"sf pro"_s;
}

// The family has a face of weight 600 or more that is not italic.
bool hasBoldFace(const QString &family)
{
    const QStringList styles = QFontDatabase::styles(family);
    for (const QString &style : styles) {
        if (QFontDatabase::italic(family, style))
            continue;
        if (QFontDatabase::weight(family, style) >= QFont::DemiBold)
            return true;
    }
    return false;
}

} // namespace

bool registerRenderFonts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        bool all = true;
        for (const char *path : fontFiles)
            all = QFontDatabase::addApplicationFont(QString::fromLatin1(path)) >= 0 && all;
        registeredAll = all;
    });
    return registeredAll;
}

QString systemFontFamily()
{
    return interFamily;
}

QFont systemFont(double pixelSize, QFont::Weight weight)
{
    registerRenderFonts();
    QFont font(interFamily);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferMatch);
    return prepared(font, pixelSize);
}

QFont resolveFont(const QString &name, double pixelSize, QFont::Weight weight, bool bold)
{
    registerRenderFonts();
    const QString trimmed = name.trimmed();
    const QString lower = trimmed.toLower();
    if (wantsSystemFont(lower))
        return systemFont(pixelSize, weight);

    QFont candidate(trimmed);
    candidate.setWeight(QFont::Normal);
    candidate = prepared(candidate, pixelSize);
    if (!fontMatchesName(candidate, lower))
        return systemFont(pixelSize, weight);
    // Continue with the face's own family name, whatever letter case the user typed.
    const QString family = fontFaceNames(candidate, false).value(0);
    if (!family.isEmpty())
        candidate.setFamily(family);
    if (bold && family.toLower() == lower && hasBoldFace(family))
        candidate.setWeight(QFont::Bold);
    return prepared(candidate, pixelSize);
}

QFont fontAtSize(const QFont &font, double pixelSize)
{
    return prepared(font, pixelSize);
}

double fontPixelSize(const QFont &font)
{
    return font.pointSizeF() * renderLayoutDevice()->logicalDpiY() / 72.0;
}

QStringList fontFaceNames(const QFont &font, bool lowerCase)
{
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return {};
    const QByteArray table = raw.fontTable("name");
    QString family = nameRecord(table, 1);
    if (family.isEmpty())
        family = raw.familyName();
    QStringList names{family, nameRecord(table, 6), nameRecord(table, 4)};
    if (lowerCase) {
        for (QString &n : names)
            n = n.toLower();
    }
    return names;
}

bool fontMatchesName(const QFont &font, const QString &requested)
{
    const QString squashedRequest = squashed(requested);
    const QStringList names = fontFaceNames(font);
    for (const QString &n : names) {
        if (n.isEmpty())
            continue;
        if (n == requested || squashed(n) == squashedRequest)
            return true;
    }
    return false;
}

QFont quoteMarkFont(double pixelSize)
{
    registerRenderFonts();
    QFont font(serifFamily);
    font.setWeight(QFont::Bold);
    return prepared(font, pixelSize);
}

RenderFontMetrics fontMetrics(const QFont &font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return {};
    return {raw.ascent(), raw.descent(), raw.capHeight()};
}

} // namespace vesko
