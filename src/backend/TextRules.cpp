/*
 * Shared helpers: trimming of spaces and tabs at both ends, and conversion between dates and
 * seconds since 2001-01-01 UTC. dateFromReferenceSeconds goes through boundedMilliseconds, so it
 * never converts a non-finite or huge number.
 */
#include "backend/TextRules.h"

#include <cmath>

namespace vesko {

namespace {

bool isSpaceOrTab(QChar c)
{
    // Separator_Space covers the ordinary and no-break spaces; line breaks are not in it, so they
    // stay.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 kReferenceDateMs = 978307200000LL;

} // namespace

QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

double secondsSinceReferenceDate(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceDateMs) / 1000.0;
}

std::optional<qint64> boundedMilliseconds(double seconds)
{
    constexpr double kLimit = 1e12;
    // Checked before llround so that NaN, infinities and huge values never reach it; 1e12 seconds
    // is 1e15 ms, well inside qint64.
    if (!std::isfinite(seconds) || std::abs(seconds) > kLimit)
        return std::nullopt;
    return qint64(std::llround(seconds * 1000.0));
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    const std::optional<qint64> ms = boundedMilliseconds(seconds);
    if (!ms)
        return {};
    // For example, 1.5 seconds gives 1500 ms, so 2001-01-01T00:00:01.500Z.
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMs + *ms, Qt::UTC);
}

} // namespace vesko
