#pragma once
// A short message on a tinted rounded card: a symbol in the tint and the text in ink, wrapping as it needs.
// Used for refusals and failures next to what they concern.
#include <QColor>
#include <QString>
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
    void setText(const QString &text);
    QString symbol() const { return m_symbol; }
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();

    QString m_symbol;
    QColor m_tint;
    QLabel *m_icon;
    QLabel *m_label;
};

} // namespace vesko
