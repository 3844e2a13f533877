#pragma once
// A message strip: a symbol in the tint beside a text in ink that wraps over as many lines as it needs, top-aligned,
// on a rounded rectangle filled with the tint at 10 % and outlined with it at 25 %. No state and no action.
#include <QColor>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class StatusBanner : public QWidget {
    Q_OBJECT
public:
    StatusBanner(const QString &text, const QString &symbol, const QColor &tint, QWidget *parent = nullptr);

    QString text() const;
    const QString &symbol() const { return m_symbol; }
    const QColor &tint() const { return m_tint; }
    void setText(const QString &text);
    void setSymbol(const QString &symbol);
    void setTint(const QColor &tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    QLabel *m_icon;
    QLabel *m_text;
    QString m_symbol;
    QColor m_tint;
};

} // namespace vesko
