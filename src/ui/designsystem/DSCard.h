#pragma once
// The frame of each block of the design-system page: a 26 px brand-tinted symbol tile, a title, an optional
// trailing text shown verbatim, then the content, on a rounded surface with a hairline outline. A red line under
// the content tells what the card could not take (a refused file, a value the store refused); it stays until the
// next success.
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class DSCard : public QWidget {
    Q_OBJECT
public:
    DSCard(const QString &title, const QString &symbol, QWidget *parent = nullptr);
    QVBoxLayout *contentLayout() const { return m_content; }
    QString title() const;
    // Empty: no trailing text.
    void setTrailing(const QString &text);
    QString trailing() const;
    void showMessage(const QString &message);
    void clearMessage();
    QString message() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();
    QString m_symbol;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_trailing;
    QVBoxLayout *m_content;
    QLabel *m_message;
};

} // namespace vesko
