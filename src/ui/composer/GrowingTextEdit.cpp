/*
 * Keeps the editor's height fixed to its wrapped line count, clamped between the minimum and
 * maximum, so the surrounding layout grows with the text. textChanged drives both the height
 * update and textEdited(); m_quiet holds textEdited() back during programmatic replacements.
 */
#include "ui/composer/GrowingTextEdit.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>

namespace vesko {

GrowingTextEdit::GrowingTextEdit(int minLines, int maxLines, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_minLines(minLines)
    , m_maxLines(maxLines)
{
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the text wraps
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // textChanged fires for programmatic changes too; m_quiet is what tells them apart from user
    // edits.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        updateHeight();
        if (!m_quiet)
            Q_EMIT textEdited(toPlainText());
    });
    updateHeight();
}

void GrowingTextEdit::setTextQuietly(const QString &text)
{
    // Equal text returns early, so the document is not replaced and no textChanged is raised.
    if (text == toPlainText())
        return;
    m_quiet = true;
    setPlainText(text);
    m_quiet = false;
}

int GrowingTextEdit::heightFor(int lines) const
{
    const QMargins margins = contentsMargins();
    // Example: 3 lines at a line spacing of 17, a document margin of 4 and contents margins of 1
    // and 1 give 51 + 8 + 2 = 61 pixels.
    return lines * fontMetrics().lineSpacing() + int(document()->documentMargin() * 2) + margins.top()
           + margins.bottom();
}

QSize GrowingTextEdit::sizeHint() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    return QSize(QPlainTextEdit::sizeHint().width(), heightFor(std::clamp(lines, m_minLines, m_maxLines)));
}

QSize GrowingTextEdit::minimumSizeHint() const
{
    return QSize(40, heightFor(m_minLines));
}

void GrowingTextEdit::updateHeight()
{
    // A fixed height, together with the vertical Fixed size policy, keeps the layout from
    // stretching or squeezing the editor.
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

void GrowingTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter counts as Return. With Shift held, the key goes to the base class, which
    // inserts the line break.
    if (m_submitsOnReturn && isReturn && !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submitted();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace vesko
