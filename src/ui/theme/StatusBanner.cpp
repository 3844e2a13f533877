#include "ui/theme/StatusBanner.h"

#include "ui/theme/CardFrame.h"
#include "ui/theme/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace vesko {

namespace {

constexpr int kBannerPadding = 12;
constexpr int kBannerSymbolSize = 14;
constexpr qreal kBannerRadius = 10;

// The banner's text may name thousands of posts: laying it out takes tens of milliseconds per thousand names, and
// each layout pass asks the height of the same width several times (QLabel lays the text out twice per question).
// Each width's height is kept until the text or the font changes.
class BannerLabel : public QLabel {
public:
    using QLabel::QLabel;

    void setBannerText(const QString &text)
    {
        m_heights.clear();
        setText(text);
    }
    int heightForWidth(int width) const override
    {
        if (const auto known = m_heights.constFind(width); known != m_heights.cend())
            return *known;
        const int height = QLabel::heightForWidth(width);
        // A few widths at a time: the banner's own and those of a resize under way.
        if (m_heights.size() >= 8)
            m_heights.clear();
        m_heights.insert(width, height);
        return height;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_heights.clear();
        QLabel::changeEvent(event);
    }

private:
    mutable QHash<int, int> m_heights;
};

} // namespace

StatusBanner::StatusBanner(const QString &text, const QString &symbol, TintSource tint, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_tint(tint)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kBannerPadding, kBannerPadding, kBannerPadding, kBannerPadding);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(kBannerSymbolSize, kBannerSymbolSize + 2);
    m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_label = new BannerLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(Theme::systemFont(12));
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_label, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setText(text);
    refreshIcon();
    connect(&Theme::instance(), &Theme::changed, this, [this]() {
        refreshIcon();
        update();
    });
}

QString StatusBanner::text() const
{
    return m_label->text();
}

QColor StatusBanner::statusColor(Tint tint, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    switch (tint) {
    case Tint::red:
        return dark ? QColor(0xFF, 0x6B, 0x62) : QColor(0xC6, 0x28, 0x28);
    case Tint::orange:
        return dark ? QColor(0xFF, 0xA2, 0x4D) : QColor(0xB8, 0x5A, 0x00);
    }
    return {};
}

QColor StatusBanner::tint() const
{
    if (const Tint *status = std::get_if<Tint>(&m_tint))
        return statusColor(*status, Theme::instance().scheme());
    return themeColor(std::get<ColorToken>(m_tint));
}

void StatusBanner::setText(const QString &text)
{
    // The same words again would lay a long text out anew for nothing. The label's colour is set with the icon's,
    // at each theme change.
    if (text == m_label->text())
        return;
    static_cast<BannerLabel *>(m_label)->setBannerText(text);
    setAccessibleName(text);
}

void StatusBanner::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    refreshIcon();
}

void StatusBanner::setTint(TintSource tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    refreshIcon();
    update();
}

void StatusBanner::show(const QString &text, const QString &symbol, TintSource tint)
{
    // Each part is redrawn only when it changed: a banner that follows a burst of answers is updated in place.
    setText(text);
    if (symbol != m_symbol || tint != m_tint) {
        m_symbol = symbol;
        m_tint = tint;
        refreshIcon();
        update();
    }
    setVisible(true);
}

void StatusBanner::refreshIcon()
{
    m_icon->setPixmap(Symbols::pixmap(m_symbol, kBannerSymbolSize, tint(), devicePixelRatioF()));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
    m_label->setPalette(palette);
}

void StatusBanner::alignWithCards()
{
    setContentsMargins(CardFrame::shadowMargin, 0, CardFrame::shadowMargin, 0);
}

void StatusBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = tint();
    const QRectF box = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(color, 0.25), 1));
    painter.setBrush(withOpacity(color, 0.10));
    painter.drawRoundedRect(box, kBannerRadius, kBannerRadius);
}

} // namespace vesko
