#pragma once
// Small building blocks the composer and the post detail sheet share: the kicker heading, the framed field row,
// the red error line, and a borderless field look that sits on a FieldFrame.
#include <QFrame>
#include <QString>

QT_BEGIN_NAMESPACE
class QLabel;
class QWidget;
QT_END_NAMESPACE

namespace vesko {

// A rounded box filled with the canvas colour and outlined with the line colour, holding one field with the
// given insets. The field is made borderless and transparent.
class FieldFrame : public QFrame {
    Q_OBJECT
public:
    FieldFrame(QWidget *field, int insetX, int insetY, qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
};

namespace ComposerStyle {
// "PLATEFORMES": the kicker font, upper case, letter tracking 1, muted ink.
QLabel *kicker(const QString &text, QWidget *parent = nullptr);
// The label above the field (framed with 12 × 9 insets, radius 9), spacing 5.
QWidget *fieldRow(const QString &label, QWidget *field, QWidget *parent = nullptr);
// A red line with a warning symbol; hidden while its text is empty.
QLabel *errorLine(QWidget *parent = nullptr);
void setErrorText(QLabel *line, const QString &text);
// Makes an editor borderless and transparent so its frame shows through.
void makePlain(QWidget *field);
} // namespace ComposerStyle

} // namespace vesko
