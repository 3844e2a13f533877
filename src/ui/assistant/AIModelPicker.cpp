/*
 * Draws a rounded capsule with the active provider's symbol, short name and an up-down chevron,
 * and on click pops up a menu built fresh from the current choices. setChoices stores the list and
 * the active kind, then relayouts and repaints. Menu actions only forward the picked kind or the
 * manage request to the constructor's callbacks, so the capsule changes only when the owner calls
 * setChoices again. A SpringValue moved by enter and leave events blends the border and fill
 * toward brand colours.
 */
#include "ui/assistant/AIModelPicker.h"

#include "ui/assistant/SpringValue.h"
#include "ui/common/AIProviderLabels.h"
#include "ui/theme/ColorBlend.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QMenu>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace vesko {

AIModelPicker::AIModelPicker(std::function<void(AIProviderKind)> onSelect, std::function<void()> onManage,
                             QWidget *parent)
    : QAbstractButton(parent)
    , m_onSelect(std::move(onSelect))
    , m_onManage(std::move(onManage))
    , m_hover(new SpringValue(0, this))
{
    setToolTip(u"IA utilisée par l'assistant"_s);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Rebuilding on each click keeps the menu in step with the latest setChoices; WA_DeleteOnClose
    // frees it once dismissed, and it opens 4 px below the capsule's bottom-left corner.
    connect(this, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(0, height() + 4)));
    });
}

QString AIModelPicker::menuName(AIProviderKind kind)
{
    return aiProviderTitle(kind);
}

QString AIModelPicker::shortName(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::claude:
        return u"Claude"_s;
    case AIProviderKind::openai:
        return u"OpenAI"_s;
    case AIProviderKind::gemini:
        return u"Gemini"_s;
    case AIProviderKind::localModel:
        return u"Local"_s;
    }
    // Reached only for a kind outside the four cases; the empty name then measures as zero width
    // in sizeHint.
    return {};
}

QString AIModelPicker::symbol(AIProviderKind kind)
{
    return aiProviderSymbol(kind);
}

void AIModelPicker::setChoices(const QList<AIProviderKind> &available, AIProviderKind active)
{
    m_available = available;
    m_active = active;
    setAccessibleName(shortName(active));
    updateGeometry();
    update();
}

QMenu *AIModelPicker::buildMenu()
{
    auto *menu = new QMenu(this);
    for (const AIProviderKind kind : std::as_const(m_available)) {
        QAction *action = menu->addAction(menuName(kind));
        if (kind == m_active)
            action->setIcon(Symbols::icon(u"checkmark", themeColor(ColorToken::ink)));
        // Each action captures its kind by value; with no onSelect callback the choice does
        // nothing.
        connect(action, &QAction::triggered, this, [this, kind] {
            if (m_onSelect)
                m_onSelect(kind);
        });
    }
    menu->addSeparator();
    connect(menu->addAction(u"Gérer les IA…"_s), &QAction::triggered, this, [this] {
        if (m_onManage)
            m_onManage();
    });
    return menu;
}

QSize AIModelPicker::sizeHint() const
{
    const QFontMetrics metrics(Theme::systemFont(12, QFont::DemiBold));
    // The widths follow paintEvent's layout: 11 padding, 12 symbol, 7 gap, name, 7 gap, 8 chevron,
    // 11 padding, with 6 px above and below the text; a 40 px name gives 96 px.
    return QSize(11 + 12 + 7 + metrics.horizontalAdvance(shortName(m_active)) + 7 + 8 + 11, metrics.height() + 12);
}

void AIModelPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled capsule ignores hover and keeps its resting colours.
    const qreal hover = isEnabled() ? m_hover->value() : 0;
    // The half-pixel inset puts the 1 px border on pixel centres inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(
        QPen(blendColors(themeColor(ColorToken::line), withOpacity(themeColor(ColorToken::brand), 0.4), hover), 1));
    painter.setBrush(blendColors(themeColor(ColorToken::surfaceRaised), themeColor(ColorToken::brandSoft), hover));
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    // Set after the background is drawn, so only the symbol, name and chevron are dimmed.
    if (!isEnabled())
        painter.setOpacity(0.5);
    qreal x = 11;
    const qreal ratio = devicePixelRatioF();
    painter.drawPixmap(QPointF(x, (height() - 12) / 2.0),
                       Symbols::pixmap(symbol(m_active), 12, themeColor(ColorToken::brand), ratio));
    x += 12 + 7;
    painter.setFont(Theme::systemFont(12, QFont::DemiBold));
    painter.setPen(themeColor(ColorToken::ink));
    const QString name = shortName(m_active);
    const qreal nameWidth = QFontMetricsF(painter.font()).horizontalAdvance(name);
    // One extra pixel of width keeps fractional advances from clipping the last glyph.
    painter.drawText(QRectF(x, 0, nameWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    x += nameWidth + 7;
    painter.drawPixmap(QPointF(x, (height() - 8) / 2.0),
                       Symbols::pixmap(u"chevron.up.chevron.down", 8, themeColor(ColorToken::inkMuted), ratio));
}

void AIModelPicker::enterEvent(QEnterEvent *event)
{
    // paintEvent reads the spring's current value, so the colours ease toward 1 on entry and back
    // to 0 on leave.
    m_hover->moveTo(1);
    QAbstractButton::enterEvent(event);
}

void AIModelPicker::leaveEvent(QEvent *event)
{
    m_hover->moveTo(0);
    QAbstractButton::leaveEvent(event);
}

} // namespace vesko
