/*
 * Builds the settings page: a fixed sidebar of checkable rows beside a scrolling detail column,
 * and swaps the detail's section page when the selection changes. The constructor stores one
 * factory per section from the section table, builds both halves, restyles and shows the starting
 * section. A row click goes through select, which checks the row, slides the sidebar column's
 * single highlight and calls showSection; showSection deletes the old page and inserts one made by
 * the factory below the title, with motion only while the page is visible. Theme changes repaint
 * the rows and column and re-palette the title and detail surfaces through restyle.
 */
#include "ui/settings/SettingsPage.h"

#include "ui/settings/SettingsSectionTable.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A sidebar row: the section's symbol in a 20 px frame and its title; the selected row lies on the brand-soft
// highlight with the symbol in the brand colour.
class SettingsSidebarRow : public QAbstractButton {
public:
    SettingsSidebarRow(SettingsSection section, QWidget *parent)
        : QAbstractButton(parent)
        , m_section(section)
    {
        // All rows share the sidebar as parent, so auto-exclusivity makes checking one row uncheck
        // the row checked before.
        setCheckable(true);
        setAutoExclusive(true);
        setText(title(section));
        setAccessibleName(title(section));
        setCursor(Qt::PointingHandCursor);
        // Tab focus only: a click never gives a row focus, so the focus ring can only come from
        // the keyboard.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    // 198 px is the 230 px sidebar minus the column's 16 px margins on each side; 34 px is an 18
    // px line with 8 px above and below.
    QSize sizeHint() const override { return {SettingsPage::sidebarWidth - 32, 8 + 18 + 8}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        // The selected row lies on the sidebar's highlight, which slides from row to row.
        if (!selected && underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(themeColor(ColorToken::line), 0.6));
            painter.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        const QColor symbolColor = themeColor(selected ? ColorToken::brand : ColorToken::inkMuted);
        const QPixmap icon = Symbols::pixmap(symbol(m_section), 15, symbolColor, devicePixelRatioF());
        // The 20 px frame spans x 10 to 30; the 15 px symbol is centred at x 20, drawn from 12.5.
        // Text starts at 40 and ends 10 px before the right edge: on a 198 px row it is 148 px
        // wide.
        const QRectF frame(10, 0, 20, height());
        painter.drawPixmap(QPointF(frame.center().x() - 7.5, frame.center().y() - 7.5), icon);
        painter.setFont(Theme::systemFont(13, selected ? QFont::DemiBold : QFont::Medium));
        painter.setPen(themeColor(selected ? ColorToken::ink : ColorToken::inkMuted));
        const QRectF textRect(frame.right() + 10, 0, width() - frame.right() - 20, height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
        // Inset by 1 px with radius 9 so the 1.5 px ring stays inside the row's 10 px rounded
        // outline.
        if (hasFocus() && m_keyboardFocus) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(withOpacity(themeColor(ColorToken::brand), 0.6), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
        }
    }
    void focusInEvent(QFocusEvent *event) override
    {
        // The ring shows where the keyboard is, not where the window put the focus when it opened.
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    SettingsSection m_section;
    // Set on every focus-in; false until the row first gets focus.
    bool m_keyboardFocus = false;
};

// The sidebar: one highlight behind the selected row, sliding to the next selected row with the app spring.
class SettingsSidebarColumn : public QWidget {
public:
    explicit SettingsSidebarColumn(QWidget *parent)
        : QWidget(parent)
    {
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    // The start rectangle is read before m_row changes and before the old animation stops, so a
    // slide retargeted mid-way starts from the rectangle being drawn, not from a row.
    void moveHighlight(QWidget *row, bool animated)
    {
        const QRectF from = m_row ? currentHighlight() : QRectF();
        m_row = row;
        if (m_animation)
            m_animation->stop();
        // With no previous row, `from` is null and the highlight just appears on the new row.
        if (!animated || from.isNull()) {
            update();
            return;
        }
        auto *animation = new QVariantAnimation(this);
        animation->setStartValue(from);
        // Row geometry is in the sidebar's coordinates, the same space this column paints in,
        // because the rows are its children.
        animation->setEndValue(QRectF(row->geometry()));
        animation->setDuration(springDurationMs(Spring::app));
        animation->setEasingCurve(springCurve(Spring::app));
        // Each new value repaints; paintEvent reads the running value through currentHighlight.
        connect(animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        m_animation = animation;
        // The animation deletes itself when it ends or is stopped, which clears the QPointer
        // m_animation.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Running animation's value first, else the selected row's live geometry, else a null rect
    // that paintEvent skips. Reading geometry at paint time makes a highlight placed before layout
    // follow the row once it is laid out.
    QRectF currentHighlight() const
    {
        if (m_animation && m_animation->state() == QAbstractAnimation::Running)
            return m_animation->currentValue().toRectF();
        return m_row ? QRectF(m_row->geometry()) : QRectF();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QRectF highlight = currentHighlight();
        if (highlight.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorToken::brandSoft));
        painter.drawRoundedRect(highlight, 10, 10);
    }

private:
    // QPointers, so a deleted row or finished animation reads as null instead of dangling.
    QPointer<QWidget> m_row;
    QPointer<QVariantAnimation> m_animation;
};

// The column of the detail: as wide as the viewport up to the maximum, against the leading edge.
class SettingsDetailColumn : public QWidget {
public:
    using QWidget::QWidget;
};

} // namespace

SettingsPage::SettingsPage(SettingsServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    // Every section gets its table factory before building, so showSection at the end of the
    // constructor finds one for m_section.
    for (SettingsSection section : SettingsSections::allCases())
        m_factories.insert(section, settingsSectionFactory(section));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSidebar());
    // The rule is an empty 1 px widget that holds the gap; the line itself is painted by
    // paintEvent at x = sidebarWidth.
    auto *rule = new QWidget(this);
    rule->setObjectName(u"settingsRule"_s);
    rule->setFixedWidth(1);
    layout->addWidget(rule);
    layout->addWidget(buildDetail(), 1);
    connect(&Theme::instance(), &Theme::changed, this, &SettingsPage::restyle);
    restyle();
    // The page is not visible yet during construction, so the first page comes without motion.
    showSection();
}

QWidget *SettingsPage::buildSidebar()
{
    auto *sidebar = new SettingsSidebarColumn(this);
    // Kept as QWidget *; select casts it back to the sidebar column to move the highlight.
    m_sidebar = sidebar;
    sidebar->setObjectName(u"settingsSidebar"_s);
    sidebar->setFixedWidth(sidebarWidth);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(2);
    auto *heading = new SectionLabel(u"Réglages"_s, std::nullopt, sidebar);
    auto *headingBox = new QVBoxLayout;
    headingBox->setContentsMargins(8, 0, 8, 10);
    headingBox->addWidget(heading);
    column->addLayout(headingBox);
    for (SettingsSection section : SettingsSections::allCases()) {
        auto *row = new SettingsSidebarRow(section, sidebar);
        row->setChecked(section == m_section);
        // Clicking the selected row again reaches select, which returns early while its page
        // exists.
        connect(row, &QAbstractButton::clicked, this, [this, section] { select(section); });
        m_rows.insert(section, row);
        column->addWidget(row);
    }
    column->addStretch(1);
    // Placed without animation: `animated` is false and there is no previous row.
    sidebar->moveHighlight(m_rows.value(m_section), false);
    return sidebar;
}

QWidget *SettingsPage::buildDetail()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"settingsDetail"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The canvas follows the viewport's width, so the horizontal bar is never needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Parentless until setWidget reparents it into the scroll area.
    auto *canvas = new QWidget;
    canvas->setObjectName(u"settingsDetailCanvas"_s);
    auto *canvasLayout = new QHBoxLayout(canvas);
    canvasLayout->setContentsMargins(0, 0, 0, 0);
    canvasLayout->setSpacing(0);
    m_column = new SettingsDetailColumn(canvas);
    // With the column at stretch 1 and a trailing stretch, a viewport wider than 680 px keeps the
    // column at the leading edge: in a 900 px viewport the column is 680 px and the right 220 px
    // stay empty.
    m_column->setMaximumWidth(detailMaxWidth);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(32, 32, 32, 32);
    m_columnLayout->setSpacing(22);
    // The title sits at index 0 and the stretch at the end; showSection inserts each page at index
    // 1 between them.
    m_title = new QLabel(m_column);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Theme::font(FontToken::appTitle));
    m_columnLayout->addWidget(m_title);
    m_columnLayout->addStretch(1);
    canvasLayout->addWidget(m_column, 1);
    canvasLayout->addStretch(0);
    m_scroll->setWidget(canvas);
    return m_scroll;
}

QAbstractButton *SettingsPage::sidebarButton(SettingsSection section) const
{
    return m_rows.value(section);
}

void SettingsPage::select(SettingsSection section)
{
    // The row is checked even for the section already shown, so a call from code leaves the
    // sidebar matching the selection.
    if (QAbstractButton *row = m_rows.value(section))
        row->setChecked(true);
    // A null m_view (page deleted elsewhere) lets the same section rebuild its page.
    if (section == m_section && m_view)
        return;
    // The highlight slides only while the page is visible; otherwise it jumps.
    static_cast<SettingsSidebarColumn *>(m_sidebar)->moveHighlight(m_rows.value(section), isVisible());
    m_section = section;
    showSection();
    Q_EMIT sectionChanged(section);
}

// An empty factory is allowed; showSection then shows the placeholder.
void SettingsPage::setSectionFactory(SettingsSection section, SectionFactory factory)
{
    m_factories.insert(section, std::move(factory));
    if (section == m_section)
        showSection();
}

void SettingsPage::showSection()
{
    // Read once, before the old page is removed, so the leaving and entering sides agree.
    const bool onScreen = isVisible();
    if (m_view) {
        // Its picture leaves moving 8 px down while the next page comes.
        if (onScreen)
            leaveWithSpring(m_view, MotionStart{0, 8}, Spring::gentle, m_column);
        m_columnLayout->removeWidget(m_view);
        // Deleted at once: a page left must stop its work (refreshes, completions) before the next one starts.
        delete m_view.data();
    }
    m_title->setText(title(m_section));
    // operator[] on the non-const hash inserts an empty factory for a section missing from it,
    // which then leads to the placeholder.
    const SectionFactory &factory = m_factories[m_section];
    QWidget *view = factory ? factory(m_services) : nullptr;
    if (!view)
        view = settingsPlaceholder(m_section);
    // For example "settingsSection.account"; tests can find the page by this name.
    view->setObjectName(u"settingsSection."_s + rawValue(m_section));
    m_view = view;
    // Index 1 puts the page under the title and above the trailing stretch.
    m_columnLayout->insertWidget(1, view);
    // Each new page starts scrolled to the top.
    m_scroll->verticalScrollBar()->setValue(0);
    if (onScreen) {
        // The page that comes fades in rising from 8 px below its place.
        view->show();
        enterWithSpring(view, MotionStart{0, 8}, Spring::gentle);
    }
}

void SettingsPage::restyle()
{
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
    m_title->setPalette(palette);
    // Both the viewport and the canvas fill with the surface colour; autoFillBackground makes them
    // paint their Window colour.
    QPalette surface = m_scroll->viewport()->palette();
    surface.setColor(QPalette::Window, themeColor(ColorToken::surface));
    m_scroll->viewport()->setPalette(surface);
    m_scroll->viewport()->setAutoFillBackground(true);
    m_scroll->widget()->setPalette(surface);
    m_scroll->widget()->setAutoFillBackground(true);
    // Repaints the sidebar band and rule that paintEvent draws with theme colours.
    update();
}

void SettingsPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The sidebar on the canvas at 60 % over the surface, then the 1 px rule.
    painter.fillRect(rect(), themeColor(ColorToken::surface));
    // The band covers the sidebar's 230 px; the sidebar widget draws only its highlight over it.
    painter.fillRect(QRect(0, 0, sidebarWidth, height()), withOpacity(themeColor(ColorToken::canvas), 0.6));
    painter.fillRect(QRect(sidebarWidth, 0, 1, height()), themeColor(ColorToken::line));
}

} // namespace vesko
