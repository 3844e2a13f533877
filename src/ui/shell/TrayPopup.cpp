/*
 * Builds the tray window: a header with the mark, the name, a state dot and AUTO or PAUSE, a
 * counted section, rows for up to five earliest scheduled posts, and open and quit buttons.
 * refresh rebuilds the state, count and rows; it runs at construction, on every show and whenever
 * UpcomingPosts emits changed. restyle re-tints only the fixed labels when the theme changes,
 * since row labels get their colours when they are rebuilt. paintEvent draws the background,
 * border and divider itself.
 */
#include "ui/shell/TrayPopup.h"

#include "model/Post.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/shell/UpcomingPosts.h"
#include "ui/theme/AppMark.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A 7x7 filled circle in `color`; refresh sets the colour and then calls update to repaint it.
class Dot : public QWidget {
public:
    QColor color;
    Dot() { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(rect());
    }
};

// Sets only WindowText, the role a QLabel uses for its text.
void tint(QLabel *label, ColorToken token)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, themeColor(token));
    label->setPalette(p);
}

} // namespace

TrayPopup::TrayPopup(ModelContext &store, Settings &settings, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_settings(settings)
    , m_upcoming(new UpcomingPosts(store, this))
{
    // The fixed width bounds the title elision in refresh: 300 minus 28 of margins leaves 272,
    // minus a 22-pixel badge and 8 of spacing leaves 242, so 230 fits.
    setFixedWidth(300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new AppMark(22));
    m_title = new QLabel(u"VeskoDesk"_s);
    m_title->setFont(Theme::systemFont(14, QFont::Bold));
    header->addWidget(m_title);
    header->addStretch();
    m_dot = new Dot;
    header->addWidget(m_dot);
    m_state = new QLabel;
    m_state->setFont(Theme::font(FontToken::appKicker));
    header->addWidget(m_state);
    layout->addLayout(header);

    // The trailing "0" is only an initial value; refresh replaces it with the real count.
    m_section = new SectionLabel(u"À venir"_s, u"0"_s);
    layout->addWidget(m_section);
    m_empty = new QLabel(u"Aucune publication planifiée."_s);
    m_empty->setFont(Theme::systemFont(12));
    layout->addWidget(m_empty);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    layout->addLayout(m_rows);

    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    // The name lets paintEvent find the divider and fill its geometry with the line colour, since
    // the widget paints nothing itself.
    divider->setObjectName(u"divider"_s);
    layout->addWidget(divider);

    auto *footer = new QHBoxLayout;
    auto *open = new ThemedButton(u"Ouvrir VeskoDesk"_s, ButtonKind::secondary, true);
    connect(open, &QPushButton::clicked, this, &TrayPopup::openRequested);
    auto *quit = new ThemedButton(u"Quitter"_s, ButtonKind::ghost);
    connect(quit, &QPushButton::clicked, this, &TrayPopup::quitRequested);
    footer->addWidget(open);
    footer->addStretch();
    footer->addWidget(quit);
    layout->addLayout(footer);

    connect(m_upcoming, &UpcomingPosts::changed, this, &TrayPopup::refresh);
    connect(&Theme::instance(), &Theme::changed, this, &TrayPopup::restyle);
    restyle();
    refresh();
}

QString TrayPopup::dateText(const QDateTime &at)
{
    const QLocale locale;
    const QDateTime local = at.toLocalTime();
    // Converts to local time first, then joins the abbreviated weekday, day and month in the
    // default locale with the locale's short time format; the trailing space in the pattern
    // separates the two.
    return locale.toString(local, u"ddd d MMM "_s) + locale.toString(local.time(), QLocale::ShortFormat);
}

bool TrayPopup::isAutoPublishing() const
{
    // Absent means on; a stored Boolean is used as is; any other value is read as text, and only
    // the exact text "false" means off.
    const QVariant value = m_settings.value(autoPublishingKey);
    // Absent, or not a Boolean: on.
    if (!value.isValid())
        return true;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString();
    return text != u"false"_s;
}

QString TrayPopup::stateText() const
{
    return m_state->text();
}
QString TrayPopup::countText() const
{
    return m_section->trailing().value_or(QString());
}
QStringList TrayPopup::rowTitles() const
{
    return m_rowTitles;
}

void TrayPopup::refresh()
{
    const bool on = isAutoPublishing();
    m_state->setText(on ? u"AUTO"_s : u"PAUSE"_s);
    // The paused colour is a fixed value rather than a theme token, so it stays the same across
    // themes.
    static_cast<Dot *>(m_dot)->color = on ? themeColor(ColorToken::success) : QColor(0xFF, 0x95, 0x00);
    m_dot->update();
    m_section->setTrailing(QString::number(m_upcoming->count()));
    m_empty->setVisible(m_upcoming->count() == 0);

    // Old rows are deleted before rebuilding, which also takes them out of m_rows; the titles list
    // is rebuilt alongside so both describe the same rows.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    m_rowTitles.clear();
    for (Post *post : m_upcoming->first(5)) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // A post without a project gets no badge, so its texts start at the left edge.
        if (const Project *project = post->project())
            line->addWidget(new ProjectBadge(m_store, *project, 22, 6));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        // An empty title is shown as "Sans titre", and that same text goes into m_rowTitles.
        const QString title = post->title().isEmpty() ? u"Sans titre"_s : post->title();
        auto *titleLabel = new QLabel;
        titleLabel->setFont(Theme::systemFont(12, QFont::Medium));
        titleLabel->setText(titleLabel->fontMetrics().elidedText(title, Qt::ElideRight, 230));
        tint(titleLabel, ColorToken::ink);
        texts->addWidget(titleLabel);
        // The full title is stored, not the elided text shown in the label.
        m_rowTitles.append(title);
        if (const std::optional<QDateTime> at = post->scheduledAt()) {
            auto *date = new QLabel(dateText(*at));
            date->setFont(Theme::systemFont(10));
            tint(date, ColorToken::inkMuted);
            texts->addWidget(date);
        }
        line->addLayout(texts, 1);
        m_rows->addWidget(row);
        m_rowWidgets.append(row);
    }
    // The height follows the row count; TrayController reads the size right after refresh to place
    // the window.
    adjustSize();
}

void TrayPopup::restyle()
{
    tint(m_title, ColorToken::ink);
    tint(m_state, ColorToken::inkMuted);
    tint(m_empty, ColorToken::inkMuted);
    update();
}

void TrayPopup::showEvent(QShowEvent *event)
{
    // The automatic-publishing flag is not observed: it is read again each time the window shows.
    refresh();
    // The refresh comes before the base showEvent so the window first appears with current rows
    // and size.
    QWidget::showEvent(event);
}

void TrayPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), themeColor(ColorToken::surface));
    painter.setPen(themeColor(ColorToken::line));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // The divider is looked up by name on each paint; if it is absent, only the background and
    // border are drawn.
    if (const QWidget *divider = findChild<QWidget *>(u"divider"_s))
        painter.fillRect(divider->geometry(), themeColor(ColorToken::line));
}

} // namespace vesko
