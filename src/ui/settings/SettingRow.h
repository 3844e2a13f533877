#pragma once
// One row of a settings card: the title (13 px semibold, ink) with an optional wrapping detail (12 px, muted)
// under it on the left, the control centred on the row's height at the right, 12 px above and below. The control
// is reparented into the row.
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class SettingRow : public QWidget {
    Q_OBJECT
public:
    SettingRow(const QString &title, const QString &detail, QWidget *control, QWidget *parent = nullptr);

    QString title() const;
    QString detail() const;
    QWidget *control() const { return m_control; }
    QLabel *detailLabel() const { return m_detail; }

private:
    void restyle();

    QLabel *m_title;
    QLabel *m_detail = nullptr;
    QWidget *m_control;
};

} // namespace vesko
