#pragma once
// A small tinted capsule with an upper-case kicker text: status and category marks.
#include <QColor>
#include <QWidget>

namespace vesko {

class Pill : public QWidget {
    Q_OBJECT
public:
    Pill(const QString &text, const QColor &tint, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QColor tint() const { return m_tint; }
    void setText(const QString &text);
    void setTint(const QColor &tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws a pill into `rect` (e.g. inside a delegate or a custom-painted cell).
    static void paint(QPainter &painter, const QRectF &rect, const QString &text, const QColor &tint);
    static QSizeF measure(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_tint;
};

} // namespace vesko
