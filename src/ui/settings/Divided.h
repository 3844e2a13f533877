#pragma once
// A column of views with a 1 px rule in the line colour between every two of them, none before the first or
// after the last, and no other space. Views added are reparented into it.
#include <QWidget>

QT_BEGIN_NAMESPACE
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class Divided : public QWidget {
    Q_OBJECT
public:
    explicit Divided(QWidget *parent = nullptr);
    Divided(const QList<QWidget *> &views, QWidget *parent = nullptr);

    void addView(QWidget *view);
    int count() const { return int(m_views.size()); }
    int ruleCount() const { return int(m_rules.size()); }

private:
    QVBoxLayout *m_layout;
    QList<QWidget *> m_views;
    QList<QWidget *> m_rules;
};

} // namespace vesko
