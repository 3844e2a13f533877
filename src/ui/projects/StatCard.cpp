/*
 * Builds a counter card from an icon square, a large number and a muted caption. setValue records
 * the target, and springOrSet drives the shownValue property toward it, animated only while the
 * card is visible. shownValue's setter rounds each step into the label. hideEvent settles running
 * springs before the base class handles the hide.
 */
#include "ui/projects/StatCard.h"

#include "ui/theme/Spring.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

StatCard::StatCard(const QString &title, const QString &symbol, QWidget *parent)
    : CardFrame(18, true, parent)
{
    contentLayout()->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setFixedSize(30, 30);
    icon->setAlignment(Qt::AlignCenter);
    icon->setAutoFillBackground(false);
    // The pixmap is sized in device pixels and tagged with the ratio, so the 30-point square stays
    // sharp on dense screens.
    QPixmap square(30 * devicePixelRatioF(), 30 * devicePixelRatioF());
    square.setDevicePixelRatio(devicePixelRatioF());
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorToken::brandSoft));
        painter.drawRoundedRect(QRectF(0, 0, 30, 30), 8, 8);
        // The 15-point symbol drawn at 7.5 is centred in the square: (30 − 15) / 2 = 7.5.
        painter.drawPixmap(QPointF(7.5, 7.5),
                           Symbols::pixmap(symbol, 15, themeColor(ColorToken::brand), devicePixelRatioF()));
    }
    icon->setPixmap(square);
    contentLayout()->addWidget(icon);
    m_label = new QLabel(u"0"_s, this);
    m_label->setFont(Theme::systemFont(30, QFont::Bold));
    contentLayout()->addWidget(m_label);
    auto *caption = new QLabel(title, this);
    caption->setFont(Theme::systemFont(12));
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    caption->setPalette(palette);
    contentLayout()->addWidget(caption);
    setAccessibleName(title);
}

void StatCard::setValue(int value)
{
    // Setting an unchanged value returns early, so a running count is not restarted toward the
    // same target.
    if (value == m_value)
        return;
    m_value = value;
    springOrSet(this, "shownValue", qreal(value), Spring::app, isVisible());
}

void StatCard::setShownValue(qreal value)
{
    m_shown = value;
    // std::lround rounds halves away from zero: a shown value of 2.5 displays "3" and 2.4 displays
    // "2".
    m_label->setText(QString::number(std::lround(value)));
}

QString StatCard::valueText() const
{
    return m_label->text();
}

void StatCard::hideEvent(QHideEvent *event)
{
    // Settles any running spring before the card disappears.
    finishSprings(this);
    CardFrame::hideEvent(event);
}

} // namespace vesko
