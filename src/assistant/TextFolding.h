#pragma once
// Case- and accent-insensitive whole-word search that reports ranges in UTF-16 code units of the
// original text, even where folding changes lengths ("ß" → "ss", "œ" → "oe", decomposed accents,
// surrogate pairs). The extractor folds its sentence once and searches every word list in it.
#include "assistant/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <vector>

namespace vesko {

// The fold used for searching and for entity keys: canonical decomposition, combining marks dropped,
// full Unicode case folding without locale, and the ligatures œ and æ spelled out.
QString foldForSearch(QStringView text);

// Letters, marks and digits of any script. A lone half of a surrogate pair is not a word unit.
bool isWordUnit(QChar unit);

class FoldedText {
public:
    explicit FoldedText(QStringView original);

    QStringView original() const { return m_original; }
    QStringView folded() const { return m_folded; }

    // The whole-word occurrences of a needle that is already folded (foldForSearch), left to right,
    // not overlapping: an occurrence that starts inside an earlier one is left out. A needle that
    // folds to nothing is found nowhere.
    QList<TextRange> wholeWordRanges(QStringView foldedNeedle) const;

private:
    // For each folded code unit: the original segment it comes from (a base character with its
    // combining marks) and whether it opens or closes that segment's folded form.
    struct Unit {
        qint32 segmentStart;
        qint32 segmentEnd;
        bool opens;
        bool closes;
    };

    QStringView m_original;
    QString m_folded;
    std::vector<Unit> m_units;
    // Folded positions where a word can start: the first unit of a character that no letter, mark
    // or digit precedes. Only these are tried, so a search costs one comparison per word.
    std::vector<qint32> m_wordStarts;
};

// Convenience for one search: folds both texts.
QList<TextRange> wholeWordRanges(QStringView needle, QStringView text);

} // namespace vesko
