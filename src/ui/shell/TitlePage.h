#pragma once
// A page that shows only its title (and an optional symbol): the stand-in for pages whose views come later, and
// the empty state of a project that no longer exists.
#include <QWidget>

namespace vesko {

class TitlePage : public QWidget {
    Q_OBJECT
public:
    explicit TitlePage(const QString &title, const QString &symbol = {}, QWidget *parent = nullptr);
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_symbol;
};

} // namespace vesko
