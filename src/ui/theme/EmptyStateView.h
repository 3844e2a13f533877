#pragma once
// What a list or a page shows when it has nothing yet: a large muted symbol, a title and an explanation, centred.
// Texts are plain text; an optional widget under them (a button) gives the way on.
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString &symbol, const QString &title, const QString &text, QWidget *parent = nullptr);

    QString title() const;
    QString text() const;
    void setContent(const QString &symbol, const QString &title, const QString &text);
    // Places `action` under the text, centred; the view takes ownership.
    void setAction(QWidget *action);

private:
    void refresh();

    QString m_symbol;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace vesko
