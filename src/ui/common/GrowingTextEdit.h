#pragma once
// A plain-text field that grows with its content between a minimum and a maximum number of lines, then scrolls.
// With `submitsOnReturn`, Return emits submitted() instead of a line break (Shift+Return still breaks the line);
// with `submitsOnCtrlReturn`, Ctrl+Return does. A field of one line at most is a single line: it does not wrap,
// Return submits and a pasted line break becomes a space. Text set from outside shows its start.
#include <QPlainTextEdit>

namespace vesko {

class GrowingTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextEdit(int minLines, int maxLines, QWidget *parent = nullptr);

    void setSubmitsOnReturn(bool on) { m_submitsOnReturn = on; }
    void setSubmitsOnCtrlReturn(bool on) { m_submitsOnCtrlReturn = on; }
    void setLineRange(int minLines, int maxLines);
    // Replaces the text without emitting textEdited(); the view goes back to the text's start.
    void setTextQuietly(const QString &text);
    QString text() const { return toPlainText(); }

    // The lines the text takes at the field's width (1 for an empty text), and the lines the field is high.
    int wrappedLineCount() const;
    int shownLineCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void submitted();
    // Only for changes typed or pasted by the user.
    void textEdited(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    // The number of wrapped lines depends on the width and the font.
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool isSingleLine() const { return m_maxLines <= 1; }
    int heightFor(int lines) const;
    void updateHeight();

    int m_minLines;
    int m_maxLines;
    bool m_submitsOnReturn = false;
    bool m_submitsOnCtrlReturn = false;
    bool m_quiet = false;
};

} // namespace vesko
