#pragma once
// X's own count of a text's length, which decides whether a post fits in 280: a web address counts 23 whatever
// its length, an emoji 2, Latin and most punctuation 1, CJK and everything else 2. Used by the X client, the
// pre-flight checks and the composer's counter. Pure; safe from any thread.
#include <QString>

namespace vesko {

// The weighted length of `text` as X counts it (weighted-length configuration version 3): the text in NFC, split
// at whitespace characters (each counting 1), a piece starting with "http://" or "https://" counting 23, any
// other piece counted grapheme by grapheme.
int weightedLength(const QString &text);

} // namespace vesko
