/*
 * Trims only U+0020 spaces and tabs from both ends by moving two indices inward, then copies the
 * span between them.
 */
#include "ui/common/TypedText.h"

namespace vesko {

QString trimmedOfSpacesAndTabs(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace vesko
