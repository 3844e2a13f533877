/*
 * A listed post matches when its creation time is valid and at most 300 seconds before the
 * request, and its trimmed text equals the sent text.
 */
#include "publishing/platforms/RecentPostLookup.h"

namespace vesko::recentpost {

bool matches(const QString &listedText, const QDateTime &created, const QString &sentText, const QDateTime &sentAt)
{
    return created.isValid() && created >= sentAt.addSecs(-clockSlackSeconds)
           && listedText.trimmed() == sentText.trimmed();
}

} // namespace vesko::recentpost
