/*
 * Maps the calendar modes to raw strings, French labels and a stored setting. Parsing walks
 * allCalendarModes and compares the text against each raw value. Reading the setting falls back to
 * month twice: as the default text, and when the stored text matches no mode.
 */
#include "ui/calendar/CalendarMode.h"

#include "model/Settings.h"

using namespace Qt::StringLiterals;

namespace vesko {

QList<CalendarMode> allCalendarModes()
{
    return {CalendarMode::day, CalendarMode::week, CalendarMode::month, CalendarMode::year};
}

QString rawValue(CalendarMode mode)
{
    switch (mode) {
    case CalendarMode::day:
        return u"day"_s;
    case CalendarMode::week:
        return u"week"_s;
    case CalendarMode::month:
        return u"month"_s;
    case CalendarMode::year:
        return u"year"_s;
    }
    // Reached only for a value outside the four enumerators.
    return u"month"_s;
}

std::optional<CalendarMode> calendarModeFromRaw(QStringView raw)
{
    for (CalendarMode mode : allCalendarModes()) {
        // The comparison is exact and case-sensitive: "Day" gives nullopt.
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

QString calendarModeLabel(CalendarMode mode)
{
    switch (mode) {
    case CalendarMode::day:
        return u"Jour"_s;
    case CalendarMode::week:
        return u"Semaine"_s;
    case CalendarMode::month:
        return u"Mois"_s;
    case CalendarMode::year:
        return u"Année"_s;
    }
    return {};
}

CalendarMode storedCalendarMode(const Settings &settings)
{
    // For example, a stored "weekly" parses to nullopt and reads as month.
    return calendarModeFromRaw(settings.text(calendarModeKey, rawValue(CalendarMode::month)))
        .value_or(CalendarMode::month);
}

void storeCalendarMode(Settings &settings, CalendarMode mode)
{
    settings.setValue(calendarModeKey, rawValue(mode));
}

} // namespace vesko
