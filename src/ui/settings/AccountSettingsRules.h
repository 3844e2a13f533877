#pragma once
// What the account settings decide without widgets: the texts of the signed-in header, when each button may be
// pressed, and when the typed address confirms a deletion.
#include <QDateTime>
#include <QString>

namespace vesko {

class CalendarContext;
struct UserSession;

namespace AccountSettingsRules {

// The display name, or the e-mail address when the name is empty.
QString shownName(const UserSession &session);
// The avatar's letter: the first character of the shown name, upper-cased; empty when there is none.
QString avatarLetter(const UserSession &session);
// "Membre depuis le " and the date in the locale's long style, without the time or the weekday.
QString memberSince(const QDateTime &created, const CalendarContext &calendar);
bool canSaveName(const QString &typed, const UserSession &session, bool busy);
bool canChangePassword(const QString &password, const QString &confirmation, bool busy);
// The address typed matches the session's when both are equal once lower-cased; nothing is trimmed.
bool confirmsDeletion(const QString &typed, const UserSession &session);

} // namespace AccountSettingsRules
} // namespace vesko
