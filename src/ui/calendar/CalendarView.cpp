/*
 * Builds the calendar page: a header with the title, the mode picker and the previous/today/next
 * buttons, an error line, and a rounded frame holding the month, timeline and year grids in a
 * stack. The view's state is the mode (read from and written to settings) and the anchor date.
 * Every navigation updates one or both and calls refresh, which rewrites the title and hands the
 * visible grid its days and posts from the index. The grids report through CalendarActions:
 * creation, opening, drilling into a day or month, errors and successes. Index changes also call
 * refresh, and a presented sheet blocks creation and opening.
 */
#include "ui/calendar/CalendarView.h"

#include "model/Settings.h"
#include "model/store/ModelContext.h"
#include "ui/calendar/CalendarActions.h"
#include "ui/calendar/CalendarModePicker.h"
#include "ui/calendar/CalendarPostIndex.h"
#include "ui/calendar/MonthGrid.h"
#include "ui/calendar/TimelineCanvas.h"
#include "ui/calendar/TimelineGrid.h"
#include "ui/calendar/YearGrid.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The rounded frame the grids live in; the grids draw no outer border of their own.
class GridContainer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Inset by half a pixel so the 1-px border is crisp, with an 18-px corner radius.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        painter.fillPath(shape, themeColor(ColorToken::surfaceRaised));
        painter.setPen(QPen(themeColor(ColorToken::line), 1));
        painter.drawPath(shape);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The grids are clipped to the rounded frame, so no cell covers its corners.
        if (QWidget *content = findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            QPainterPath shape;
            // The child sits inside the 1-px layout margins, so its mask is the frame size minus
            // 2, in its own coordinates, with radius 17 (18 − 1) to stay inside the border.
            shape.addRoundedRect(QRectF(0, 0, width() - 2, height() - 2), 17, 17);
            content->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
    }
};

// An environment may supply its own calendar; otherwise the user's current one is used.
CalendarContext calendarOf(const CalendarEnvironment &environment)
{
    return environment.calendar ? *environment.calendar : CalendarContext::current();
}

} // namespace

