// Reading sentences in seven languages into entities, one table per pass, relative to a fixed
// moment in Europe/Paris: Friday 14 March 2025, 10:30.
#include "ParisCalendar.h"
#include "assistant/PromptEntityExtractor.h"
#include "assistant/PromptWordTables.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;
using Kind = PromptEntity::Kind;

namespace {

// One expected entity, found again in the sentence after the previous one.
struct Exp {
    // Kind of entity expected, which also decides which other fields expected() copies.
    Kind kind;
    // Exact text the entity covers, searched in the sentence to build its range.
    QString found;
    // Day for day entries and first day for periods; endDate is only read for periods.
    QDate date = {};
    QDate endDate = {};
    int a = -1;     // hour or count
    int b = -1;     // minute
    QString s = {}; // project id or platform
};

// Each helper fills only the fields its kind uses and leaves the rest at their defaults, which
// expected() never reads for that kind.
Exp project(const QString &found, const QString &id)
{
    return {Kind::project, found, {}, {}, -1, -1, id};
}
Exp count(const QString &found, int n)
{
    return {Kind::count, found, {}, {}, n};
}
Exp dayOn(const QString &found, QDate d)
{
    return {Kind::day, found, d};
}
Exp period(const QString &found, QDate first, QDate last)
{
    return {Kind::period, found, first, last};
}
Exp time(const QString &found, int h, int m)
{
    return {Kind::time, found, {}, {}, h, m};
}
Exp network(const QString &found, const QString &platform)
{
    return {Kind::platform, found, {}, {}, -1, -1, platform};
}

// Month comes before day, unlike QDate, and the year defaults to 2025, the year of kNow.
QDate d(int m, int dd, int y = 2025)
{
    return QDate(y, m, dd);
}

// The list holds a name that starts another (Nova, Nova Lab), accented words, a name of only
// blanks and a sharp s, each exercised by a row in projects_data.
QList<PromptProjectRef> projects()
{
    return {{u"p-nova"_s, u"Nova"_s},
            {u"p-lab"_s, u"Nova Lab"_s},
            {u"p-cafe"_s, u"Café Crème"_s},
            {u"p-blank"_s, u" \t "_s},
            {u"p-strasse"_s, u"Straße"_s}};
}

// Turns a row into the entities the extractor should return: each found text is searched from the
// end of the previous match, so entries must be listed in sentence order and a repeated word maps
// to its next occurrence. A text not found ends the run with qFatal, since the table itself is
// wrong.
QList<PromptEntity> expected(const QString &sentence, const QList<Exp> &list)
{
    QList<PromptEntity> out;
    qsizetype from = 0;
    for (const Exp &e : list) {
        const qsizetype at = sentence.indexOf(e.found, from);
        if (at < 0)
            qFatal("test table: \"%s\" not in \"%s\"", qPrintable(e.found), qPrintable(sentence));
        PromptEntity p;
        p.kind = e.kind;
        // Range is the UTF-16 offset and length of the text in the sentence as typed.
        p.range = {at, e.found.size()};
        p.text = e.found;
        from = at + e.found.size();
        switch (e.kind) {
        case Kind::project:
            p.projectID = e.s;
            break;
        case Kind::count:
            p.number = e.a;
            break;
        case Kind::day:
            // Days and periods are expected at 00:00 in Paris on their dates.
            p.date = QDateTime(e.date, QTime(0, 0), kParis);
            break;
        case Kind::period:
            p.date = QDateTime(e.date, QTime(0, 0), kParis);
            p.endDate = QDateTime(e.endDate, QTime(0, 0), kParis);
            break;
        case Kind::time:
            p.hour = e.a;
            p.minute = e.b;
            break;
        case Kind::platform:
            p.platform = e.s;
            break;
        }
        out.append(p);
    }
    return out;
}

} // namespace

// Registers the row column type so QFETCH can return it.
Q_DECLARE_METATYPE(QList<Exp>)

class tst_PromptEntityExtractor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void projects_data();
    // Every row-driven slot runs the same check() on its own rows.
    void projects() { check(); }
    void periods_data();
    void periods() { check(); }
    void daysAhead_data();
    void daysAhead() { check(); }
    void relativeDays_data();
    void relativeDays() { check(); }
    void namedDates_data();
    void namedDates() { check(); }
    void numericDates_data();
    void numericDates() { check(); }
    void weekdays_data();
    void weekdays() { check(); }
    void amPmTimes_data();
    void amPmTimes() { check(); }
    void hourTimes_data();
    void hourTimes() { check(); }
    void prepositionTimes_data();
    void prepositionTimes() { check(); }
    void noon_data();
    void noon() { check(); }
    void counts_data();
    void counts() { check(); }
    void networks_data();
    void networks() { check(); }
    void sentences_data();
    void sentences() { check(); }

    void numericDatesInTheUnitedStates();
    void emptyProjectListFindsNoProject();
    void rangesAfterLengthChangingCharacters();
    void rangesAreAscendingAndDisjoint();
    void everyTableWordIsRead();
    void everyWordOfEveryTableGivesItsValue();

private:
    static void columns();
    static void row(const char *name, const QString &sentence, const QList<Exp> &entities);
    static void check();
};

void tst_PromptEntityExtractor::columns()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QList<Exp>>("entities");
}

void tst_PromptEntityExtractor::row(const char *name, const QString &sentence, const QList<Exp> &entities)
{
    QTest::newRow(name) << sentence << entities;
}

