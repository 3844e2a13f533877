/*
 * A segmented control whose segment index is the mode's position in allCalendarModes. The titles,
 * the picked index, mode() and setMode all convert through that one list, so its order sets the
 * segment order.
 */
#include "ui/calendar/CalendarModePicker.h"

namespace vesko {

namespace {

QStringList calendarModePickerTitles()
{
    QStringList titles;
    for (CalendarMode mode : allCalendarModes())
        titles.append(calendarModeLabel(mode));
    return titles;
}

} // namespace

CalendarModePicker::CalendarModePicker(QWidget *parent)
    : SegmentedControl(calendarModePickerTitles(), Layout::hugging, parent)
{
    setAccessibleName(QStringLiteral("Mode du calendrier"));
    // Starts on month until its owner sets another mode.
    setMode(CalendarMode::month);
    // A picked segment index becomes the mode at that position and is emitted as modePicked.
    connect(this, &SegmentedControl::picked, this,
            [this](int index) { Q_EMIT modePicked(allCalendarModes().at(index)); });
}

CalendarMode CalendarModePicker::mode() const
{
    return allCalendarModes().at(currentIndex());
}

void CalendarModePicker::setMode(CalendarMode mode)
{
    setCurrentIndex(int(allCalendarModes().indexOf(mode)));
}

QRectF CalendarModePicker::segmentRect(CalendarMode mode) const
{
    return SegmentedControl::segmentRect(int(allCalendarModes().indexOf(mode)));
}

} // namespace vesko
