#include "publishing/platforms/XWeightedLength.h"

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
    // Most characters are one code unit below U+0080: no emoji property can make them weigh more than 1.
    if (grapheme.size() == 1 && grapheme[0].unicode() < 0x80)
        return 1;
    int codePoints = 0;
    bool emoji = false;
    int sum = 0;
    for (qsizetype i = 0; i < grapheme.size(); ++i) {
        char32_t cp = grapheme[i].unicode();
        // A valid surrogate pair is joined into one code point. A lone surrogate is weighed as it
        // stands.
        if (QChar::isHighSurrogate(cp) && i + 1 < grapheme.size() && grapheme[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(char16_t(cp), grapheme[++i].unicode());
        // One code point with emoji presentation makes the whole grapheme weigh 2 at once, however
        // many code points follow.
        if (u_hasBinaryProperty(UChar32(cp), UCHAR_EMOJI_PRESENTATION))
            return kEmojiWeight;
        emoji = emoji || u_hasBinaryProperty(UChar32(cp), UCHAR_EMOJI);
        sum += codePointWeight(cp);
        ++codePoints;
    }
    // Two or more code points with any Emoji-property one among them weigh 2. That same code point
    // alone falls through to its own weight.
    if (codePoints >= 2 && emoji)
        return kEmojiWeight;
    return sum;
}

char32_t firstCodePoint(QStringView grapheme)
{
    // Only a grapheme's first code point decides whether it counts as whitespace.
    if (grapheme.size() >= 2 && grapheme[0].isHighSurrogate() && grapheme[1].isLowSurrogate())
        return QChar::surrogateToUcs4(grapheme[0], grapheme[1]);
    return grapheme[0].unicode();
}

bool isWhiteSpace(char32_t cp)
{
    if (cp < 0x80)
        return cp == u' ' || (cp >= 0x09 && cp <= 0x0D);
    return u_hasBinaryProperty(UChar32(cp), UCHAR_WHITE_SPACE);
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
    // The loop ends when toNextBoundary returns -1 or no longer moves past start, so an empty text
    // returns 0.
    for (qsizetype end = graphemes.toNextBoundary(); end > start; start = end, end = graphemes.toNextBoundary()) {
        const QStringView grapheme = view.sliced(start, end - start);
        if (isWhiteSpace(firstCodePoint(grapheme))) {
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