// Reads with kNow and a Paris fr_FR calendar; ::projects() is qualified because the slot
// projects() would otherwise hide the list.
void tst_PromptEntityExtractor::check()
{
    QFETCH(QString, sentence);
    QFETCH(QList<Exp>, entities);
    const CalendarContext paris(u"Europe/Paris"_s, u"fr_FR"_s);
    const auto found = PromptEntityExtractor::extract(sentence, ::projects(), kNow, paris);
    // Whole-list comparison: order, ranges, texts and values must all match.
    QCOMPARE(found, expected(sentence, entities));
}

// Project names match in any case, every time they occur, at word bounds only, with accents and ß
// folded; the longer of two overlapping names wins.
void tst_PromptEntityExtractor::projects_data()
{
    columns();
    row("longest name first", u"Nova Lab demain"_s, {project(u"Nova Lab"_s, u"p-lab"_s), dayOn(u"demain"_s, d(3, 15))});
    row("both names", u"Nova, puis Nova Lab"_s, {project(u"Nova"_s, u"p-nova"_s), project(u"Nova Lab"_s, u"p-lab"_s)});
    row("any case, every occurrence", u"nova et NOVA"_s,
        {project(u"nova"_s, u"p-nova"_s), project(u"NOVA"_s, u"p-nova"_s)});
    // Neither "Novas" nor "SuperNova" is a whole-word match.
    row("not inside a word", u"Novas et SuperNova"_s, {});
    row("accents ignored", u"cafe creme sur insta"_s,
        {project(u"cafe creme"_s, u"p-cafe"_s), network(u"insta"_s, u"instagram"_s)});
    row("sharp s written ss", u"STRASSE lundi"_s, {project(u"STRASSE"_s, u"p-strasse"_s), dayOn(u"lundi"_s, d(3, 17))});
    // The blank project name would match the run of spaces and tab if it were searched.
    row("blank name never searched", u"a  \t  b"_s, {});
    row("project wins over a day word", u"Nova Lab Demain"_s,
        {project(u"Nova Lab"_s, u"p-lab"_s), dayOn(u"Demain"_s, d(3, 15))});
}

// From Friday 14 March: next week is 17–23 March, this week 14–16, the weekend 15–16, this month
// 14–31, next month 1–30 April. An article such as "la", "ce" or "am" joins the match in these
// rows, while "pour" does not.
void tst_PromptEntityExtractor::periods_data()
{
    columns();
    const QDate mon = d(3, 17), sun = d(3, 23);
    row("fr next week, once", u"la semaine prochaine"_s, {period(u"la semaine prochaine"_s, mon, sun)});
    row("fr next week short", u"pour semaine prochaine"_s, {period(u"semaine prochaine"_s, mon, sun)});
    row("en next week", u"Next week please"_s, {period(u"Next week"_s, mon, sun)});
    row("es next week", u"la próxima semana"_s, {period(u"la próxima semana"_s, mon, sun)});
    row("es without accent", u"proxima semana"_s, {period(u"proxima semana"_s, mon, sun)});
    row("de next week", u"Nächste Woche"_s, {period(u"Nächste Woche"_s, mon, sun)});
    row("it next week", u"la prossima settimana"_s, {period(u"la prossima settimana"_s, mon, sun)});
    row("nl next week", u"volgende week"_s, {period(u"volgende week"_s, mon, sun)});
    row("fr this week from today", u"cette semaine"_s, {period(u"cette semaine"_s, d(3, 14), d(3, 16))});
    row("de this week", u"diese Woche"_s, {period(u"diese Woche"_s, d(3, 14), d(3, 16))});
    row("fr weekend", u"ce week-end"_s, {period(u"ce week-end"_s, d(3, 15), d(3, 16))});
    row("de weekend", u"am Wochenende"_s, {period(u"am Wochenende"_s, d(3, 15), d(3, 16))});
    row("pt weekend", u"este fim de semana"_s, {period(u"este fim de semana"_s, d(3, 15), d(3, 16))});
    row("fr next month", u"le mois prochain"_s, {period(u"le mois prochain"_s, d(4, 1), d(4, 30))});
    row("pt next month", u"o próximo mês"_s, {period(u"o próximo mês"_s, d(4, 1), d(4, 30))});
    row("de next month", u"nächsten Monat"_s, {period(u"nächsten Monat"_s, d(4, 1), d(4, 30))});
    // One entity covers "ce mois-ci"; the shorter "ce mois" inside it gives no second entity.
    row("fr this month, not also ce mois", u"ce mois-ci"_s, {period(u"ce mois-ci"_s, d(3, 14), d(3, 31))});
    row("nl this month", u"deze maand"_s, {period(u"deze maand"_s, d(3, 14), d(3, 31))});
    row("two periods", u"cette semaine ou le mois prochain"_s,
        {period(u"cette semaine"_s, d(3, 14), d(3, 16)), period(u"le mois prochain"_s, d(4, 1), d(4, 30))});
}

