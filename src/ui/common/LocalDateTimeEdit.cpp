#include "ui/common/LocalDateTimeEdit.h"

#include <QList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

int localOffsetAt(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).offsetFromUtc();
}

} // namespace

QDateTime localTimeAtWall(QDate date, QTime time, std::optional<int> preferredOffset)
{
    // The wall time counted as if it were UTC; an instant shows it where the offset in force is the one subtracted.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    constexpr qint64 day = 86'400'000;
    // The offsets in force a day before and a day after: a zone changes its offset at most once in between.
    const int before = localOffsetAt(wall - day);
    const int after = localOffsetAt(wall + day);
    QList<qint64> instants;
    for (const int offset : {before, after}) {
        const qint64 instant = wall - qint64(offset) * 1000;
        if (localOffsetAt(instant) == offset && !instants.contains(instant))
            instants.append(instant);
    }
    if (instants.isEmpty()) // skipped: read with the offset before the skip, it lands as far after it
        return QDateTime::fromMSecsSinceEpoch(wall - qint64(before) * 1000, Qt::LocalTime);
    std::sort(instants.begin(), instants.end());
    qint64 chosen = instants.first();
    for (const qint64 instant : std::as_const(instants))
        if (preferredOffset && localOffsetAt(instant) == *preferredOffset)
            chosen = instant;
    return QDateTime::fromMSecsSinceEpoch(chosen, Qt::LocalTime);
}

LocalDateTimeEdit::LocalDateTimeEdit(QWidget *parent)
    : QDateTimeEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(u"d MMMM yyyy  HH:mm"_s);
}

std::optional<QDateTime> LocalDateTimeEdit::wallTimeOf(const QString &text) const
{
    // Read in UTC, where every wall time exists.
    const QDateTime wall = locale().toDateTime(text + u" UTC"_s, displayFormat() + u" t"_s);
    if (!wall.isValid())
        return std::nullopt;
    return wall;
}

void LocalDateTimeEdit::fixup(QString &input) const
{
    QDateTimeEdit::fixup(input);
    QString checked = input;
    int position = 0;
    if (validate(checked, position) == QValidator::Acceptable)
        return;
    // A wall time the local zone skips is refused as it stands: it becomes the time it names.
    if (const std::optional<QDateTime> wall = wallTimeOf(input))
        input = textFromDateTime(localTimeAtWall(wall->date(), wall->time()));
}

QDateTime LocalDateTimeEdit::dateTimeFromText(const QString &text) const
{
    const std::optional<QDateTime> wall = wallTimeOf(text);
    if (!wall)
        return QDateTimeEdit::dateTimeFromText(text);
    // The wall time the field holds keeps its occurrence; another one repeated is its first.
    const QDateTime current = dateTime();
    std::optional<int> keep;
    if (current.date() == wall->date() && current.time() == wall->time())
        keep = current.offsetFromUtc();
    return localTimeAtWall(wall->date(), wall->time(), keep);
}

void LocalDateTimeEdit::stepBy(int steps)
{
    // Qt steps over a skipped hour already; through a repeated one it would jump to the other occurrence.
    const int offset = dateTime().offsetFromUtc();
    QDateTimeEdit::stepBy(steps);
    const QDateTime stepped = dateTime();
    const QDateTime resolved = localTimeAtWall(stepped.date(), stepped.time(), offset);
    if (resolved != stepped)
        setDateTime(resolved);
}

} // namespace vesko
