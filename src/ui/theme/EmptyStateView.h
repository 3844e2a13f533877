#pragma once
// What a page shows when it has nothing to show: a large muted symbol, a title and an explaining text, centred.
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString &symbol, const QString &title, const QString &text, QWidget *parent = nullptr);

    QString title() const;
    QString text() const;

private:
    void restyle();

    QString m_symbol;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_text;
};

} // namespace vesko