// Days ahead of today: "dans deux jours" is 16 March, and 20 days from 14 March crosses into
// April, 34 − 31 = 3 April.
void tst_PromptEntityExtractor::daysAhead_data()
{
    columns();
    row("fr number word", u"dans deux jours"_s, {dayOn(u"dans deux jours"_s, d(3, 16))});
    row("en digits", u"in 2 days"_s, {dayOn(u"in 2 days"_s, d(3, 16))});
    row("zero is today", u"dans 0 jours"_s, {dayOn(u"dans 0 jours"_s, d(3, 14))});
    row("es accent", u"en 3 días"_s, {dayOn(u"en 3 días"_s, d(3, 17))});
    row("de", u"in 5 Tagen"_s, {dayOn(u"in 5 Tagen"_s, d(3, 19))});
    row("it", u"tra due giorni"_s, {dayOn(u"tra due giorni"_s, d(3, 16))});
    row("pt", u"em três dias"_s, {dayOn(u"em três dias"_s, d(3, 17))});
    row("nl across month end", u"over 20 dagen"_s, {dayOn(u"over 20 dagen"_s, d(4, 3))});
    // The "in" of "within" is inside a word, so nothing is read.
    row("not inside a word", u"within 3 days"_s, {});
    row("capitals", u"IN 2 DAYS"_s, {dayOn(u"IN 2 DAYS"_s, d(3, 16))});
    row("es capitals with accent", u"EN 3 DÍAS"_s, {dayOn(u"EN 3 DÍAS"_s, d(3, 17))});
}

void tst_PromptEntityExtractor::relativeDays_data()
{
    columns();
    row("fr tomorrow", u"demain"_s, {dayOn(u"demain"_s, d(3, 15))});
    // Phrases holding a shorter day word ("après-demain", "heute Abend") give a single entity.
    row("day after tomorrow once", u"après-demain"_s, {dayOn(u"après-demain"_s, d(3, 16))});
    row("day after tomorrow, no accent", u"apres demain"_s, {dayOn(u"apres demain"_s, d(3, 16))});
    row("straight apostrophe", u"aujourd'hui"_s, {dayOn(u"aujourd'hui"_s, d(3, 14))});
    row("curly apostrophe", u"aujourd’hui"_s, {dayOn(u"aujourd’hui"_s, d(3, 14))});
    row("no apostrophe", u"aujourdhui"_s, {dayOn(u"aujourdhui"_s, d(3, 14))});
    row("de this evening once", u"heute Abend"_s, {dayOn(u"heute Abend"_s, d(3, 14))});
    row("de this morning is today", u"heute Morgen"_s, {dayOn(u"heute Morgen"_s, d(3, 14))});
    row("es this morning is today", u"esta mañana"_s, {dayOn(u"esta mañana"_s, d(3, 14))});
    // In "de la mañana" the morning word only qualifies the hour: the day comes from "hoy" and the
    // time stops at "a las 9".
    row("es in the morning is no day", u"hoy a las 9 de la mañana"_s,
        {dayOn(u"hoy"_s, d(3, 14)), time(u"a las 9"_s, 9, 0)});
    row("es day after tomorrow", u"pasado mañana"_s, {dayOn(u"pasado mañana"_s, d(3, 16))});
    row("de day after tomorrow", u"übermorgen"_s, {dayOn(u"übermorgen"_s, d(3, 16))});
    row("pt day after tomorrow", u"depois de amanhã"_s, {dayOn(u"depois de amanhã"_s, d(3, 16))});
    row("en tomorrow", u"Tomorrow"_s, {dayOn(u"Tomorrow"_s, d(3, 15))});
    row("it tomorrow", u"domani"_s, {dayOn(u"domani"_s, d(3, 15))});
    row("nl today", u"vandaag"_s, {dayOn(u"vandaag"_s, d(3, 14))});
    row("twice", u"demain et demain"_s, {dayOn(u"demain"_s, d(3, 15)), dayOn(u"demain"_s, d(3, 15))});
    // "demain" inside "lendemain" is not at a word start.
    row("not inside a word", u"lendemain"_s, {});
}

// Day-and-month dates: with no year, a date before 14 March moves to 2026 ("2 fevrier", "3
// maerz"), while today itself stays in 2025. A four-digit number after the month is its year; an
// hour, a count or five digits are not.
void tst_PromptEntityExtractor::namedDates_data()
{
    columns();
    // "le" is left out of the match, and "1er" reads as day 1.
    row("fr first", u"le 1er mai"_s, {dayOn(u"1er mai"_s, d(5, 1))});
    row("es de", u"5 de mayo"_s, {dayOn(u"5 de mayo"_s, d(5, 5))});
    row("de dot, today", u"14. März"_s, {dayOn(u"14. März"_s, d(3, 14))});
    row("passed day is next year", u"2 fevrier"_s, {dayOn(u"2 fevrier"_s, d(2, 2, 2026))});
    row("umlaut spelled out", u"3 maerz"_s, {dayOn(u"3 maerz"_s, d(3, 3, 2026))});
    // After a day number "sept" is a month; before a post noun it is the count 7 (counts_data).
    row("sept after a day is September", u"12 sept"_s, {dayOn(u"12 sept"_s, d(9, 12))});
    row("31 April does not exist", u"31 avril"_s, {});
    row("29 February waits for a leap year", u"29 février"_s, {dayOn(u"29 février"_s, d(2, 29, 2028))});
    row("en month first", u"march 14th"_s, {dayOn(u"march 14th"_s, d(3, 14))});
    row("en month first, capital", u"April 3"_s, {dayOn(u"April 3"_s, d(4, 3))});
    row("de month first", u"Dezember 24"_s, {dayOn(u"Dezember 24"_s, d(12, 24))});
    row("day zero", u"0 mai"_s, {});
    row("year after the month", u"12 mai 2026"_s, {dayOn(u"12 mai 2026"_s, d(5, 12, 2026))});
    row("year in the past kept", u"12 mai 2024"_s, {dayOn(u"12 mai 2024"_s, d(5, 12, 2024))});
    row("29 February of a common year", u"29 février 2025"_s, {});
    row("29 February of a leap year", u"29 février 2028"_s, {dayOn(u"29 février 2028"_s, d(2, 29, 2028))});
    row("es year with de", u"5 de mayo de 2026"_s, {dayOn(u"5 de mayo de 2026"_s, d(5, 5, 2026))});
    row("de year after dot", u"14. März 2026"_s, {dayOn(u"14. März 2026"_s, d(3, 14, 2026))});
    row("en year after month first", u"March 14, 2026"_s, {dayOn(u"March 14, 2026"_s, d(3, 14, 2026))});
    // 18 followed by Uhr is a time, and 10 before "posts" is a count, so neither is taken as a
    // year.
    row("hour after the month is no year", u"12 Mai 18 Uhr"_s,
        {dayOn(u"12 Mai"_s, d(5, 12)), time(u"18 Uhr"_s, 18, 0)});
    row("count after the month is no year", u"12 mai 10 posts"_s, {dayOn(u"12 mai"_s, d(5, 12)), count(u"10"_s, 10)});
    // Five digits after the month are neither a year nor any entity; the date stops at the month.
    row("five digits are no year", u"12 mai 20261"_s, {dayOn(u"12 mai"_s, d(5, 12))});
    row("month first in capitals after punctuation", u"(MARCH 14)"_s, {dayOn(u"MARCH 14"_s, d(3, 14))});
    // Month-first dates accept a no-break space, a line break or a non-Latin digit between month
    // and day; "février 3" is 3 February 2026, as that day has passed.
    row("month first, no-break space", u"février\u00A03"_s, {dayOn(u"février\u00A03"_s, d(2, 3, 2026))});
    row("month first, line break", u"April\n3"_s, {dayOn(u"April\n3"_s, d(4, 3))});
    row("month first, Arabic-Indic digit", u"april \u0663"_s, {dayOn(u"april \u0663"_s, d(4, 3))});
}

