#pragma once
// The application's widget style: Fusion with the theme's own scroll bars. A scroll bar is a thin rounded thumb on
// no track and without arrow buttons, drawn from the theme's tokens, so that it sits quietly inside rounded cards
// instead of Fusion's grey bar; it widens a little under the pointer.
#include <QProxyStyle>

namespace vesko {

class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int scrollBarExtent = 10; // the thumb is drawn 6 px wide inside it, 8 px under the pointer

    ThemeStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                         const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    // The overflow arrows of menu and tool bars are the theme's chevrons.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
};

} // namespace vesko
