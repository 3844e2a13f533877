#pragma once
// The calendar's mode switch: "Jour", "Semaine", "Mois", "Année" on a soft capsule, the current one on a raised
// plate that slides to the picked mode.
#include "ui/calendar/CalendarMode.h"

#include <QWidget>

namespace vesko {

class CalendarModePicker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal plateX READ plateX WRITE setPlateX)
public:
    explicit CalendarModePicker(QWidget *parent = nullptr);

    CalendarMode mode() const { return m_mode; }
    void setMode(CalendarMode mode);
    QRectF segmentRect(CalendarMode mode) const;

    QSize sizeHint() const override;
    qreal plateX() const { return m_plateX; }
    void setPlateX(qreal x);

Q_SIGNALS:
    void modePicked(vesko::CalendarMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CalendarMode m_mode = CalendarMode::month;
    qreal m_plateX = -1;
};

} // namespace vesko