// Numeric dates read day first under fr_FR; a written year is kept even when passed (12 January
// 2025), while a passed date without year moves to 2026. Impossible dates give no entity.
void tst_PromptEntityExtractor::numericDates_data()
{
    columns();
    row("today", u"le 14/03"_s, {dayOn(u"14/03"_s, d(3, 14))});
    row("day first outside the US", u"12/05"_s, {dayOn(u"12/05"_s, d(5, 12))});
    row("with year", u"12/05/2026"_s, {dayOn(u"12/05/2026"_s, d(5, 12, 2026))});
    row("two-digit year, passed", u"12.01.25"_s, {dayOn(u"12.01.25"_s, d(1, 12, 2025))});
    row("passed day is next year", u"01/01"_s, {dayOn(u"01/01"_s, d(1, 1, 2026))});
    row("31/02 does not exist", u"le 31/02"_s, {});
    row("30/02 does not exist", u"le 30/02"_s, {});
    row("31/04 does not exist", u"31/04/2025"_s, {});
    row("month 13", u"13/13"_s, {});
}

// Weekday names give the next such day after today: "vendredi" on Friday 14 is the 21st, a week
// on. An article such as "el" is not part of the match.
void tst_PromptEntityExtractor::weekdays_data()
{
    columns();
    row("monday", u"lundi"_s, {dayOn(u"lundi"_s, d(3, 17))});
    row("same weekday is next week", u"vendredi"_s, {dayOn(u"vendredi"_s, d(3, 21))});
    row("saturday is tomorrow", u"samedi"_s, {dayOn(u"samedi"_s, d(3, 15))});
    row("de sunday", u"Sonntag"_s, {dayOn(u"Sonntag"_s, d(3, 16))});
    row("pt whole name", u"segunda-feira"_s, {dayOn(u"segunda-feira"_s, d(3, 17))});
    row("pt short name", u"segunda"_s, {dayOn(u"segunda"_s, d(3, 17))});
    row("it accent", u"mercoledì"_s, {dayOn(u"mercoledì"_s, d(3, 19))});
    row("es without accent", u"el miercoles"_s, {dayOn(u"miercoles"_s, d(3, 19))});
    row("nl", u"donderdag"_s, {dayOn(u"donderdag"_s, d(3, 20))});
}

// 9 pm is 21:00, 12 am is 0:00, 12 pm is 12:00. The marker must stand alone: "amazing", "amis" and
// "PME" give no time, and "at" stays outside the match.
void tst_PromptEntityExtractor::amPmTimes_data()
{
    columns();
    row("pm with minutes", u"9:30 pm"_s, {time(u"9:30 pm"_s, 21, 30)});
    row("pm glued", u"9:30pm"_s, {time(u"9:30pm"_s, 21, 30)});
    row("pm", u"at 9 PM"_s, {time(u"9 PM"_s, 21, 0)});
    row("midnight", u"12 am"_s, {time(u"12 am"_s, 0, 0)});
    row("noon", u"12 pm"_s, {time(u"12 pm"_s, 12, 0)});
    row("dotted", u"7 a.m."_s, {time(u"7 a.m."_s, 7, 0)});
    row("a word starting with am", u"5 amazing features"_s, {});
    row("fr friends", u"pour 3 amis"_s, {});
    row("fr acronym", u"nos 10 PME"_s, {});
}

