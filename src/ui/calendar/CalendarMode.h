#pragma once
// The four ways the calendar shows time (day, week, month, year), their stored raw values, their French labels and
// the setting that remembers the last one. A stored text that is none of the four raw values reads as month.
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace vesko {

class Settings;

enum class CalendarMode { day, week, month, year };

inline const QString calendarModeKey = QStringLiteral("vesko.calendar.mode");

QList<CalendarMode> allCalendarModes();
QString rawValue(CalendarMode mode);
// Exactly "day", "week", "month" or "year"; nothing for any other text.
std::optional<CalendarMode> calendarModeFromRaw(QStringView raw);
// "Jour", "Semaine", "Mois", "Année".
QString calendarModeLabel(CalendarMode mode);

// The stored mode; month when the setting is absent or unknown. The stored text is left as it is.
CalendarMode storedCalendarMode(const Settings &settings);
void storeCalendarMode(Settings &settings, CalendarMode mode);

} // namespace vesko
