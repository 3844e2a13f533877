#pragma once
// The date and time field of the post forms: the day and the time of day on the local wall clock, with the calendar
// popup. Every wall time can be typed or stepped to, and names one instant of the local zone: a time that the
// change to summer time skips moves forward by the skipped length (where 02:00 to 03:00 is skipped, 02:30 becomes
// 03:30), and a time that the change to winter time repeats is its first occurrence. The arrows step the wall clock
// across a change (an hour up from 01:30 gives 03:30 over a skip, and back down 01:30); through a repeated hour they
// keep the occurrence they come from, and an instant the field is given is kept as long as its wall time is.
#include <QDateTimeEdit>

#include <optional>

namespace vesko {

// The instant at which the local wall clock shows `time` on `date`, as a local date and time. Skipped by a change to
// summer time: the wall time moved forward by the skip. Repeated by a change to winter time: the occurrence whose
// offset from UTC is `preferredOffset` (seconds) when it is one of them, else the first.
QDateTime localTimeAtWall(QDate date, QTime time, std::optional<int> preferredOffset = std::nullopt);

class LocalDateTimeEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit LocalDateTimeEdit(QWidget *parent = nullptr);

    void stepBy(int steps) override;

protected:
    void fixup(QString &input) const override;
    QDateTime dateTimeFromText(const QString &text) const override;

private:
    // The wall date and time a text of the field shows, whether or not the local zone has an instant for it.
    std::optional<QDateTime> wallTimeOf(const QString &text) const;
};

} // namespace vesko
