#include "assistant/ExtractionPatterns.h"

#include "assistant/PromptWordTables.h"
#include "assistant/TextFolding.h"

using namespace Qt::StringLiterals;

namespace vesko::extraction {

namespace {

using Case = IcuRegex::Case;

// Nouns that name posts, in the seven languages.
const QString kPostNouns =
    uR"(publications?|posts?|tweets?|stor(?:y|ies)|vid[ée]os?|reels?|carrousels?|carousels?|contenus?|brouillons?|drafts?|articles?|publicaci[oó]n(?:es)?|borradores?|beitr[äa]ge?|entw[üu]rfe?|pubblicazion[ei]|bozze|publica[çc](?:[ãa]o|[õo]es)|rascunhos?|berichten|bericht|concepten|visuels?|visuals?)"_s;

// A number that at most two words separate from a noun of posts.
const QString kBeforePostNoun = uR"(\s+(?:[\p{L}'’-]+\s+){0,2}?(?:)"_s + kPostNouns + uR"()\b)"_s;

// Words that count days after "dans 2", and the prepositions of "a las 18", in the order the patterns try them.
const QStringList kDayUnits = {u"jours"_s, u"jour"_s,  u"days"_s,   u"day"_s,  u"días"_s,
                               u"dias"_s,  u"tagen"_s, u"giorni"_s, u"dagen"_s};
const QStringList kPrepositions = {u"a las"_s, u"alle"_s, u"às"_s, u"as"_s, u"om"_s};

QStringList folded(const QStringList &words)
{
    QStringList out;
    for (const QString &word : words)
        out.append(foldForSearch(word));
    out.removeDuplicates();
    return out;
}

QStringList lastWords(const QStringList &phrases)
{
    QStringList out;
    for (const QString &phrase : phrases)
        out.append(phrase.section(u' ', -1));
    return out;
}

QStringList monthWords()
{
    QStringList names;
    for (const auto &month : PromptWords::monthNames())
        names.append(QString::fromUtf16(month.text));
    return names;
}

QString numberOrWord()
{
    return uR"((\d{1,2}|)"_s + PromptWords::derived().numberAlternation + u")"_s;
}

QString months()
{
    return u"("_s + PromptWords::derived().monthAlternation + u")"_s;
}

} // namespace

Patterns::Patterns()
    : daysAhead(uR"(\b(?:dans|in|en|entro|em|over|tra|fra)\s+)"_s + numberOrWord() + uR"(\s+(?:)"_s
                    + kDayUnits.join(u'|') + uR"()\b)"_s,
                Case::insensitive)
    ,
    // A year after the date has exactly four digits: "12 Mai 18 Uhr" and "12 mai 10 posts" are a
    // time and a count.
    dayMonth(uR"(\b(\d{1,2})(?:er|st|nd|rd|th|\.|º|°)?\s+(?:de\s+)?)"_s + months()
                 + uR"(\b(?:,?\s+(?:de\s+)?(\d{4})\b)?)"_s,
             Case::insensitive)
    , monthDay(uR"(\b)"_s + months() + uR"(\s+(\d{1,2})(?:st|nd|rd|th)?\b(?:,?\s+(\d{4})\b)?)"_s, Case::insensitive)
    , numericDate(uR"(\b(\d{1,2})[/.](\d{1,2})(?:[/.](\d{2,4}))?\b)"_s, Case::insensitive)
    ,
    // No letter or digit may follow the marker: "5 amazing", "3 amis", "10 PME" are no times.
    amPm(uR"(\b(1[0-2]|0?[1-9])(?::([0-5]\d))?\s?(am|pm|a\.m\.|p\.m\.)(?![\p{L}\p{M}\p{N}]))"_s, Case::insensitive)
    ,
    // A colon needs two minute digits, so that ratios ("4:5", "16:9") are no times. Durations
    // ("2h de montage", "48h d'avance", "30 min") are no times either, but a day word after the
    // hour ("18h demain", "9h dimanche") is. The space after "h" belongs to the time only when
    // minutes follow it.
    hourMark(uR"(\b(\d{1,2})(?:\s?h(?:\s?([0-5]\d))?|\s?:\s?([0-5]\d))\b(?!\s?(?:min|jours?\b|de\b|d['’])))"_s,
             Case::insensitive)
    , uhr(uR"(\b(\d{1,2})(?::([0-5]\d))?\s?(?:uhr|uur)\b)"_s, Case::insensitive)
    ,
    // "as", "alle" and "om" are everyday words: a number that a noun of posts follows is a count
    // ("publish it as 3 posts", "alle 3 Beiträge"), not a time. As with the hours above, a colon
    // needs two minute digits: "as 16:9", "om 4:5" are ratios.
    preposition(uR"(\b(?:)"_s + kPrepositions.join(u'|') + uR"()\s+(\d{1,2})(?!)"_s + kBeforePostNoun
                    + uR"()(?::([0-5]\d))?\b(?!:\d))"_s,
                Case::insensitive)
    , postCount(uR"(\b)"_s + numberOrWord() + kBeforePostNoun, Case::insensitive)
    , xNetwork(uR"((?<=\b(?:sur|on|en|auf|su|no|na|op)\s)X\b)"_s, Case::sensitive)
    , dayUnits(folded(kDayUnits))
    , monthNames(folded(monthWords()))
    , prepositionEndings(folded(lastWords(kPrepositions)))
{
}

const Patterns &patterns()
{
    static const Patterns compiled;
    return compiled;
}

} // namespace vesko::extraction
