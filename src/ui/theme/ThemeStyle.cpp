#include "ui/theme/ThemeStyle.h"

#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

ThemeStyle::ThemeStyle()
    : QProxyStyle(QStyleFactory::create(u"Fusion"_s))
{
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return scrollBarExtent;
    case PM_ScrollBarSliderMin:
        return 32;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect ThemeStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                                 const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    // No arrow buttons: the groove is the whole bar.
    const QRect all = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = std::max(0, horizontal ? all.width() : all.height());
    const int span = bar->maximum - bar->minimum;
    // A bar shorter than the thumb's minimum (while a layout settles) gets a thumb as long as itself.
    const int minimum = std::min(pixelMetric(PM_ScrollBarSliderMin, option, widget), length);
    const int thumb = span <= 0 ? length
                                : qBound(std::min(minimum, length),
                                         int(qint64(length) * bar->pageStep / (span + bar->pageStep)), length);
    const int start = span <= 0 ? 0
                                : sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                          length - thumb, bar->upsideDown);
    const auto along = [&](int from, int size) {
        return horizontal ? QRect(all.left() + from, all.top(), size, all.height())
                          : QRect(all.left(), all.top() + from, all.width(), size);
    };
    switch (subControl) {
    case SC_ScrollBarAddLine:
    case SC_ScrollBarSubLine:
        return {};
    case SC_ScrollBarGroove:
        return all;
    case SC_ScrollBarSlider:
        return along(start, thumb);
    case SC_ScrollBarSubPage:
        return along(0, start);
    case SC_ScrollBarAddPage:
        return along(start + thumb, length - start - thumb);
    default:
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                    const QWidget *widget) const
{
    // A menu button without a frame sits in a field's box: it draws its arrow only, never a panel of its own
    // (Fusion would fill one even with transparent colours). So does a frameless editable one, as a date with its
    // calendar is drawn: its text is a field of its own.
    const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    if (control == CC_ComboBox && combo && !combo->frame) {
        QStyleOption arrow(*combo);
        arrow.rect = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
        arrow.palette.setColor(QPalette::ButtonText, combo->palette.color(QPalette::ButtonText));
        proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
        return;
    }
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (bar->maximum <= bar->minimum)
        return; // nothing to scroll: no thumb at all
    const bool hot = (bar->state & State_MouseOver) || (bar->activeSubControls & SC_ScrollBarSlider);
    const bool pressed = (bar->state & State_Sunken) && (bar->activeSubControls & SC_ScrollBarSlider);
    const qreal thickness = hot ? 8.0 : 6.0;
    QRectF thumb = subControlRect(CC_ScrollBar, option, SC_ScrollBarSlider, widget);
    if (bar->orientation == Qt::Horizontal)
        thumb = QRectF(thumb.left() + 2, thumb.bottom() + 1 - 2 - thickness, thumb.width() - 4, thickness);
    else
        thumb = QRectF(thumb.right() + 1 - 2 - thickness, thumb.top() + 2, thickness, thumb.height() - 4);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(themeColor(ColorToken::inkMuted), pressed ? 0.7 : hot ? 0.55 : 0.35));
    painter->drawRoundedRect(thumb, thickness / 2, thickness / 2);
    painter->restore();
}

int ThemeStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_ScrollBar_Transient:
        return 0; // always laid out, so content never moves under a bar that appears
    case SH_ScrollView_FrameOnlyAroundContents:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QIcon ThemeStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    // Every menu bar builds its overflow button at once, and the base style's arrows for it are image files whose
    // first read loads every image-format plugin installed: the main window would wait for that at start-up.
    const bool rightToLeft = (option   ? option->direction
                              : widget ? widget->layoutDirection()
                                       : QGuiApplication::layoutDirection())
                             == Qt::RightToLeft;
    switch (icon) {
    case SP_ToolBarHorizontalExtensionButton:
        return Symbols::icon(rightToLeft ? u"chevron.left" : u"chevron.right", themeColor(ColorToken::ink));
    case SP_ToolBarVerticalExtensionButton:
        return Symbols::icon(u"chevron.down", themeColor(ColorToken::ink));
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}

void ThemeStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // The thumb follows the pointer, so the bar needs hover events.
    if (qobject_cast<QScrollBar *>(widget)) {
        widget->setAttribute(Qt::WA_Hover);
        widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
}

} // namespace vesko
