/*
 * Holds the assistant's fixed multilingual word tables as constexpr arrays and turns them into the
 * search-ready forms that the extraction passes read. The raw arrays are handed out unchanged as
 * spans. build() folds the phrase lists with foldForSearch and sorts the period, relative-day and
 * weekday lists longest first. It also fills the month and number lookup maps and writes the month
 * and number words as regex alternations shaped as prefix trees. derived() keeps that result in a
 * function-local static, so build() runs on the first call and every later call returns the same
 * object.
 */
#include "assistant/PromptWordTables.h"

#include "assistant/TextFolding.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko::PromptWords {

namespace {

using enum PeriodKind;

// Each row lists its words language by language; a phrase that contains a shorter phrase of the
// same table comes before it.
constexpr PeriodPhrase kPeriods[] = {
    {u"la semaine prochaine", nextWeek},
    {u"semaine prochaine", nextWeek},
    {u"next week", nextWeek},
    {u"la semana que viene", nextWeek},
    {u"la próxima semana", nextWeek},
    {u"próxima semana", nextWeek},
    {u"proxima semana", nextWeek},
    {u"nächste woche", nextWeek},
    {u"nächsten woche", nextWeek},
    {u"naechste woche", nextWeek},
    {u"la prossima settimana", nextWeek},
    {u"prossima settimana", nextWeek},
    {u"volgende week", nextWeek},
    {u"cette semaine", thisWeek},
    {u"this week", thisWeek},
    {u"esta semana", thisWeek},
    {u"diese woche", thisWeek},
    {u"questa settimana", thisWeek},
    {u"deze week", thisWeek},
    {u"ce week-end", weekend},
    {u"ce weekend", weekend},
    {u"this weekend", weekend},
    {u"este fin de semana", weekend},
    {u"dieses wochenende", weekend},
    {u"am wochenende", weekend},
    {u"questo fine settimana", weekend},
    {u"este fim de semana", weekend},
    {u"dit weekend", weekend},
    {u"le mois prochain", nextMonth},
    {u"mois prochain", nextMonth},
    {u"next month", nextMonth},
    {u"el mes que viene", nextMonth},
    {u"el próximo mes", nextMonth},
    {u"próximo mes", nextMonth},
    {u"proximo mes", nextMonth},
    {u"nächsten monat", nextMonth},
    {u"nächster monat", nextMonth},
    {u"il prossimo mese", nextMonth},
    {u"prossimo mese", nextMonth},
    {u"o próximo mês", nextMonth},
    {u"próximo mês", nextMonth},
    {u"volgende maand", nextMonth},
    {u"ce mois-ci", thisMonth},
    {u"ce mois", thisMonth},
    {u"this month", thisMonth},
    {u"este mes", thisMonth},
    {u"diesen monat", thisMonth},
    {u"questo mese", thisMonth},
    {u"este mês", thisMonth},
    {u"deze maand", thisMonth},
};

// Spelled-out numbers one to ten, keyed by their raw lower-case spelling. build() puts them into
// numberByWord and numberAlternation without folding, so an accented spelling such as "três"
// matches only itself and "tres" needs its own row. "sept" is 7 here and 9 in kMonths, but the two
// values land in separate maps.
constexpr Word kNumbers[] = {
    {u"un", 1},    {u"une", 1},    {u"one", 1},   {u"uno", 1},     {u"una", 1},    {u"ein", 1},    {u"eine", 1},
    {u"einen", 1}, {u"um", 1},     {u"uma", 1},   {u"een", 1},     {u"één", 1},    {u"deux", 2},   {u"two", 2},
    {u"dos", 2},   {u"zwei", 2},   {u"due", 2},   {u"dois", 2},    {u"duas", 2},   {u"twee", 2},   {u"trois", 3},
    {u"three", 3}, {u"tres", 3},   {u"drei", 3},  {u"tre", 3},     {u"três", 3},   {u"drie", 3},   {u"quatre", 4},
    {u"four", 4},  {u"cuatro", 4}, {u"vier", 4},  {u"quattro", 4}, {u"quatro", 4}, {u"cinq", 5},   {u"five", 5},
    {u"cinco", 5}, {u"fünf", 5},   {u"fuenf", 5}, {u"cinque", 5},  {u"vijf", 5},   {u"six", 6},    {u"seis", 6},
    {u"sechs", 6}, {u"sei", 6},    {u"zes", 6},   {u"sept", 7},    {u"seven", 7},  {u"siete", 7},  {u"sieben", 7},
    {u"sette", 7}, {u"sete", 7},   {u"zeven", 7}, {u"huit", 8},    {u"eight", 8},  {u"ocho", 8},   {u"acht", 8},
    {u"otto", 8},  {u"oito", 8},   {u"neuf", 9},  {u"nine", 9},    {u"nueve", 9},  {u"neun", 9},   {u"nove", 9},
    {u"negen", 9}, {u"dix", 10},   {u"ten", 10},  {u"diez", 10},   {u"zehn", 10},  {u"dieci", 10}, {u"dez", 10},
    {u"tien", 10},
};

// Nouns of an approximate or grouped quantity: a number directly before one of them counts the
// groups, not the posts ("ein paar Beiträge", "une dizaine de posts", "deux douzaines").
constexpr const char16_t *kQuantityWords[] = {
    u"paar",    u"paio",     u"couple",   u"série",     u"séries",    u"serie",     u"series",    u"reeks",
    u"dizaine", u"dizaines", u"douzaine", u"douzaines", u"quinzaine", u"vingtaine", u"trentaine", u"centaine",
    u"dozen",   u"dutzend",  u"docena",   u"decena",    u"dozzina",   u"decina",    u"dúzia",     u"dezena",
};

// Two days ahead first (they contain the words for tomorrow), then today, then tomorrow. "heute
// morgen" and "esta mañana" mean this morning: they stand before "morgen" and "mañana" (tomorrow).
constexpr Word kRelativeDays[] = {
    {u"après-demain", 2},
    {u"après demain", 2},
    {u"apres-demain", 2},
    {u"apres demain", 2},
    {u"day after tomorrow", 2},
    {u"pasado mañana", 2},
    {u"pasado manana", 2},
    {u"übermorgen", 2},
    {u"dopodomani", 2},
    {u"depois de amanhã", 2},
    {u"depois de amanha", 2},
    {u"overmorgen", 2},
    {u"aujourd'hui", 0},
    {u"aujourd’hui", 0},
    {u"aujourdhui", 0},
    {u"ce soir", 0},
    {u"ce matin", 0},
    {u"today", 0},
    {u"tonight", 0},
    {u"hoy", 0},
    {u"esta noche", 0},
    {u"esta mañana", 0},
    {u"esta manana", 0},
    {u"heute abend", 0},
    {u"heute morgen", 0},
    {u"heute", 0},
    {u"stasera", 0},
    {u"oggi", 0},
    {u"hoje", 0},
    {u"vanavond", 0},
    {u"vandaag", 0},
    {u"demain", 1},
    {u"tomorrow", 1},
    {u"mañana", 1},
    {u"morgen", 1},
    {u"domani", 1},
    {u"amanhã", 1},
    {u"amanha", 1},
};

// Month names and short forms, 1 to 12. Like the numbers, they go unfolded into monthByName and
// monthAlternation, so "février" and "fevrier" each need a row. Short forms such as "sep" and
// "sept" are prefixes of full names; the prefix tree tries the longer continuation first.
constexpr Word kMonths[] = {
    {u"janvier", 1},    {u"january", 1},   {u"enero", 1},      {u"januar", 1},    {u"gennaio", 1},   {u"janeiro", 1},
    {u"januari", 1},    {u"jan", 1},       {u"février", 2},    {u"fevrier", 2},   {u"february", 2},  {u"febrero", 2},
    {u"februar", 2},    {u"febbraio", 2},  {u"fevereiro", 2},  {u"februari", 2},  {u"feb", 2},       {u"mars", 3},
    {u"march", 3},      {u"marzo", 3},     {u"märz", 3},       {u"maerz", 3},     {u"março", 3},     {u"marco", 3},
    {u"maart", 3},      {u"avril", 4},     {u"april", 4},      {u"abril", 4},     {u"aprile", 4},    {u"mai", 5},
    {u"may", 5},        {u"mayo", 5},      {u"maggio", 5},     {u"maio", 5},      {u"mei", 5},       {u"juin", 6},
    {u"june", 6},       {u"junio", 6},     {u"juni", 6},       {u"giugno", 6},    {u"junho", 6},     {u"juillet", 7},
    {u"july", 7},       {u"julio", 7},     {u"juli", 7},       {u"luglio", 7},    {u"julho", 7},     {u"août", 8},
    {u"aout", 8},       {u"august", 8},    {u"agosto", 8},     {u"augustus", 8},  {u"septembre", 9}, {u"september", 9},
    {u"septiembre", 9}, {u"settembre", 9}, {u"setembro", 9},   {u"sept", 9},      {u"sep", 9},       {u"octobre", 10},
    {u"october", 10},   {u"octubre", 10},  {u"oktober", 10},   {u"ottobre", 10},  {u"outubro", 10},  {u"oct", 10},
    {u"novembre", 11},  {u"november", 11}, {u"noviembre", 11}, {u"novembro", 11}, {u"nov", 11},      {u"décembre", 12},
    {u"decembre", 12},  {u"december", 12}, {u"diciembre", 12}, {u"dezember", 12}, {u"dicembre", 12}, {u"dezembro", 12},
    {u"dec", 12},
};

// build() sorts a copy of this table by length before folding, so "segunda-feira" is searched
// before "segunda" and "terça-feira" before "terça".
constexpr Word kWeekdays[] = {
    {u"dimanche", 1},    {u"sunday", 1},       {u"domingo", 1},       {u"sonntag", 1},    {u"domenica", 1},
    {u"zondag", 1},      {u"lundi", 2},        {u"monday", 2},        {u"lunes", 2},      {u"montag", 2},
    {u"lunedì", 2},      {u"lunedi", 2},       {u"segunda-feira", 2}, {u"segunda", 2},    {u"maandag", 2},
    {u"mardi", 3},       {u"tuesday", 3},      {u"martes", 3},        {u"dienstag", 3},   {u"martedì", 3},
    {u"martedi", 3},     {u"terça-feira", 3},  {u"terça", 3},         {u"terca", 3},      {u"dinsdag", 3},
    {u"mercredi", 4},    {u"wednesday", 4},    {u"miércoles", 4},     {u"miercoles", 4},  {u"mittwoch", 4},
    {u"mercoledì", 4},   {u"mercoledi", 4},    {u"quarta-feira", 4},  {u"quarta", 4},     {u"woensdag", 4},
    {u"jeudi", 5},       {u"thursday", 5},     {u"jueves", 5},        {u"donnerstag", 5}, {u"giovedì", 5},
    {u"giovedi", 5},     {u"quinta-feira", 5}, {u"quinta", 5},        {u"donderdag", 5},  {u"vendredi", 6},
    {u"friday", 6},      {u"viernes", 6},      {u"freitag", 6},       {u"venerdì", 6},    {u"venerdi", 6},
    {u"sexta-feira", 6}, {u"sexta", 6},        {u"vrijdag", 6},       {u"samedi", 7},     {u"saturday", 7},
    {u"sábado", 7},      {u"sabado", 7},       {u"samstag", 7},       {u"sabato", 7},     {u"zaterdag", 7},
};

// findNoon reads every one of these as 12:00. "meio dia" keeps its space in the needle, so it
// matches only with a single space between the two words.
constexpr const char16_t *kNoon[] = {
    u"midi", u"noon", u"mediodía", u"mediodia", u"mittag", u"mezzogiorno", u"meio-dia", u"meio dia", u"middag",
};

// Folded in table order and used only by reservePartsOfDay, which reserves their ranges and makes
// no entity from them.
constexpr const char16_t *kPartsOfDay[] = {
    u"après-midi", u"après midi", u"por la mañana", u"de la mañana", u"am morgen",
};

// Each alias with the platform raw value it stands for: "twitter" maps to "x", and "tik tok" keeps
// its space so it matches the split spelling. Only the alias is folded; the raw value is copied as
// written.
constexpr PlatformAlias kPlatforms[] = {
    {u"instagram", u"instagram"}, {u"insta", u"instagram"}, {u"facebook", u"facebook"}, {u"linkedin", u"linkedin"},
    {u"tiktok", u"tiktok"},       {u"tik tok", u"tiktok"},  {u"twitter", u"x"},
};

// Puts a backslash before every character that is neither a letter, a digit nor whitespace, so the
// regex engine reads punctuation literally: "a-b" becomes "a\-b". Letters pass through unchanged,
// accented ones included.
QString regexLiteral(const QString &word)
{
    QString out;
    for (const QChar c : word) {
        if (!c.isLetterOrNumber() && !c.isSpace())
            out += u'\\';
        out += c;
    }
    return out;
}

// Stable sort by length in characters, longest first.
template <typename T>
void sortLongestFirst(QList<T> &list, auto lengthOf)
{
    // The comparator is a strict greater-than, and stable_sort keeps entries of equal length in
    // table order, so the table still decides among same-length entries.
    std::stable_sort(list.begin(), list.end(), [&](const T &a, const T &b) { return lengthOf(a) > lengthOf(b); });
}

qsizetype characterCount(const QString &s)
{
    // Counts code points rather than UTF-16 units, so a character outside the BMP counts once.
    // "août" counts 4 either way.
    return s.toUcs4().size();
}

// The words as one regular-expression alternation. It is written as a tree of shared prefixes
// ("d(?:eux|os|…)") rather than a flat list, so that the engine tries one branch per letter instead
// of every word at every position; longer continuations come before a word's end, so it matches what
// the flat list sorted longest first matches.
QString prefixTree(QList<QString> words)
{
    // Each round takes the first remaining word, pulls out every later word with the same first
    // character and recurses on their tails. An empty word means a word ended at this depth.
    QList<QString> branches;
    // Set when a word ends exactly here; the group is then made optional so that the shorter word
    // still matches.
    bool endsHere = false;
    while (!words.isEmpty()) {
        const QString first = words.takeFirst();
        if (first.isEmpty()) {
            endsHere = true;
            continue;
        }
        const QChar head = first.front();
        // The tails keep the input order, so the longest-first order carries into each subtree.
        QList<QString> rests{first.mid(1)};
        for (auto it = words.begin(); it != words.end();) {
            if (!it->isEmpty() && it->front() == head) {
                rests.append(it->mid(1));
                // Erasing the grouped words puts each first character into exactly one branch.
                it = words.erase(it);
            } else {
                ++it;
            }
        }
        // Worked example: ["deux", "dos"] groups under 'd' with the tails ["eux", "os"]. Each tail
        // collapses to a single chain, giving "d(?:eux|os)".
        branches.append(regexLiteral(QString(head)) + prefixTree(rests));
    }
    // There are no branches only when the input was empty or held nothing but empty words. The
    // empty result then adds nothing after the parent's character.
    if (branches.isEmpty())
        return {};
    // A lone branch with no word ending here needs no group: "ux" stays "ux" rather than becoming
    // "(?:ux)".
    if (branches.size() == 1 && !endsHere)
        return branches.front();
    // With a word ending here the group is optional and greedy, so the longer form is tried first.
    // A list holding only "sept" and "sep" becomes "sep(?:t)?", which takes "sept" when the t is
    // present and "sep" otherwise.
    return u"(?:"_s + branches.join(u'|') + (endsHere ? u")?"_s : u")"_s);
}

// Takes the names raw and drops each duplicate after its first appearance. It then orders them
// longest first, which is the order prefixTree depends on.
QString alternation(std::span<const Word> words)
{
    QList<QString> names;
    for (const Word &w : words) {
        const QString name = QString::fromUtf16(w.text);
        if (!names.contains(name))
            names.append(name);
    }
    sortLongestFirst(names, characterCount);
    return prefixTree(names);
}

Derived build()
{
    Derived d;
    // Where two phrases overlap, the longer one wins: "o próximo mês" over the Spanish "próximo mes"
    // that the accent-insensitive search also finds in it, "heute morgen" over "morgen".
    for (const auto &p : kPeriods)
        d.periods.append({foldForSearch(QString::fromUtf16(p.text)), p.kind});
    // Sorted by the length of the folded needle, which can differ from the raw text: a phrase
    // containing "ß" or "œ" gains one character when folded.
    sortLongestFirst(d.periods, [](const Folded<PeriodKind> &f) { return characterCount(f.needle); });
    for (const auto &w : kRelativeDays)
        d.relativeDays.append({foldForSearch(QString::fromUtf16(w.text)), w.value});
    // This sort places "day after tomorrow" and "après-demain" ahead of "tomorrow" and "demain",
    // whatever their table order.
    sortLongestFirst(d.relativeDays, [](const Folded<int> &f) { return characterCount(f.needle); });
    // Weekdays, unlike periods and relative days, are sorted on the raw names before folding, so
    // the sort key is the table spelling's code-point count.
    QList<Word> weekdays(std::begin(kWeekdays), std::end(kWeekdays));
    sortLongestFirst(weekdays, [](const Word &w) { return characterCount(QString::fromUtf16(w.text)); });
    for (const auto &w : weekdays)
        d.weekdays.append({foldForSearch(QString::fromUtf16(w.text)), w.value});
    // The noon, part-of-day and platform lists keep their table order.
    for (const auto *w : kNoon)
        d.noon.append(foldForSearch(QString::fromUtf16(w)));
    for (const auto *w : kPartsOfDay)
        d.partsOfDay.append(foldForSearch(QString::fromUtf16(w)));
    for (const auto &a : kPlatforms)
        d.platforms.append({foldForSearch(QString::fromUtf16(a.text)), QString::fromUtf16(a.platform)});
    // The first entry of a name wins, as in the table.
    for (const auto &m : kMonths) {
        // Keyed by the raw lower-case name, not by its fold, so a lookup must use the table's
        // spelling. Checking contains() before insert keeps the first value of a repeated name,
        // where a plain insert would keep the last.
        if (!d.monthByName.contains(QString::fromUtf16(m.text)))
            d.monthByName.insert(QString::fromUtf16(m.text), m.value);
    }
    for (const auto *w : kQuantityWords)
        d.quantityWords.insert(foldForSearch(QString::fromUtf16(w)));
    for (const auto &n : kNumbers)
        d.numberByWord.insert(QString::fromUtf16(n.text), n.value);
    // Both alternations come from the raw tables rather than the folded forms, so they match the
    // spellings as listed, accents included.
    d.monthAlternation = alternation(kMonths);
    d.numberAlternation = alternation(kNumbers);
    return d;
}

} // namespace

// These accessors return views of the static arrays in table order, unsorted and unfolded; the
// views stay valid for the whole process.
std::span<const PeriodPhrase> periodPhrases()
{
    return kPeriods;
}
std::span<const Word> numberWords()
{
    return kNumbers;
}
std::span<const Word> relativeDayPhrases()
{
    return kRelativeDays;
}
std::span<const Word> monthNames()
{
    return kMonths;
}
std::span<const Word> weekdayNames()
{
    return kWeekdays;
}
std::span<const char16_t *const> noonWords()
{
    return kNoon;
}
std::span<const char16_t *const> partOfDayPhrases()
{
    return kPartsOfDay;
}
std::span<const PlatformAlias> platformAliases()
{
    return kPlatforms;
}
std::span<const char16_t *const> quantityWords()
{
    return kQuantityWords;
}

const Derived &derived()
{
    // The object lives until program exit, so a caller may keep the returned reference.
    static const Derived tables = build();
    return tables;
}

} // namespace vesko::PromptWords
