/*
 * Ends a reason with a period unless it already has final punctuation, and joins it to a lead and
 * a following sentence.
 */
#include "model/store/ReasonSentence.h"

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

bool isCloser(QChar c)
{
    return c == u'"' || c == u'\'' || c == u')' || c == u']' || c == u'»' || c == u'”' || c == u'’';
}

bool isFinalPunctuation(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'…';
}

bool isDanglingPunctuation(QChar c)
{
    return c == u':' || c == u';' || c == u',';
}

} // namespace

QString endedSentence(const QString &reason)
{
    QString text = reason.trimmed();
    if (text.isEmpty())
        return text;
    qsizetype end = text.size();
    // French puts a space before a closing guillemet.
    while (end > 0 && (isCloser(text.at(end - 1)) || text.at(end - 1).isSpace()))
        --end;
    // For « C'est fini. », the guillemet and the space before it are skipped and the period is
    // found, so the text is kept as it is.
    if (end > 0 && isFinalPunctuation(text.at(end - 1)))
        return text;
    // Dangling punctuation is dropped only when no closer was skipped. "disque plein," becomes
    // "disque plein.", but "(voir :)" keeps its colon and gives "(voir :).".
    if (end == text.size()) {
        while (!text.isEmpty() && isDanglingPunctuation(text.back()))
            text.chop(1);
        text = text.trimmed();
        if (text.isEmpty())
            return text;
    }
    return text + u'.';
}

QString withReason(const QString &lead, const QString &reason, const QString &next)
{
    const QString ended = endedSentence(reason);
    QString sentence = ended.isEmpty() ? endedSentence(lead) : lead + ended;
    if (!next.isEmpty())
        sentence += u' ' + next;
    return sentence;
}

} // namespace vesko
