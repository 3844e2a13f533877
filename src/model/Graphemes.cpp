/*
 * Counts grapheme clusters by stepping Qt's boundary finder until no boundary remains.
 */
#include "model/Graphemes.h"

#include <QTextBoundaryFinder>

namespace vesko {

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace vesko
