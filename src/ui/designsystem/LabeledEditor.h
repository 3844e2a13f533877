#pragma once
// A caption over a multi-line field for a free-text brand field: 2 to 5 lines high, then it scrolls. Every
// keystroke writes through textEdited(); a refresh never resets the field while it is being typed in.
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class GrowingTextEdit;

class LabeledEditor : public QWidget {
    Q_OBJECT
public:
    LabeledEditor(const QString &label, const QString &text, const QString &prompt, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    GrowingTextEdit *field() const { return m_field; }

Q_SIGNALS:
    void textEdited(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    QLabel *m_caption;
    GrowingTextEdit *m_field;
};

} // namespace vesko