// Hour forms with h, a colon or a spaced h; hours from 24 up give nothing. A number and h followed
// by a duration word ("de", "d'", "min", "jours") is a length, and ratios such as 4:5, 1:1 and
// 16:9 are not times.
void tst_PromptEntityExtractor::hourTimes_data()
{
    columns();
    row("h and minutes", u"18h30"_s, {time(u"18h30"_s, 18, 30)});
    row("spaced", u"18 h 30"_s, {time(u"18 h 30"_s, 18, 30)});
    row("colon", u"18:30"_s, {time(u"18:30"_s, 18, 30)});
    row("h alone", u"à 18h"_s, {time(u"18h"_s, 18, 0)});
    row("hour 24 or more", u"25h"_s, {});
    row("time then a day word", u"à 18h demain"_s, {time(u"18h"_s, 18, 0), dayOn(u"demain"_s, d(3, 15))});
    row("time then a weekday", u"9h dimanche"_s, {time(u"9h"_s, 9, 0), dayOn(u"dimanche"_s, d(3, 16))});
    row("day then time", u"demain 18h"_s, {dayOn(u"demain"_s, d(3, 15)), time(u"18h"_s, 18, 0)});
    row("duration de", u"2h de montage"_s, {});
    row("duration d'", u"48h d'avance"_s, {});
    row("duration minutes", u"1h min"_s, {});
    row("duration days", u"2h jours"_s, {});
    row("ratio 4:5", u"format 4:5"_s, {});
    row("ratio 1:1", u"en 1:1"_s, {});
    row("ratio 16:9", u"vidéo 16:9"_s, {});
    row("de Uhr", u"um 18 Uhr"_s, {time(u"18 Uhr"_s, 18, 0)});
    // A colon time followed by "Uhr" is matched as the colon time only; "om 9 uur" is matched as
    // "9 uur", while "om 9" alone keeps "om".
    row("colon before Uhr is read first", u"9:30 Uhr"_s, {time(u"9:30"_s, 9, 30)});
    row("nl uur after om", u"om 9 uur"_s, {time(u"9 uur"_s, 9, 0)});
    row("Uhr hour 24 or more", u"25 Uhr"_s, {});
}

// A preposition followed by an hour is part of the time ("a las 18", "às 9"), but a colon time
// after it is matched alone. A preposition before a ratio, before a one-digit minute, or before a
// number that counts posts gives no time.
void tst_PromptEntityExtractor::prepositionTimes_data()
{
    columns();
    row("es", u"a las 18"_s, {time(u"a las 18"_s, 18, 0)});
    row("colon after alle is read first", u"alle 9:30"_s, {time(u"9:30"_s, 9, 30)});
    row("pt", u"às 9"_s, {time(u"às 9"_s, 9, 0)});
    row("nl", u"om 9"_s, {time(u"om 9"_s, 9, 0)});
    row("hour 24 or more", u"a las 25"_s, {});
    row("en ratio after as", u"export as 16:9"_s, {});
    row("nl ratio after om", u"om 4:5"_s, {});
    row("it ratio after alle", u"alle 1:1"_s, {});
    row("one minute digit", u"a las 18:5"_s, {});
    // The number after the preposition counts posts here, even with two words before the noun.
    row("en as before a count", u"publish it as 3 posts"_s, {count(u"3"_s, 3)});
    row("de alle before a count", u"alle 3 Beiträge"_s, {count(u"3"_s, 3)});
    row("nl om before a count", u"maak om 3 posts"_s, {count(u"3"_s, 3)});
    row("count with words between", u"as 3 new short posts"_s, {count(u"3"_s, 3)});
    // Capitals, punctuation around the phrase and a no-break space inside it do not stop the
    // match.
    row("pt capitals", u"ÀS 9"_s, {time(u"ÀS 9"_s, 9, 0)});
    row("es after punctuation, no-break space", u"¿a las\u00A018?"_s, {time(u"a las\u00A018"_s, 18, 0)});
}

// Noon words give 12:00; "après-midi" and "Nachmittag" contain a noon word but give nothing.
void tst_PromptEntityExtractor::noon_data()
{
    columns();
    row("fr", u"à midi"_s, {time(u"midi"_s, 12, 0)});
    row("en", u"at noon"_s, {time(u"noon"_s, 12, 0)});
    row("es", u"al mediodía"_s, {time(u"mediodía"_s, 12, 0)});
    row("de", u"zu Mittag"_s, {time(u"Mittag"_s, 12, 0)});
    row("pt hyphen", u"ao meio-dia"_s, {time(u"meio-dia"_s, 12, 0)});
    row("fr afternoon is not noon", u"cet après-midi"_s, {});
    row("fr afternoon without accent", u"cet apres-midi"_s, {});
    row("fr tomorrow afternoon", u"demain après-midi"_s, {dayOn(u"demain"_s, d(3, 15))});
    row("de afternoon", u"am Nachmittag"_s, {});
}

