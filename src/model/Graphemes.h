#pragma once
// Counting what a user sees as characters: an accented letter, a flag or an emoji with its modifiers is one.
#include <QString>

namespace vesko {

// The number of grapheme clusters of the text.
qsizetype graphemeCount(const QString &text);

} // namespace vesko
