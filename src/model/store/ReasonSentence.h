#pragma once
// French sentences that carry a reason given by the system or a library ("No space left on device", a store's
// message): the reason is trimmed and ends with a period when it has no final punctuation of its own, so the
// sentence that follows never runs into it. Every place that appends such a reason to a French text goes through
// withReason().
#include <QString>

namespace vesko {

// The reason trimmed, with a final period unless it already ends with ".", "!", "?" or "…" (a closing quote,
// bracket or guillemet after them counts as ended). A trailing ":", ";" or "," becomes the period. Empty stays
// empty.
QString endedSentence(const QString &reason);

// `lead` followed by the reason as a sentence, then `next` after one space. An empty reason ends the lead itself:
// "La vidéo n'a pas pu être lue : " with no reason gives "La vidéo n'a pas pu être lue.".
QString withReason(const QString &lead, const QString &reason, const QString &next = {});

} // namespace vesko
