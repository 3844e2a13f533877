#pragma once
// Rules on what the user types in the screens' fields.
#include <QString>

namespace vesko {

// The text without the spaces (U+0020) and tabs at either end; other blanks and line breaks stay.
QString trimmedOfSpacesAndTabs(const QString &text);

} // namespace vesko