// A count is a number, as digits or a word, before a post noun; two words may sit between them
// (prepositionTimes_data), three may not. Zero and nouns that are not posts give nothing.
void tst_PromptEntityExtractor::counts_data()
{
    columns();
    row("digits", u"3 posts"_s, {count(u"3"_s, 3)});
    row("fr words between", u"deux nouvelles publications"_s, {count(u"deux"_s, 2)});
    row("sept before a noun is 7", u"sept posts"_s, {count(u"sept"_s, 7)});
    row("zero", u"0 posts"_s, {});
    row("not a noun of posts", u"3 jours"_s, {});
    row("too many words between", u"3 très très belles vidéos"_s, {});
    row("de", u"drei neue Beiträge"_s, {count(u"drei"_s, 3)});
    row("es", u"cinco publicaciones"_s, {count(u"cinco"_s, 5)});
    row("it", u"tre pubblicazioni"_s, {count(u"tre"_s, 3)});
    row("pt", u"dois rascunhos"_s, {count(u"dois"_s, 2)});
    row("nl", u"twee berichten"_s, {count(u"twee"_s, 2)});
    row("stories", u"10 stories"_s, {count(u"10"_s, 10)});
    row("two counts", u"2 posts puis 3 posts"_s, {count(u"2"_s, 2), count(u"3"_s, 3)});
    // Article-like words ("um", "ein", "een", "un", "une", "uma") are number words too.
    row("nearer number wins", u"bitte um drei Beiträge"_s, {count(u"drei"_s, 3)});
    // An article before a quantity word ("paar", "dizaine", "série") gives no count, and neither
    // do digits before one.
    row("de a few", u"ein paar Beiträge"_s, {});
    row("nl a few", u"een paar posts"_s, {});
    row("it a few", u"un paio di post"_s, {});
    row("fr about ten", u"une dizaine de posts"_s, {});
    row("fr a dozen", u"une douzaine de publications"_s, {});
    row("pt a series", u"uma série de publicações"_s, {});
    row("nl a series", u"een reeks posts"_s, {});
    row("en a couple", u"one couple posts"_s, {});
    row("quantity after digits", u"2 douzaines de posts"_s, {});
    // With no quantity word, the article alone before the noun counts one.
    row("article alone before the noun is one", u"un post"_s, {count(u"un"_s, 1)});
}

// Aliases map to one platform name: Insta gives instagram, tik tok gives tiktok, twitter gives x.
// In these rows X is a network only in capitals, as a whole word, right after a lowercase
// preposition.
void tst_PromptEntityExtractor::networks_data()
{
    columns();
    row("alias", u"sur Insta"_s, {network(u"Insta"_s, u"instagram"_s)});
    row("two words", u"sur tik tok"_s, {network(u"tik tok"_s, u"tiktok"_s)});
    row("twitter is x", u"twitter"_s, {network(u"twitter"_s, u"x"_s)});
    row("two networks", u"Facebook et LinkedIn"_s,
        {network(u"Facebook"_s, u"facebook"_s), network(u"LinkedIn"_s, u"linkedin"_s)});
    row("not inside a word", u"instagramers"_s, {});
    row("capital X after a preposition", u"sur X"_s, {network(u"X"_s, u"x"_s)});
    row("en X", u"on X and LinkedIn"_s, {network(u"X"_s, u"x"_s), network(u"LinkedIn"_s, u"linkedin"_s)});
    row("lowercase x", u"sur x"_s, {});
    row("capital preposition", u"Sur X"_s, {});
    row("X alone", u"X"_s, {});
    row("X inside a word", u"sur XL"_s, {});
}

// Full sentences per language come back in sentence order; "at" and "um" stay outside the time
// match while "a las" and "alle" stay in.
void tst_PromptEntityExtractor::sentences_data()
{
    columns();
    row("fr full", u"3 posts demain à 18h sur Instagram"_s,
        {count(u"3"_s, 3), dayOn(u"demain"_s, d(3, 15)), time(u"18h"_s, 18, 0),
         network(u"Instagram"_s, u"instagram"_s)});
    row("en full", u"Nova: two posts next week at 9:30 am on X"_s,
        {project(u"Nova"_s, u"p-nova"_s), count(u"two"_s, 2), period(u"next week"_s, d(3, 17), d(3, 23)),
         time(u"9:30 am"_s, 9, 30), network(u"X"_s, u"x"_s)});
    row("de full", u"Drei Beiträge für Nova Lab am Montag um 18 Uhr auf LinkedIn"_s,
        {count(u"Drei"_s, 3), project(u"Nova Lab"_s, u"p-lab"_s), dayOn(u"Montag"_s, d(3, 17)),
         time(u"18 Uhr"_s, 18, 0), network(u"LinkedIn"_s, u"linkedin"_s)});
    row("es full", u"cinco publicaciones el 5 de mayo a las 10 en TikTok"_s,
        {count(u"cinco"_s, 5), dayOn(u"5 de mayo"_s, d(5, 5)), time(u"a las 10"_s, 10, 0),
         network(u"TikTok"_s, u"tiktok"_s)});
    row("it full", u"due post domani alle 9 su Facebook"_s,
        {count(u"due"_s, 2), dayOn(u"domani"_s, d(3, 15)), time(u"alle 9"_s, 9, 0),
         network(u"Facebook"_s, u"facebook"_s)});
    row("pt full", u"dois posts na sexta-feira às 18:30 no Instagram"_s,
        {count(u"dois"_s, 2), dayOn(u"sexta-feira"_s, d(3, 21)), time(u"18:30"_s, 18, 30),
         network(u"Instagram"_s, u"instagram"_s)});
    row("nl full", u"drie berichten volgende week om 9 uur op X"_s,
        {count(u"drie"_s, 3), period(u"volgende week"_s, d(3, 17), d(3, 23)), time(u"9 uur"_s, 9, 0),
         network(u"X"_s, u"x"_s)});
    // Emoji, each two UTF-16 units, shift the offsets; expected() finds the words where they
    // really sit.
    row("emoji before", u"🚀 demain 🎉 sur Insta"_s, {dayOn(u"demain"_s, d(3, 15)), network(u"Insta"_s, u"instagram"_s)});
    row("nothing", u"Bonjour, écris quelque chose de joli."_s, {});
    // A null sentence gives an empty list.
    row("empty", QString(), {});
}

