#pragma once
// Colour texts as the brand kit stores them: six upper-case hexadecimal digits "RRGGBB", without "#".
#include <QString>
#include <QStringView>

namespace vesko {

// Upper-cases `text` and keeps only its hexadecimal digits, in order; the first six of them, or "000000" when there
// are fewer ("#ff7a59" gives "FF7A59", "rgb(255, 0, 0)" gives "B25500", "abc" gives "000000"). Never fails.
QString normalizeHexColor(QStringView text);
// Whether `text` holds at least six hexadecimal digits anywhere, so that normalizeHexColor keeps its own digits.
bool holdsHexColor(QStringView text);

} // namespace vesko
