#pragma once
// Internal to the entity extractor: the regular expressions of the pattern passes, built from the
// word tables and compiled once per process, then shared read-only.
#include "assistant/IcuRegex.h"

#include <QStringList>

namespace vesko::extraction {

struct Patterns {
    Patterns();
    IcuRegex daysAhead;   // "dans 2 jours", "in two days"
    IcuRegex dayMonth;    // "1er mai", "5 de mayo", "14. März"
    IcuRegex monthDay;    // "march 14th"
    IcuRegex numericDate; // "14/03", "14.03.2025"
    IcuRegex amPm;        // "9:30 pm"
    IcuRegex hourMark;    // "18h30", "18 h", "18:30"
    IcuRegex uhr;         // "18 Uhr", "9 uur"
    IcuRegex preposition; // "a las 18", "alle 9", "às 9:30", "om 9"
    IcuRegex postCount;   // "3 posts", "deux nouvelles publications"
    IcuRegex xNetwork;    // "sur X", case-sensitive

    // Folded words that a sentence must hold for a pattern to match, so that the pass can skip the search:
    // a day unit ("jours") for daysAhead, a month name right before a number for monthDay, a preposition
    // right before a number (its last word: "las" of "a las") for preposition.
    QStringList dayUnits;
    QStringList monthNames;
    QStringList prepositionEndings;
};

const Patterns &patterns();

} // namespace vesko::extraction
