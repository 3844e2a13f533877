/*
 * Holds the occasion calendar as constexpr rows: kCommon for every market, one array for each
 * listed market, and kElsewhere for every other code. The helpers fixed, nth and relative take
 * their arguments in the order a date is spoken, with day before month and ordinal before weekday
 * before month. They store those arguments in Row's field order and set the fields their rule does
 * not read to zero. rows copies the common rows and appends the group chosen by kGroups, so the
 * common rows always come first.
 */
#include "assistant/OccasionTable.h"

#include <array>
#include <span>

using namespace Qt::StringLiterals;

namespace vesko::OccasionTable {

namespace {

// Weekday numbers as nthWeekday reads them: 1 is Sunday through 7 Saturday.
constexpr int kSunday = 1;
constexpr int kMonday = 2;
constexpr int kWednesday = 4;
constexpr int kThursday = 5;

// Arguments come day first, but Row stores the month first. Example: fixed(u"bastille", ..., 14,
// 7, ...) gives month 7 and day 14.
constexpr Row fixed(const char16_t *slug, const char16_t *name, int day, int month, const char16_t *symbol,
                    const char16_t *hint)
{
    return {slug, name, DateRule::fixedDay, month, day, 0, 0, symbol, hint};
}

// The weekday goes into Row::day, which dateOf passes to nthWeekday as the weekday. Example:
// nth(..., 3, kSunday, 6, ...) is the third Sunday of June.
constexpr Row nth(const char16_t *slug, const char16_t *name, int ordinal, int weekday, int month,
                  const char16_t *symbol, const char16_t *hint)
{
    return {slug, name, DateRule::nthWeekday, month, weekday, ordinal, 0, symbol, hint};
}

// Month, day and ordinal stay 0, and the offset counts days from the base rule's date.
// frenchMothersDay never reads the offset.
constexpr Row relative(const char16_t *slug, const char16_t *name, DateRule base, int offset, const char16_t *symbol,
                       const char16_t *hint)
{
    return {slug, name, base, 0, 0, 0, offset, symbol, hint};
}

// Easter and Black Friday use offset 0, which is the base day itself.
constexpr std::array kCommon{
    fixed(u"new-year", u"Nouvel An", 1, 1, u"sparkles", u"bonnes résolutions, bilan et objectifs de l'année"),
    fixed(u"valentine", u"Saint-Valentin", 14, 2, u"heart.fill", u"offrir, se faire plaisir à deux, cartes cadeaux"),
    fixed(u"womens-day", u"Journée internationale des droits des femmes", 8, 3, u"person.2.fill",
          u"mettre en avant des femmes de la communauté, engagement"),
    fixed(u"spring", u"Arrivée du printemps", 20, 3, u"leaf.fill", u"renouveau, nouvelles routines, grand nettoyage"),
    fixed(u"april-fools", u"Poisson d'avril", 1, 4, u"fish.fill",
          u"fausse annonce humoristique révélée en fin de post"),
    relative(u"easter", u"Pâques", DateRule::easter, 0, u"gift.fill", u"chasse aux œufs, offres du week-end de Pâques"),
    fixed(u"summer", u"Début de l'été", 21, 6, u"sun.max.fill", u"préparer l'été, horaires d'été, vacances"),
    relative(u"black-friday", u"Black Friday", DateRule::blackFriday, 0, u"tag.fill",
             u"offre limitée, anti-Black Friday responsable"),
    fixed(u"christmas", u"Noël", 25, 12, u"gift.fill", u"idées cadeaux, cartes cadeaux, horaires des fêtes"),
    fixed(u"new-years-eve", u"Réveillon du Nouvel An", 31, 12, u"party.popper.fill",
          u"bilan de l'année, remerciements aux clients"),
    fixed(u"back-to-school", u"Rentrée", 1, 9, u"backpack.fill", u"nouvelle saison, reprise des bonnes habitudes"),
    fixed(u"halloween", u"Halloween", 31, 10, u"moon.stars.fill", u"thème décalé, offre effrayante"),
};

// Here Mother's Day has its own rule, which moves it to the first Sunday of June when Pentecost
// falls on the last Sunday of May. Summer sales fall on the fourth Wednesday of June and winter
// sales on the second Wednesday of January.
constexpr std::array kFrance{
    relative(u"mothers-day", u"Fête des mères", DateRule::frenchMothersDay, 0, u"heart.circle.fill",
             u"cadeau pour maman, moment pour elle, carte cadeau"),
    nth(u"fathers-day", u"Fête des pères", 3, kSunday, 6, u"gift.fill", u"cadeau pour papa"),
    nth(u"summer-sales", u"Soldes d'été", 4, kWednesday, 6, u"percent", u"promotions de saison"),
    nth(u"winter-sales", u"Soldes d'hiver", 2, kWednesday, 1, u"percent", u"promotions de saison"),
    fixed(u"music-day", u"Fête de la musique", 21, 6, u"music.note", u"ambiance, playlist, événement"),
    fixed(u"bastille", u"Fête nationale", 14, 7, u"flag.fill", u"fierté locale, horaires du jour férié"),
};

constexpr std::array kBelgium{
    nth(u"mothers-day", u"Fête des mères", 2, kSunday, 5, u"heart.circle.fill",
        u"cadeau pour maman, moment pour elle, carte cadeau"),
    nth(u"fathers-day", u"Fête des pères", 2, kSunday, 6, u"gift.fill", u"cadeau pour papa"),
    fixed(u"national-day", u"Fête nationale belge", 21, 7, u"flag.fill", u"fierté belge, horaires du jour férié"),
    fixed(u"saint-nicolas", u"Saint-Nicolas", 6, 12, u"gift.fill",
          u"petites attentions, offres pour les enfants et les parents"),
    fixed(u"sales", u"Soldes d'été", 1, 7, u"percent", u"promotions de saison"),
};

constexpr std::array kSwitzerland{
    nth(u"mothers-day", u"Fête des mères", 2, kSunday, 5, u"heart.circle.fill", u"cadeau pour maman, moment pour elle"),
    fixed(u"national-day", u"Fête nationale suisse", 1, 8, u"flag.fill", u"fierté locale"),
};

// Cyber Monday is Black Friday plus three days, the Monday after it.
constexpr std::array kCanada{
    nth(u"mothers-day", u"Fête des mères", 2, kSunday, 5, u"heart.circle.fill", u"cadeau pour maman"),
    nth(u"fathers-day", u"Fête des pères", 3, kSunday, 6, u"gift.fill", u"cadeau pour papa"),
    nth(u"thanksgiving", u"Action de grâce", 2, kMonday, 10, u"leaf.fill", u"gratitude envers les clients"),
    relative(u"cyber-monday", u"Cyber Monday", DateRule::blackFriday, 3, u"cart.fill", u"offre en ligne"),
};

constexpr std::array kUnitedStates{
    nth(u"mothers-day", u"Mother's Day", 2, kSunday, 5, u"heart.circle.fill", u"cadeau pour maman"),
    nth(u"fathers-day", u"Father's Day", 3, kSunday, 6, u"gift.fill", u"cadeau pour papa"),
    nth(u"thanksgiving", u"Thanksgiving", 4, kThursday, 11, u"leaf.fill", u"gratitude envers les clients"),
    relative(u"cyber-monday", u"Cyber Monday", DateRule::blackFriday, 3, u"cart.fill", u"offre en ligne"),
};

constexpr std::array kLuxembourg{
    nth(u"mothers-day", u"Fête des mères", 2, kSunday, 5, u"heart.circle.fill", u"cadeau pour maman"),
    fixed(u"national-day", u"Fête nationale luxembourgeoise", 23, 6, u"flag.fill", u"fierté locale"),
};

// Mothering Sunday is Easter Sunday minus 21 days, three weeks before it.
constexpr std::array kBritain{
    relative(u"mothering-sunday", u"Mothering Sunday", DateRule::easter, -21, u"heart.circle.fill", u"gift for mum"),
    nth(u"fathers-day", u"Father's Day", 3, kSunday, 6, u"gift.fill", u"gift for dad"),
};

// Any code not found in kGroups gets this group, including the empty code.
constexpr std::array kElsewhere{
    nth(u"mothers-day", u"Fête des mères", 2, kSunday, 5, u"heart.circle.fill", u"cadeau pour maman"),
};

// Pairs a market code with a view of its array. The spans refer to the constexpr arrays above,
// which live as long as the program.
struct Group {
    const char16_t *code;
    std::span<const Row> rows;
};

constexpr std::array kGroups{
    Group{u"FR", kFrance},       Group{u"BE", kBelgium},    Group{u"CH", kSwitzerland}, Group{u"CA", kCanada},
    Group{u"US", kUnitedStates}, Group{u"LU", kLuxembourg}, Group{u"GB", kBritain},
};

} // namespace

// Copies the common rows, then appends the first group whose code equals code exactly. The
// comparison is case-sensitive, so "fr" gets kElsewhere.
QList<Row> rows(const QString &code)
{
    QList<Row> out(kCommon.begin(), kCommon.end());
    std::span<const Row> group = kElsewhere;
    for (const Group &candidate : kGroups) {
        if (code == QStringView(candidate.code)) {
            group = candidate.rows;
            break;
        }
    }
    out.append(QList<Row>(group.begin(), group.end()));
    return out;
}

} // namespace vesko::OccasionTable
