/*
 * Shows two capsule pills measuring the contrast of the text colour and of the accent against the
 * background. The constructor builds the pills, and setColors stores the three colours; both end
 * in restyle, which recomputes the ratio, verdict, symbol and label colour of each pill. Theme
 * changes rerun restyle too, so the pills follow the current scheme.
 */
#include "ui/designsystem/ContrastRow.h"

#include "ui/designsystem/BrandKitRules.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A capsule on the canvas colour behind a symbol and a text.
class ContrastPill : public QWidget {
public:
    // Fills the caller's pointers with the new icon and label so the owner can restyle them later.
    // Both widgets become children of this pill through its layout.
    ContrastPill(QLabel *&icon, QLabel *&label)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(9, 5, 9, 5);
        layout->setSpacing(5);
        icon = new QLabel;
        icon->setFixedSize(11, 11);
        label = new QLabel;
        label->setFont(Theme::systemFont(11, QFont::Medium));
        layout->addWidget(icon);
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorToken::canvas));
        // A corner radius of half the height turns the rectangle into a capsule at any width.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

QColor contrastRowColor(BrandKitRules::ContrastVerdict verdict)
{
    switch (verdict) {
    case BrandKitRules::ContrastVerdict::pass:
        return themeColor(ColorToken::success);
    case BrandKitRules::ContrastVerdict::warning:
        return StatusBanner::statusColor(StatusBanner::Tint::orange, Theme::instance().scheme());
    case BrandKitRules::ContrastVerdict::fail:
        return StatusBanner::statusColor(StatusBanner::Tint::red, Theme::instance().scheme());
    }
    // Reached only for a verdict outside the three cases, and gives an invalid colour.
    return {};
}

} // namespace

ContrastRow::ContrastRow(const QString &background, const std::optional<QString> &text, const QString &accent,
                         QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The pills set m_textIcon, m_textLabel, m_accentIcon and m_accentLabel, which must exist
    // before setColors runs restyle below.
    layout->addWidget(new ContrastPill(m_textIcon, m_textLabel));
    layout->addWidget(new ContrastPill(m_accentIcon, m_accentLabel));
    layout->addStretch(1);
    connect(&Theme::instance(), &Theme::changed, this, &ContrastRow::restyle);
    setColors(background, text, accent);
}

void ContrastRow::setColors(const QString &background, const std::optional<QString> &text, const QString &accent)
{
    m_background = background;
    m_text = text;
    m_accent = accent;
    restyle();
}

QString ContrastRow::textPill() const
{
    return m_textLabel->text();
}

QString ContrastRow::accentPill() const
{
    return m_accentLabel->text();
}

void ContrastRow::restyle()
{
    using namespace BrandKitRules;
    // Shared by both pills: one verdict picks the symbol, its tint and the label's text colour.
    // The symbol is also kept in the given member, where textSymbol() and accentSymbol() read it.
    const auto fill = [this](QLabel *icon, QLabel *label, const QString &name, const QString &color, QString &symbol) {
        const double ratio = contrastRatio(color, m_background);
        const ContrastVerdict verdict = contrastVerdict(ratio);
        symbol = contrastSymbol(verdict);
        icon->setPixmap(Symbols::pixmap(symbol, 11, contrastRowColor(verdict), devicePixelRatioF()));
        label->setText(contrastText(name, ratio));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, contrastRowColor(verdict));
        label->setPalette(palette);
    };
    // With no text colour set, derivedTextColor supplies the colour that is measured.
    fill(m_textIcon, m_textLabel, u"Texte sur fond"_s, derivedTextColor(m_text, m_background), m_textSymbol);
    fill(m_accentIcon, m_accentLabel, u"Accent sur fond"_s, m_accent, m_accentSymbol);
}

} // namespace vesko
