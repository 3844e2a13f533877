#pragma once
// A plain-text field that grows with its content between a minimum and a maximum number of lines, then scrolls.
// With `submitsOnReturn`, Return emits submitted() instead of a line break (Shift+Return still breaks the line).
#include <QPlainTextEdit>

namespace vesko {

class GrowingTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextEdit(int minLines, int maxLines, QWidget *parent = nullptr);

    void setSubmitsOnReturn(bool on) { m_submitsOnReturn = on; }
    // Replaces the text without emitting textEdited().
    void setTextQuietly(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void submitted();
    // Only for changes typed or pasted by the user.
    void textEdited(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The number of wrapped lines depends on the width and the font.
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int heightFor(int lines) const;
    void updateHeight();

    int m_minLines;
    int m_maxLines;
    bool m_submitsOnReturn = false;
    bool m_quiet = false;
};

} // namespace vesko
