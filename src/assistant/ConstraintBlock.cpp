// The French block of explicit constraints that the assistant appends to the planning prompt, so
// that what the user named binds the plan over the prompt's default rules.
#include "assistant/PromptEntityExtractor.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace vesko::PromptEntityExtractor {

namespace {

// A date format of a fixed locale in the calendar's time zone.
class DayFormat {
public:
    // If creating the format fails, m_format stays null and operator() falls back to Qt's ISO
    // form. Setting the zone makes the format read the day in the user's zone rather than ICU's
    // default zone.
    DayFormat(const char16_t *pattern, const char *locale, const icu::TimeZone &zone)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), icu::Locale(locale), status);
        if (U_FAILURE(status))
            m_format.reset();
        else
            m_format->setTimeZone(zone);
    }

    QString operator()(const QDateTime &day) const
    {
        if (!m_format)
            return day.toString(Qt::ISODate);
        icu::UnicodeString out;
        m_format->format(UDate(day.toMSecsSinceEpoch()), out);
        // The UTF-16 units are copied into Qt unchanged.
        return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
    }

private:
    std::unique_ptr<icu::SimpleDateFormat> m_format;
};

QString twoDigits(int n)
{
    // Pads 9 to "09"; values of 100 or more keep all their digits.
    return u"%1"_s.arg(n, 2, 10, QChar(u'0'));
}

} // namespace

QString constraintBlock(const Constraints &c, const CalendarContext &calendar)
{
    // An empty result means nothing is appended to the prompt.
    if (c.isEmpty())
        return {};
    // The long form is fixed to French to match the prompt's language, whatever the user's locale.
    // en_US_POSIX keeps the machine form in ASCII digits on the Gregorian calendar.
    const DayFormat longFrench(u"EEEE d MMMM yyyy", "fr_FR", calendar.icuTimeZone());
    const DayFormat machine(u"yyyy-MM-dd", "en_US_POSIX", calendar.icuTimeZone());

    QStringList lines;
    lines
        << u"CONTRAINTES EXPLICITES DE L'UTILISATEUR (prioritaires, à respecter à la lettre, elles priment sur tes règles par défaut) :"_s;
    if (!c.projectNames.isEmpty())
        lines << u"- Projet(s) : "_s + c.projectNames.join(u", "_s) + u". Uniquement ce(s) projet(s)."_s;
    // This tests whether a count is present, not its value, so a count of 0 would still be
    // written.
    if (c.count)
        lines << u"- Nombre exact de publications : "_s + QString::number(*c.count) + u". Ni plus, ni moins."_s;
    if (!c.days.isEmpty()) {
        QStringList days;
        for (const QDateTime &day : c.days)
            days << machine(day) + u" ("_s + longFrench(day) + u')';
        lines
            << u"- Date(s) imposée(s) : "_s + days.join(u", "_s)
                   + u". Toutes les publications à ces dates uniquement ; plusieurs le même jour sont autorisées, espacées d'au moins 3 heures."_s;
    } else if (c.periodStart && c.periodEnd) {
        QString line = u"- Période imposée"_s;
        if (c.periodLabel)
            line += u" (« "_s + *c.periodLabel + u" »)"_s;
        line += u" : du "_s + machine(*c.periodStart) + u" au "_s + machine(*c.periodEnd) + u'.';
        lines << line;
    }
    if (!c.times.isEmpty()) {
        QStringList times;
        for (const TimeOfDay &t : c.times)
            times << twoDigits(t.hour) + u':' + twoDigits(t.minute);
        lines << u"- Heure(s) imposée(s) : "_s + times.join(u", "_s) + u'.';
    }
    if (!c.platforms.isEmpty())
        lines << u"- Réseaux imposés : "_s + c.platforms.join(u", "_s) + u". Aucun autre réseau."_s;
    // The lines are joined with newlines, with no newline at the end.
    return lines.join(u'\n');
}

} // namespace vesko::PromptEntityExtractor
