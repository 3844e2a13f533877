#pragma once
// The fixed vocabulary of the entity extractor in seven languages (French, English, Spanish, German,
// Italian, Portuguese, Dutch), all in lower case, and the lists derived from it once per process
// (folded search forms, names sorted longest first, the regex alternations of months and numbers).
#include "assistant/PromptDates.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <span>

namespace vesko::PromptWords {

struct Word {
    const char16_t *text;
    int value;
};

struct PeriodPhrase {
    const char16_t *text;
    PeriodKind kind;
};

struct PlatformAlias {
    const char16_t *text;
    const char16_t *platform; // a SocialPlatform raw value
};

// Raw tables, in their search order where order matters.
std::span<const PeriodPhrase> periodPhrases();
std::span<const Word> numberWords();        // value 1 to 10
std::span<const Word> relativeDayPhrases(); // offset in days 0, 1 or 2
std::span<const Word> monthNames();         // month 1 to 12
std::span<const Word> weekdayNames();       // 1 Sunday ... 7 Saturday
std::span<const char16_t *const> noonWords();
// Phrases that name a part of the day and contain a shorter word of another meaning ("midi" in
// "après-midi", "mañana" in "por la mañana"): their place is taken before the shorter words are read.
std::span<const char16_t *const> partOfDayPhrases();
std::span<const PlatformAlias> platformAliases();
// Nouns of a grouped or approximate quantity ("paar", "dizaine", "série").
std::span<const char16_t *const> quantityWords();

// A search form (folded for case and accents) with what it stands for.
template <typename T>
struct Folded {
    QString needle;
    T value;
};

struct Derived {
    QList<Folded<PeriodKind>> periods;
    QList<Folded<int>> relativeDays;
    QList<Folded<int>> weekdays; // longest first
    QList<QString> noon;
    QList<QString> partsOfDay;
    QList<Folded<QString>> platforms;
    QHash<QString, int> monthByName;  // lower-cased name
    QHash<QString, int> numberByWord; // lower-cased word
    QSet<QString> quantityWords;      // folded (foldForSearch)
    QString monthAlternation;         // every name as one regex alternation, longest match first
    QString numberAlternation;        // every word as one regex alternation, longest match first
};

// Built on first use, safely from any thread, then never changed.
const Derived &derived();

} // namespace vesko::PromptWords