CalendarView::CalendarView(ModelContext &context, Settings &settings, CalendarEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_settings(settings)
    , m_periods(calendarOf(environment))
    , m_rules(m_periods, environment.clock)
    , m_index(std::make_unique<CalendarPostIndex>(context))
    , m_actions(std::make_unique<CalendarActions>(context, m_rules))
    , m_mode(storedCalendarMode(settings))
    , m_anchor(m_rules.now())
{
    setWindowTitle(u"Calendrier"_s);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(24, 24, 24, 24);
    page->setSpacing(18);

    // Header: kicker and title, the mode switch, the navigation.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    auto *kicker = new QLabel(u"Planning"_s.toUpper());
    QFont kickerFont = Theme::font(FontToken::appKicker);
    kickerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    kicker->setFont(kickerFont);
    m_title = new QLabel;
    m_title->setObjectName(u"calendarTitle"_s);
    m_title->setFont(Theme::font(FontToken::appTitle));
    titleBlock->addWidget(kicker);
    titleBlock->addWidget(m_title);
    header->addLayout(titleBlock);
    header->addStretch(1);

    m_picker = new CalendarModePicker;
    header->addWidget(m_picker, 0, Qt::AlignBottom);
    header->addSpacing(10);
    auto *previousButton = new ThemedButton(QString(), ButtonKind::secondary, true);
    previousButton->setObjectName(u"previous"_s);
    previousButton->setToolTip(u"Précédent"_s);
    previousButton->setAccessibleName(u"Précédent"_s);
    auto *todayButton = new ThemedButton(u"Aujourd'hui"_s, ButtonKind::secondary, true);
    todayButton->setObjectName(u"today"_s);
    auto *nextButton = new ThemedButton(QString(), ButtonKind::secondary, true);
    nextButton->setObjectName(u"next"_s);
    nextButton->setToolTip(u"Suivant"_s);
    nextButton->setAccessibleName(u"Suivant"_s);
    // Recolours the chevrons, kicker, title and error line from the theme; run once below and
    // again on every theme change, since icons and palettes are fixed when set.
    auto applyIcons = [previousButton, nextButton, kicker, this] {
        const QColor ink = themeColor(ColorToken::ink);
        previousButton->setIcon(Symbols::icon(u"chevron.left", ink));
        nextButton->setIcon(Symbols::icon(u"chevron.right", ink));
        QPalette kickerPalette = kicker->palette();
        kickerPalette.setColor(QPalette::WindowText, themeColor(ColorToken::brand));
        kicker->setPalette(kickerPalette);
        QPalette titlePalette = m_title->palette();
        titlePalette.setColor(QPalette::WindowText, ink);
        m_title->setPalette(titlePalette);
        if (m_error) {
            QPalette errorPalette = m_error->palette();
            // The same red as the failed-post mark on chips.
            errorPalette.setColor(QPalette::WindowText, QColor(0xD9, 0x30, 0x25));
            m_error->setPalette(errorPalette);
        }
    };
    for (ThemedButton *button : {previousButton, todayButton, nextButton})
        header->addWidget(button, 0, Qt::AlignBottom);
    header->setAlignment(titleBlock, Qt::AlignBottom);
    page->addLayout(header);

    m_error = new QLabel;
    m_error->setObjectName(u"calendarError"_s);
    m_error->setWordWrap(true);
    m_error->setFont(Theme::systemFont(12, QFont::Medium));
    m_error->hide();
    page->addWidget(m_error);
    // Called only after m_error exists, so the error line gets its colour on the first pass too.
    applyIcons();
    connect(&Theme::instance(), &Theme::changed, this, applyIcons);

    auto *container = new GridContainer;
    auto *containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(1, 1, 1, 1);
    m_stack = new QStackedWidget;
    m_month = new MonthGrid(*m_actions);
    m_timeline = new TimelineGrid(*m_actions);
    m_year = new YearGrid(*m_actions);
    m_stack->addWidget(m_month);
    m_stack->addWidget(m_timeline);
    m_stack->addWidget(m_year);
    containerLayout->addWidget(m_stack);
    page->addWidget(container, 1);
    // Keyboard focus starts on the grid, not on the first header button, and a click on the grid takes it back.
    m_stack->setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(m_stack);
    m_stack->setFocus(Qt::OtherFocusReason);

    connect(m_picker, &CalendarModePicker::modePicked, this, &CalendarView::selectMode);
    connect(previousButton, &QPushButton::clicked, this, &CalendarView::previous);
    connect(nextButton, &QPushButton::clicked, this, &CalendarView::next);
    connect(todayButton, &QPushButton::clicked, this, &CalendarView::goToToday);

    connect(m_actions.get(), &CalendarActions::creationRequested, this, &CalendarView::requestCreation);
    connect(m_actions.get(), &CalendarActions::openRequested, this, &CalendarView::openPost);
    // A day or month picked in a grid becomes the anchor and switches the mode, counted as a
    // forward move.
    connect(m_actions.get(), &CalendarActions::dayRequested, this,
            [this](const QDateTime &day) { drillDown(day, CalendarMode::day); });
    connect(m_actions.get(), &CalendarActions::monthRequested, this,
            [this](const QDateTime &month) { drillDown(month, CalendarMode::month); });
    connect(m_actions.get(), &CalendarActions::errorOccurred, this, &CalendarView::showError);
    // Any successful action clears a previous error by hiding the line.
    connect(m_actions.get(), &CalendarActions::succeeded, this, [this] { showError({}); });
    // Every index change redraws the current period, so posts changed elsewhere appear without
    // navigating.
    connect(m_index.get(), &CalendarPostIndex::changed, this, &CalendarView::refresh);

    // Fills the title and grid for the stored mode and now before the page is first shown.
    refresh();
}

CalendarView::~CalendarView() = default;

void CalendarView::setScheduler(PublishScheduler *scheduler)
{
    m_actions->setScheduler(scheduler);
}

QString CalendarView::title() const
{
    return m_periods.title(m_mode, m_anchor);
}

QString CalendarView::periodKey() const
{
    return m_periods.periodKey(m_mode, m_anchor);
}

QString CalendarView::errorText() const
{
    // Also returns the text when the label was shown but its window is not on screen yet
    // (isVisible false, isHidden false).
    return m_error->isVisible() || !m_error->isHidden() ? m_error->text() : QString();
}

void CalendarView::setAnchor(const QDateTime &anchor)
{
    m_anchor = anchor;
    refresh();
}

void CalendarView::selectMode(CalendarMode mode)
{
    storeCalendarMode(m_settings, mode);
    // The mode is stored and the page refreshed even when it is unchanged; modeChanged is emitted
    // only for a real switch.
    const bool changed = mode != m_mode;
    m_mode = mode;
    refresh();
    if (changed)
        Q_EMIT modeChanged(mode);
}

void CalendarView::previous()
{
    m_forward = false;
    // shifted gives the anchor back when the calendar cannot move, so the page then just refreshes
    // in place.
    setAnchor(m_periods.shifted(m_mode, m_anchor, -1));
}

void CalendarView::next()
{
    m_forward = true;
    setAnchor(m_periods.shifted(m_mode, m_anchor, 1));
}

void CalendarView::goToToday()
{
    const QDateTime now = m_rules.now();
    // Moving to today counts as forward when the anchor lies before now, backward otherwise.
    m_forward = m_anchor < now;
    setAnchor(now);
}

void CalendarView::drillDown(const QDateTime &date, CalendarMode mode)
{
    m_forward = true;
    // Set directly rather than through setAnchor, so the single refresh in selectMode shows the
    // new date already in the new mode.
    m_anchor = date;
    selectMode(mode);
}

bool CalendarView::isPresenting() const
{
    return m_sheet && m_sheet->isVisible();
}

void CalendarView::setPresentedSheet(QWidget *sheet)
{
    m_sheet = sheet;
}

void CalendarView::setPressFeedbackDelay(int milliseconds)
{
    m_month->setPressFeedbackDelay(milliseconds);
    m_timeline->canvas()->setPressFeedbackDelay(milliseconds);
}

void CalendarView::requestCreation(const QDateTime &date)
{
    if (isPresenting())
        return;
    // Without any project a post cannot be created, so an alert replaces the creation request.
    if (!m_index->hasProjects()) {
        // Attached dialogs show no window title: the instruction is the box's text.
        auto *alert = new QMessageBox(QMessageBox::NoIcon, u"Crée d'abord un projet"_s, u"Crée d'abord un projet"_s,
                                      QMessageBox::NoButton, this);
        alert->setInformativeText(u"Une publication appartient toujours à un projet."_s);
        alert->setObjectName(u"needsProject"_s);
        alert->addButton(u"OK"_s, QMessageBox::RejectRole);
        // Window-modal and opened without blocking; it deletes itself on close, and storing it as
        // the sheet makes isPresenting refuse new requests meanwhile.
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        m_sheet = alert;
        alert->open();
        return;
    }
    Q_EMIT createPostRequested(date);
}

void CalendarView::openPost(const PersistentIdentifier &post)
{
    if (isPresenting())
        return;
    Q_EMIT openPostRequested(post);
}

void CalendarView::showError(const QString &message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

void CalendarView::refresh()
{
    m_title->setText(title());
    m_picker->setMode(m_mode);
    switch (m_mode) {
    case CalendarMode::month: {
        const QList<QList<QDateTime>> weeks = m_periods.monthWeeks(m_anchor);
        QList<Post *> posts;
        // An empty grid (calendar arithmetic failed) asks for no posts.
        if (!weeks.isEmpty()) {
            const QDateTime last = weeks.last().last();
            // Posts are fetched for the whole grid, spill-over days of neighbouring months
            // included: a grid from Monday 30 November to Sunday 3 January asks for [30 November,
            // 4 January). One fixed day is the fallback when the calendar cannot add a day.
            const QDateTime end = m_periods.calendar().addDays(last, 1).value_or(last.addSecs(86400));
            posts = m_index->posts(weeks.first().first(), end);
        }
        m_month->setMonth(m_anchor, weeks, posts);
        m_stack->setCurrentWidget(m_month);
        break;
    }
    case CalendarMode::day:
    case CalendarMode::week: {
        QList<QDateTime> days;
        if (m_mode == CalendarMode::day)
            days = {m_periods.startOfDay(m_anchor)};
        else
            days = m_periods.weekDays(m_anchor);
        QList<Post *> posts;
        if (!days.isEmpty()) {
            const QDateTime end = m_periods.calendar().addDays(days.last(), 1).value_or(days.last().addSecs(86400));
            posts = m_index->posts(days.first(), end);
        }
        m_timeline->setDays(days, posts);
        m_stack->setCurrentWidget(m_timeline);
        break;
    }
    case CalendarMode::year: {
        // Without a year interval the grid still gets its months but no posts.
        const std::optional<DateInterval> year = m_periods.interval(CalendarMode::year, m_anchor);
        m_year->setYear(m_periods.monthsOfYear(m_anchor),
                        year ? m_index->posts(year->start, year->end) : QList<Post *>());
        m_stack->setCurrentWidget(m_year);
        break;
    }
    }
}

} // namespace vesko
