/*
 * Builds a font picker for one typographic role: a caption in the kicker font over a
 * custom-painted button whose inner row holds the family name and a warning icon. The stored
 * family is the only state the display is drawn from. setFamily() and a menu choice both change it
 * and then call refresh(), which recomputes the name, the warning and the colours. Each click
 * builds a fresh menu below the button that deletes itself on close. Theme changes also call
 * refresh() so colours follow the scheme, and only a menu choice emits familyEdited().
 */
#include "ui/designsystem/FontField.h"

#include "ui/designsystem/BrandKitRules.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

// Shown as the warning icon's tooltip whenever showsWarning() is true.
const QString FontField::notInstalledTip =
    u"Police non installée sur cet ordinateur : SF Pro sera utilisée dans les visuels."_s;

namespace {

// The menu button: a rounded, outlined box around its row.
class FontFieldButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The chevron is drawn inside the 28-pixel right margin that the button's row layout leaves
    // free, so it never overlaps the name.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(themeColor(ColorToken::surfaceRaised));
        painter.setPen(QPen(themeColor(ColorToken::line), 1));
        // Insetting by half a pixel puts the 1-pixel pen on pixel centres, so the outline stays
        // crisp and is not clipped at the widget's edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Vertically centred: with the 30-pixel minimum height, the top is (30 - 12) / 2 = 9.
        painter.drawPixmap(
            width() - 22, (height() - 12) / 2,
            Symbols::pixmap(u"chevron.up.chevron.down", 12, themeColor(ColorToken::inkMuted), devicePixelRatioF()));
    }
};

} // namespace

FontField::FontField(const QString &role, const QString &family, bool optional, QWidget *parent)
    : QWidget(parent)
    , m_family(family)
    , m_optional(optional)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Only the caption is uppercased; the accessible name below keeps the role as given.
    m_caption = new QLabel(role.toUpper());
    m_caption->setFont(Theme::font(FontToken::appKicker));
    layout->addWidget(m_caption);
    m_button = new FontFieldButton;
    m_button->setAccessibleName(role);
    m_button->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(m_button);
    row->setContentsMargins(10, 6, 28, 6);
    row->setSpacing(4);
    m_name = new QLabel;
    m_name->setFont(Theme::systemFont(12, QFont::Medium));
    m_name->setTextFormat(Qt::PlainText);
    // An ignored horizontal policy lets a long family name be clipped instead of widening the
    // button.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_name, 1);
    m_warning = new QLabel;
    m_warning->setFixedSize(12, 12);
    m_warning->setToolTip(notInstalledTip);
    row->addWidget(m_warning);
    m_button->setMinimumHeight(30);
    layout->addWidget(m_button);
    // The menu is rebuilt on every click so it lists the fonts installed now, and it opens at the
    // button's bottom-left corner.
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
    });
    connect(&Theme::instance(), &Theme::changed, this, &FontField::refresh);
    // Fills in the name and warning before the widget is first shown.
    refresh();
}

void FontField::setFamily(const QString &family)
{
    // An unchanged family skips the refresh; this path never emits familyEdited().
    if (family == m_family)
        return;
    m_family = family;
    refresh();
}

QString FontField::shownText() const
{
    return m_family.isEmpty() ? u"Aucune"_s : m_family;
}

bool FontField::showsWarning() const
{
    // An empty family never warns, since there is no font to be missing.
    return !m_family.isEmpty() && !BrandKitRules::isFontInstalled(m_family);
}

// The menu is parented to this widget, so a caller that does not set delete-on-close still has it
// freed with the field.
QMenu *FontField::buildMenu()
{
    auto *menu = new QMenu(this);
    const auto add = [this, menu](const QString &title, const QString &value) {
        QAction *action = menu->addAction(title);
        // Each action holds its own copy of the value; choosing emits even when the value equals
        // the current family.
        connect(action, &QAction::triggered, this, [this, value] {
            m_family = value;
            refresh();
            Q_EMIT familyEdited(value);
        });
    };
    // The empty value stands for no font and is offered only to optional fields.
    if (m_optional)
        add(u"Aucune"_s, QString());
    add(u"SF Pro Display"_s, u"SF Pro Display"_s);
    add(u"SF Pro Text"_s, u"SF Pro Text"_s);
    menu->addSeparator();
    for (const QString &family : BrandKitRules::installedFontFamilies())
        add(family, family);
    return menu;
}

void FontField::refresh()
{
    m_name->setText(shownText());
    m_name->setToolTip(shownText());
    // The warning pixmap is rebuilt only while visible, and on each refresh, because its orange
    // depends on the current scheme.
    const bool warn = showsWarning();
    m_warning->setVisible(warn);
    if (warn) {
        m_warning->setPixmap(Symbols::pixmap(
            u"exclamationmark.triangle.fill", 12,
            StatusBanner::statusColor(StatusBanner::Tint::orange, Theme::instance().scheme()), devicePixelRatioF()));
    }
    // Palettes are reapplied on every refresh so a theme change recolours the caption and the
    // name.
    QPalette muted = m_caption->palette();
    muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    m_caption->setPalette(muted);
    QPalette ink = m_name->palette();
    ink.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
    m_name->setPalette(ink);
}

} // namespace vesko
