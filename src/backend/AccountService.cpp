/*
 * Checks an email and a password and throws AccountError at the first failure. The email, trimmed
 * of spaces and tabs, needs an '@', a '.' and 5 graphemes; the password needs 8 graphemes.
 */
#include "backend/AccountService.h"

#include "backend/AccountError.h"
#include "backend/TextRules.h"
#include "model/Graphemes.h"

namespace vesko {

void validateCredentials(const QString &email, const QString &password)
{
    const QString trimmed = trimmedSpacesAndTabs(email);
    if (!trimmed.contains(u'@') || !trimmed.contains(u'.') || graphemeCount(trimmed) < 5)
        throw AccountError(AccountError::Kind::invalidEmail);
    if (graphemeCount(password) < 8)
        throw AccountError(AccountError::Kind::weakPassword);
}

} // namespace vesko
