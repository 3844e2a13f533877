#pragma once
// The inline notice under what it concerns: a tinted symbol and a wrapping plain text on a rounded rectangle of the
// tint at 10 % with a 1-pixel outline of the tint at 25 %. Red for failures, orange for notices, a theme colour for
// information. No state, no action; texts are never read as rich text.
#include "ui/theme/Theme.h"

#include <QColor>
#include <QWidget>

#include <variant>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class StatusBanner : public QWidget {
    Q_OBJECT
public:
    enum class Tint { red, orange };
    // A tint that follows the light or dark theme: one of the two status tints or a theme colour.
    using TintSource = std::variant<Tint, ColorToken>;

    StatusBanner(const QString &text, const QString &symbol, TintSource tint, QWidget *parent = nullptr);

    QString text() const;
    QString symbol() const { return m_symbol; }
    QColor tint() const;
    void setText(const QString &text);
    void setSymbol(const QString &symbol);
    void setTint(TintSource tint);
    // Sets all three at once, the usual way to reuse one banner for several messages.
    void show(const QString &text, const QString &symbol, TintSource tint);
    using QWidget::show;

    static QColor statusColor(Tint tint, ColorScheme scheme);
    // Stacked with cards, the banner keeps the room a card keeps for its shadow on each side, so that its edges line
    // up with the cards' drawn edges.
    void alignWithCards();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshIcon();

    QLabel *m_icon = nullptr;
    QLabel *m_label = nullptr;
    QString m_symbol;
    TintSource m_tint;
};

} // namespace vesko
