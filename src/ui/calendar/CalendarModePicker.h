#pragma once
// The calendar's mode switch: "Jour", "Semaine", "Mois", "Année" on a soft capsule, the current one on a raised
// plate that slides to the picked mode.
#include "ui/calendar/CalendarMode.h"
#include "ui/common/SegmentedControl.h"

namespace vesko {

class CalendarModePicker : public SegmentedControl {
    Q_OBJECT
public:
    explicit CalendarModePicker(QWidget *parent = nullptr);

    CalendarMode mode() const;
    void setMode(CalendarMode mode);
    QRectF segmentRect(CalendarMode mode) const;

Q_SIGNALS:
    void modePicked(vesko::CalendarMode mode);
};

} // namespace vesko
