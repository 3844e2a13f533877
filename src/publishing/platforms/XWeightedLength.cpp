#include "publishing/platforms/XWeightedLength.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr int kUrlWeight = 23;
constexpr int kEmojiWeight = 2;

// 1 for the code point ranges X weighs light, 2 for every other code point.
int codePointWeight(char32_t cp)
{
    const bool light = cp <= 0x10FF || (cp >= 0x2000 && cp <= 0x200D) || (cp >= 0x2010 && cp <= 0x201F)
                       || (cp >= 0x2032 && cp <= 0x2037);
    return light ? 1 : 2;
}

int graphemeWeight(QStringView grapheme)
{
    int codePoints = 0;
    bool emoji = false;
    int sum = 0;
    for (const char32_t cp : grapheme.toUcs4()) {
        if (u_hasBinaryProperty(UChar32(cp), UCHAR_EMOJI_PRESENTATION))
            return kEmojiWeight;
        emoji = emoji || u_hasBinaryProperty(UChar32(cp), UCHAR_EMOJI);
        sum += codePointWeight(cp);
        ++codePoints;
    }
    if (codePoints >= 2 && emoji)
        return kEmojiWeight;
    return sum;
}

char32_t firstCodePoint(QStringView grapheme)
{
    if (grapheme.size() >= 2 && grapheme[0].isHighSurrogate() && grapheme[1].isLowSurrogate())
        return QChar::surrogateToUcs4(grapheme[0], grapheme[1]);
    return grapheme[0].unicode();
}

} // namespace

int weightedLength(const QString &input)
{
    const QString text = input.normalized(QString::NormalizationForm_C);
    const QStringView view(text);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    bool pieceStart = true;
    bool inAddress = false;
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > start; start = end, end = graphemes.toNextBoundary()) {
        const QStringView grapheme = view.sliced(start, end - start);
        if (u_hasBinaryProperty(UChar32(firstCodePoint(grapheme)), UCHAR_WHITE_SPACE)) {
            ++count;
            pieceStart = true;
            inAddress = false;
            continue;
        }
        if (pieceStart) {
            pieceStart = false;
            const QStringView rest = view.sliced(start);
            inAddress = rest.startsWith(u"http://"_s) || rest.startsWith(u"https://"_s);
            if (inAddress)
                count += kUrlWeight;
        }
        if (!inAddress)
            count += graphemeWeight(grapheme);
    }
    return count;
}

} // namespace vesko
