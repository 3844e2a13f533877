#pragma once
// A labelled field as many forms draw it: the label as an upper-case kicker in the muted ink, 5 px above the field,
// which sits borderless inside a rounded canvas-coloured box with a hairline outline (brand-tinted while it has
// the focus). The field is reparented into the row; the row owns it.
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class FieldRow : public QWidget {
    Q_OBJECT
public:
    FieldRow(const QString &label, QWidget *field, QWidget *parent = nullptr);

    QString label() const;
    QWidget *field() const { return m_field; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();

    QLabel *m_label;
    QWidget *m_box;
    QWidget *m_field;
};

} // namespace vesko
