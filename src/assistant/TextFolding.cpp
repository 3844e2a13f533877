/*
 * Builds a case- and accent-folded copy of a text, records for each folded UTF-16 unit the
 * original segment it came from, and searches that copy for whole words. The constructor walks the
 * original one segment at a time. Plain ASCII is lower-cased inline; everything else goes through
 * ICU decomposition, mark removal, case folding and ligature expansion in foldSegment. The
 * constructor then records the folded positions where a word may begin. wholeWordRanges tries a
 * needle only at those positions and maps each hit back through the unit table to offsets in the
 * original. foldForSearch applies the same fold to a needle, so the needle and the text agree.
 */
#include "assistant/TextFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vesko {

namespace {

// True for all three Unicode mark categories (nonspacing, spacing combining and enclosing), tested
// through ICU's general-category mask.
bool isMarkCodePoint(char32_t cp)
{
    return (U_GET_GC_MASK(cp) & U_GC_M_MASK) != 0;
}

// Folds one segment (a base code point and the marks that follow it) into out.
void foldSegment(QStringView segment, QString &out)
{
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    // A read-only ICU alias over the segment's units, so the source text is not copied.
    const icu::UnicodeString source(false, reinterpret_cast<const UChar *>(segment.utf16()), int32_t(segment.size()));
    icu::UnicodeString decomposed;
    if (nfd)
        nfd->normalize(source, decomposed, status);
    // If ICU cannot provide or apply NFD, the segment is folded undecomposed, and accents stay
    // attached to precomposed letters.
    if (!nfd || U_FAILURE(status))
        decomposed = source;
    icu::UnicodeString bare;
    // Example: "É" decomposes to "E" followed by U+0301; the mark is dropped and case folding then
    // gives "e".
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 cp = decomposed.char32At(i);
        if (!isMarkCodePoint(cp))
            bare.append(cp);
        i += U16_LENGTH(cp);
    }
    // Full default folding can lengthen the text, for example "ß" becomes "ss".
    bare.foldCase(U_FOLD_CASE_DEFAULT);
    for (int32_t i = 0; i < bare.length(); ++i) {
        const char16_t c = bare.charAt(i);
        if (c == u'\u0153')
            out += u"oe";
        else if (c == u'\u00E6')
            out += u"ae";
        else
            out += QChar(c);
    }
}

// Length of the segment starting at i: one code point and the combining marks after it.
qsizetype segmentLength(QStringView text, qsizetype i)
{
    // Example: starting at 0 in "e", U+0301, "x", the result is 2. A valid surrogate pair advances
    // 2 units and a lone surrogate advances 1.
    qsizetype j = i;
    const auto nextCodePoint = [&](qsizetype at, char32_t &cp) {
        const QChar c = text[at];
        if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text[at + 1]);
            return qsizetype(2);
        }
        cp = c.unicode();
        return qsizetype(1);
    };
    char32_t cp = 0;
    j += nextCodePoint(j, cp);
    while (j < text.size()) {
        const qsizetype len = nextCodePoint(j, cp);
        if (!isMarkCodePoint(cp))
            break;
        j += len;
    }
    return j - i;
}

} // namespace

bool isWordUnit(QChar unit)
{
    if (unit.isSurrogate())
        return false;
    return unit.isLetterOrNumber() || unit.isMark();
}

QString foldForSearch(QStringView text)
{
    return FoldedText(text).folded().toString();
}

FoldedText::FoldedText(QStringView original)
    : m_original(original)
{
    m_folded.reserve(original.size());
    m_units.reserve(size_t(original.size()));
    qsizetype i = 0;
    while (i < original.size()) {
        const char16_t c = original[i].unicode();
        // Units below U+0300 are not tested as marks, because the combining diacritical block
        // starts there; this keeps the ASCII path free of ICU calls.
        const bool nextIsMark = i + 1 < original.size() && original[i + 1].unicode() >= 0x300
                                && isMarkCodePoint(original[i + 1].unicode());
        if (c < 0x80 && !nextIsMark) {
            // Plain ASCII: the common case, folded without ICU.
            m_folded += QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
            // ASCII maps one to one, so its single unit both opens and closes its segment.
            m_units.push_back({qint32(i), qint32(i + 1), true, true});
            ++i;
            continue;
        }
        const qsizetype length = segmentLength(original, i);
        const qsizetype before = m_folded.size();
        foldSegment(original.sliced(i, length), m_folded);
        // Every folded unit of a segment points at the same original span; only the first unit
        // opens and only the last closes. A "ß" at index 3 yields two units, both spanning 3 to 4.
        for (qsizetype k = before; k < m_folded.size(); ++k)
            m_units.push_back({qint32(i), qint32(i + length), k == before, k == m_folded.size() - 1});
        i += length;
    }
    for (size_t k = 0; k < m_units.size(); ++k) {
        const Unit &unit = m_units[k];
        if (unit.opens && (unit.segmentStart == 0 || !isWordUnit(m_original[unit.segmentStart - 1])))
            m_wordStarts.push_back(qint32(k));
    }
}

QList<TextRange> FoldedText::wholeWordRanges(QStringView needle) const
{
    QList<TextRange> ranges;
    if (needle.isEmpty())
        return ranges;
    const QStringView haystack(m_folded);
    const QChar head = needle.front();
    qsizetype from = 0;
    for (const qint32 at : m_wordStarts) {
        // from skips any start inside the last accepted match. The head and bounds checks reject
        // most starts before any slice is compared.
        if (at < from || haystack[at] != head || at + needle.size() > haystack.size())
            continue;
        if (haystack.sliced(at, needle.size()) != needle)
            continue;
        // An occurrence that ends inside the folded form of one character ("stras" in "Straße")
        // is not an occurrence of the original text.
        const qsizetype last = at + needle.size() - 1;
        if (!m_units[size_t(last)].closes)
            continue;
        const qsizetype start = m_units[size_t(at)].segmentStart;
        const qsizetype end = m_units[size_t(last)].segmentEnd;
        // The right boundary is checked on the original text. "mai" found at the start of "maison"
        // ends before "s", which is a word unit, so the match is dropped.
        if (end < m_original.size() && isWordUnit(m_original[end]))
            continue;
        ranges.append({start, end - start});
        from = last + 1;
    }
    return ranges;
}

QList<TextRange> wholeWordRanges(QStringView needle, QStringView text)
{
    // Folds the text again on every call; a caller with several needles can build one FoldedText
    // instead.
    return FoldedText(text).wholeWordRanges(foldForSearch(needle));
}

} // namespace vesko