// Under en_US, numeric dates are month first: 12/05 is 5 December 2025 in the New York zone, and
// 13/05 has no month 13, so gives nothing.
void tst_PromptEntityExtractor::numericDatesInTheUnitedStates()
{
    const CalendarContext newYork(u"America/New_York"_s, u"en_US"_s);
    const QTimeZone zone("America/New_York");
    const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), zone);
    const auto found = PromptEntityExtractor::extract(u"12/05 or 13/05"_s, {}, now, newYork);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].text, u"12/05"_s);
    QCOMPARE(found[0].date, QDateTime(QDate(2025, 12, 5), QTime(0, 0), zone));

    // A locale with no region ("fr") reads day first: 12 May.
    const CalendarContext noRegion(u"Europe/Paris"_s, u"fr"_s);
    const auto read = PromptEntityExtractor::extract(u"12/05"_s, {}, kNow, noRegion);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read[0].date, day(2025, 5, 12));
}

// With no project list, "Nova" is plain text and only "demain" is read.
void tst_PromptEntityExtractor::emptyProjectListFindsNoProject()
{
    const CalendarContext paris(u"Europe/Paris"_s, u"fr_FR"_s);
    const auto found = PromptEntityExtractor::extract(u"Nova demain"_s, {}, kNow, paris);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].kind, Kind::day);
}

void tst_PromptEntityExtractor::rangesAfterLengthChangingCharacters()
{
    // "ß" folds to two letters, "œ" to two, "é" written decomposed is two code units, and the emoji
    // is a surrogate pair: the ranges still point into the sentence as typed.
    const QString sentence = u"Straße, cœur, e\u0301te\u0301 👩‍💻 demain à 18h sur Insta"_s;
    const CalendarContext paris(u"Europe/Paris"_s, u"fr_FR"_s);
    // No projects are passed, so only the day, time and network are read.
    const auto found = PromptEntityExtractor::extract(sentence, {}, kNow, paris);
    QCOMPARE(found.size(), 3);
    // Expected offsets come from the sentence as typed, after the characters whose folded length
    // differs.
    QCOMPARE(found[0].range, (TextRange{sentence.indexOf(u"demain"_s), 6}));
    QCOMPARE(found[0].text, u"demain"_s);
    QCOMPARE(found[1].range, (TextRange{sentence.indexOf(u"18h"_s), 3}));
    QCOMPARE(found[2].range, (TextRange{sentence.indexOf(u"Insta"_s), 5}));
}

void tst_PromptEntityExtractor::rangesAreAscendingAndDisjoint()
{
    // Many overlapping readings in one text: what comes back is sorted and never shares a code unit.
    const QString text = u"Nova Lab et Nova : 3 posts demain, après-demain, lundi 18h30, le 1er mai à midi, 12/05, "
                         "la semaine prochaine, dans 2 jours, a las 9, 9 pm, 18 Uhr, sur X, Insta, twitter, tik tok."_s;
    const CalendarContext paris(u"Europe/Paris"_s, u"fr_FR"_s);
    const auto found = PromptEntityExtractor::extract(text, ::projects(), kNow, paris);
    // A lower bound: the checks below are about ranges, not the exact number of entities.
    QVERIFY(found.size() >= 15);
    for (qsizetype i = 0; i < found.size(); ++i) {
        QVERIFY(found[i].range.length > 0);
        // Each text is exactly the slice its range points to.
        QCOMPARE(found[i].text, text.mid(found[i].range.location, found[i].range.length));
        // Each range ends at or before the next one begins: sorted and disjoint.
        if (i > 0)
            QVERIFY2(found[i - 1].range.end() <= found[i].range.location, qPrintable(describe(found[i])));
    }
}

void tst_PromptEntityExtractor::everyTableWordIsRead()
{
    // Each weekday, relative day, noon word and network alias, alone, is read as itself: this catches
    // a word that the fold or the search cannot find (accents, hyphens, apostrophes).
    const CalendarContext paris(u"Europe/Paris"_s, u"fr_FR"_s);
    // A failing QVERIFY2 returns only from the lambda, so the loop goes on and every word is
    // tried; the word is printed as the message.
    const auto readAlone = [&](const QString &word, Kind kind) {
        const auto found = PromptEntityExtractor::extract(word, {}, kNow, paris);
        QVERIFY2(found.size() == 1 && found[0].kind == kind && found[0].text == word, qPrintable(word));
    };
    // Sampled words with accents, hyphens or dropped accents, in several languages.
    for (const auto *w : {u"lundi", u"lunedì", u"terça-feira", u"terca", u"miércoles", u"sábado", u"zaterdag"})
        readAlone(QString::fromUtf16(w), Kind::day);
    for (const auto *w : {u"übermorgen", u"depois de amanha", u"heute", u"hoje", u"vanavond", u"amanhã"})
        readAlone(QString::fromUtf16(w), Kind::day);
    for (const auto *w : {u"mediodia", u"mezzogiorno", u"meio dia", u"middag"})
        readAlone(QString::fromUtf16(w), Kind::time);
    for (const auto *w : {u"instagram", u"facebook", u"linkedin", u"tiktok"})
        readAlone(QString::fromUtf16(w), Kind::platform);
}

