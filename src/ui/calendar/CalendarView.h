#pragma once
// The calendar page: the posts of every project by day, week, month or year around an anchor date, with a mode
// switch (remembered in `vesko.calendar.mode`; an unknown stored text shows the month), previous / today / next,
// and the grids' requests turned into navigation (a day number shows that day, a month card that month) or into
// the two signals the application shell answers: createPostRequested (open the composer on that date) and
// openPostRequested (open the post's detail sheet). Without any project a creation shows "Crée d'abord un
// projet" instead.
//
// While a creation or an opening is being requested, or while the sheet the shell reports with
// setPresentedSheet() is shown, further clicks are ignored, so a double click never opens two sheets. A move or a
// deletion that cannot be saved is undone where it can be and said on an error line under the header.
//
// The clock and the calendar (time zone, locale, first weekday) are injected; the device's when not given. Only
// the shown period's posts are read (through a date index), so changing period does not grow with the store.
#include "assistant/CalendarContext.h"
#include "model/store/PersistentIdentifier.h"
#include "ui/calendar/CalendarMode.h"
#include "ui/calendar/CalendarPeriods.h"
#include "ui/calendar/CalendarScheduling.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QStackedWidget;
QT_END_NAMESPACE

namespace vesko {

class CalendarActions;
class CalendarModePicker;
class CalendarPostIndex;
class ModelContext;
class MonthGrid;
class PublishScheduler;
class Settings;
class ThemedButton;
class TimelineGrid;
class YearGrid;

struct CalendarEnvironment {
    CalendarClock clock;                     // the system clock when empty
    std::optional<CalendarContext> calendar; // the device's zone and locale when empty
};

class CalendarView : public QWidget {
    Q_OBJECT
public:
    // `context` and `settings` must outlive the view.
    CalendarView(ModelContext &context, Settings &settings, CalendarEnvironment environment = {},
                 QWidget *parent = nullptr);
    ~CalendarView() override;

    // "Publier maintenant" goes through the scheduler, which must outlive the view (or be null: no publishing).
    void setScheduler(PublishScheduler *scheduler);
    CalendarActions &actions() const { return *m_actions; }
    const CalendarPeriods &periods() const { return m_periods; }

    CalendarMode mode() const { return m_mode; }
    QDateTime anchor() const { return m_anchor; }
    bool isForward() const { return m_forward; }
    QString title() const;
    QString periodKey() const;
    QString errorText() const;

    void setAnchor(const QDateTime &anchor);
    void selectMode(CalendarMode mode);
    void previous();
    void next();
    void goToToday();
    void drillDown(const QDateTime &date, CalendarMode mode);
    void requestCreation(const QDateTime &date);
    void openPost(const PersistentIdentifier &post);

    // The sheet or dialog the shell opened for a request; clicks are ignored while it is visible.
    void setPresentedSheet(QWidget *sheet);
    bool isPresenting() const;
    // The pause of the grids' press feedback (tests set 0).
    void setPressFeedbackDelay(int milliseconds);

    MonthGrid *monthGrid() const { return m_month; }
    TimelineGrid *timelineGrid() const { return m_timeline; }
    YearGrid *yearGrid() const { return m_year; }

Q_SIGNALS:
    void createPostRequested(const QDateTime &date);
    void openPostRequested(const vesko::PersistentIdentifier &post);
    void modeChanged(vesko::CalendarMode mode);

private:
    void refresh();
    void showError(const QString &message);

    ModelContext &m_context;
    Settings &m_settings;
    CalendarPeriods m_periods;
    CalendarScheduling m_rules;
    std::unique_ptr<CalendarPostIndex> m_index;
    std::unique_ptr<CalendarActions> m_actions;

    CalendarMode m_mode;
    QDateTime m_anchor;
    bool m_forward = true;
    QPointer<QWidget> m_sheet;

    QLabel *m_title = nullptr;
    QLabel *m_error = nullptr;
    CalendarModePicker *m_picker = nullptr;
    QStackedWidget *m_stack = nullptr;
    MonthGrid *m_month = nullptr;
    TimelineGrid *m_timeline = nullptr;
    YearGrid *m_year = nullptr;
};

} // namespace vesko
