/*
 * Keeps the issues handed to setIssues and turns them into one row per issue, rebuilding every row
 * whenever the list or the theme changes. Each row's symbol and tint depend on whether its issue
 * blocks under the current settings. rebuild also records whether any issue blocks, and paintEvent
 * reads that flag to tint the background block orange or muted to match the rows. The widget
 * starts hidden and shows only while the list is non-empty.
 */
#include "ui/composer/PreflightBanners.h"

#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace vesko {

namespace {
const QColor kOrange(0xF0, 0x8A, 0x00);
} // namespace

PreflightBanners::PreflightBanners(const Settings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(10, 10, 10, 10);
    m_rows->setSpacing(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    hide();
    // Colours and symbol pixmaps are fixed into each row when it is built, so a theme change has
    // to rebuild the rows.
    connect(&Theme::instance(), &Theme::changed, this, &PreflightBanners::rebuild);
}

void PreflightBanners::setIssues(const QList<PublishIssue> &issues)
{
    m_issues = issues;
    rebuild();
}

QStringList PreflightBanners::messages() const
{
    QStringList out;
    for (const PublishIssue &issue : m_issues)
        out.append(issue.message(m_settings));
    return out;
}

void PreflightBanners::rebuild()
{
    // Clears the old rows first: takeAt(0) returns null once the layout is empty, which ends the
    // loop, and both the row widget and its layout item are deleted.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Reset before the loop so that a list with no blocking issue left drops the orange
    // background.
    m_anyBlocking = false;
    for (const PublishIssue &issue : std::as_const(m_issues)) {
        const bool blocking = issue.isBlocking(m_settings);
        m_anyBlocking = m_anyBlocking || blocking;
        const QColor tint = blocking ? kOrange : themeColor(ColorToken::inkMuted);
        auto *row = new QWidget(this);
        row->setObjectName(issue.id());
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto *symbol = new QLabel(row);
        symbol->setPixmap(Symbols::pixmap(blocking ? u"exclamationmark.triangle.fill" : u"info.circle", 13, tint,
                                          devicePixelRatioF()));
        symbol->setAlignment(Qt::AlignTop);
        auto *text = new QLabel(issue.message(m_settings), row);
        text->setWordWrap(true);
        text->setFont(Theme::systemFont(12));
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, tint);
        text->setPalette(palette);
        layout->addWidget(symbol, 0, Qt::AlignTop);
        layout->addWidget(text, 1);
        m_rows->addWidget(row);
    }
    // An empty list hides the whole block, so it takes no space under the content.
    setVisible(!m_issues.isEmpty());
    // Repaints so the background follows m_anyBlocking even when the visibility stays the same.
    update();
}

void PreflightBanners::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The background uses the same colour as the rows, at 8% opacity.
    p.setBrush(withOpacity(m_anyBlocking ? kOrange : themeColor(ColorToken::inkMuted), 0.08));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

} // namespace vesko