void tst_PromptEntityExtractor::everyWordOfEveryTableGivesItsValue()
{
    // Every entry of the vocabulary, in the place where a sentence uses it, gives the value its
    // table gives it: a word that the fold, the search or a pattern cannot find shows up here.
    // Today is Friday 14 March 2025.
    const CalendarContext paris(u"Europe/Paris"_s, u"fr_FR"_s);
    // Returns the single entity or, after a warning naming the sentence and count, an empty
    // PromptEntity, whose empty text makes the checks that follow fail.
    const auto only = [&](const QString &sentence) {
        const auto found = PromptEntityExtractor::extract(sentence, {}, kNow, paris);
        if (found.size() != 1)
            qWarning().noquote() << sentence << "gives" << found.size() << "entities";
        return found.size() == 1 ? found[0] : PromptEntity{};
    };
    using enum PeriodKind;
    // Expected first and last day of each period kind from Friday 14 March 2025.
    const QHash<PeriodKind, std::pair<QDate, QDate>> periods = {{thisWeek, {d(3, 14), d(3, 16)}},
                                                                {nextWeek, {d(3, 17), d(3, 23)}},
                                                                {weekend, {d(3, 15), d(3, 16)}},
                                                                {thisMonth, {d(3, 14), d(3, 31)}},
                                                                {nextMonth, {d(4, 1), d(4, 30)}}};
    for (const auto &phrase : PromptWords::periodPhrases()) {
        const QString text = QString::fromUtf16(phrase.text);
        const PromptEntity e = only(text);
        QVERIFY2(e.kind == Kind::period && e.text == text, qPrintable(text));
        QCOMPARE(e.date->date(), periods[phrase.kind].first);
        QCOMPARE(e.endDate->date(), periods[phrase.kind].second);
    }
    for (const auto &word : PromptWords::relativeDayPhrases()) {
        const QString text = QString::fromUtf16(word.text);
        const PromptEntity e = only(text);
        QVERIFY2(e.kind == Kind::day && e.text == text, qPrintable(text));
        // A relative day's table value is its offset in days from today.
        QCOMPARE(e.date->date(), d(3, 14).addDays(word.value));
    }
    for (const auto &name : PromptWords::weekdayNames()) {
        const QString text = QString::fromUtf16(name.text);
        const PromptEntity e = only(text);
        QVERIFY2(e.kind == Kind::day && e.text == text, qPrintable(text));
        const int ahead = (name.value - 6 + 7) % 7; // Friday is weekday 6
        // Monday (2) gives (2 − 6 + 7) % 7 = 3, so 17 March; Friday itself gives 0 and moves a
        // full week to 21 March.
        QCOMPARE(e.date->date(), d(3, 14).addDays(ahead == 0 ? 7 : ahead));
    }
    for (const auto &name : PromptWords::monthNames()) {
        // Day 20 exists in every month.
        const QString text = u"20 "_s + QString::fromUtf16(name.text);
        const PromptEntity e = only(text);
        QVERIFY2(e.kind == Kind::day && e.text == text, qPrintable(text));
        // 20 January and 20 February have passed on 14 March 2025, so they fall in 2026; 20 March
        // onwards is still ahead in 2025.
        QCOMPARE(e.date->date(), d(name.value, 20, name.value < 3 ? 2026 : 2025));
        // The same month written first and in capitals must give the same date.
        const QString monthFirst = QString::fromUtf16(name.text).toUpper() + u" 20"_s;
        const PromptEntity first = only(monthFirst);
        QVERIFY2(first.kind == Kind::day && first.text == monthFirst, qPrintable(monthFirst));
        QCOMPARE(first.date->date(), d(name.value, 20, name.value < 3 ? 2026 : 2025));
    }
    for (const auto &word : PromptWords::numberWords()) {
        const QString text = QString::fromUtf16(word.text);
        // Each number word is checked both as a count before a post noun and as a number of days
        // ahead.
        const PromptEntity e = only(text + u" posts"_s);
        QVERIFY2(e.kind == Kind::count && e.text == text, qPrintable(text));
        QCOMPARE(e.number, word.value);
        const PromptEntity ahead = only(u"dans "_s + text + u" jours"_s);
        QVERIFY2(ahead.kind == Kind::day, qPrintable(text));
        QCOMPARE(ahead.date->date(), d(3, 14).addDays(word.value));
    }
    for (const auto *word : PromptWords::quantityWords()) {
        // A quantity word between an article and "de posts" must keep the sentence from giving any
        // count.
        const QString text = u"un "_s + QString::fromUtf16(word) + u" de posts"_s;
        const auto found = PromptEntityExtractor::extract(text, {}, kNow, paris);
        QVERIFY2(
            std::none_of(found.cbegin(), found.cend(), [](const PromptEntity &e) { return e.kind == Kind::count; }),
            qPrintable(text));
    }
    for (const auto *word : PromptWords::noonWords()) {
        const QString text = QString::fromUtf16(word);
        const PromptEntity e = only(text);
        // Every noon word gives exactly 12:00.
        QVERIFY2(e.kind == Kind::time && e.text == text && e.hour == 12 && e.minute == 0, qPrintable(text));
    }
    for (const auto &alias : PromptWords::platformAliases()) {
        const QString text = QString::fromUtf16(alias.text);
        const PromptEntity e = only(text);
        QVERIFY2(e.kind == Kind::platform && e.text == text, qPrintable(text));
        // Each alias must give its table's platform name, not its own spelling.
        QCOMPARE(e.platform, QString::fromUtf16(alias.platform));
    }
}

VESKO_TEST_MAIN(tst_PromptEntityExtractor)
#include "tst_PromptEntityExtractor.moc"
