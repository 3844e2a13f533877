/*
 * Keeps the field's fixed height equal to the number of lines its text wraps to, clamped to the
 * line range, and changes how Return and paste work for submitting and single-line use. Every
 * change that can alter the wrapped line count (text, width, font, line range) ends in
 * updateHeight, which fixes the height from sizeHint. The textChanged handler also emits
 * textEdited, except while setTextQuietly holds m_quiet around its setPlainText.
 */
#include "ui/common/GrowingTextEdit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace vesko {

GrowingTextEdit::GrowingTextEdit(int minLines, int maxLines, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_minLines(minLines)
    , m_maxLines(maxLines)
{
    // Tab moves the focus instead of inserting a tab character.
    setTabChangesFocus(true);
    // Lines wrap at the field's width; it never scrolls sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical policy is Fixed because updateHeight sets the height, not the parent layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height follows every change, quiet ones included; only the signal is held back.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        updateHeight();
        if (!m_quiet)
            Q_EMIT textEdited(toPlainText());
    });
    // Called here so the arguments are clamped and the wrap mode, scroll bar and height are set;
    // it overwrites the values the initializer list stored.
    setLineRange(minLines, maxLines);
}

void GrowingTextEdit::setLineRange(int minLines, int maxLines)
{
    // A minimum below 1 becomes 1, and the maximum is raised to the minimum: (0, 0) gives 1..1, a
    // single-line field.
    m_minLines = std::max(1, minLines);
    m_maxLines = std::max(m_minLines, maxLines);
    setLineWrapMode(isSingleLine() ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(isSingleLine() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    updateHeight();
}

void GrowingTextEdit::setTextQuietly(const QString &text)
{
    // Equal text returns at once, leaving the cursor and scroll position as they are.
    if (text == toPlainText())
        return;
    // The flag only has to span setPlainText because textChanged is delivered synchronously inside
    // it.
    m_quiet = true;
    setPlainText(text);
    m_quiet = false;
    // A long text shows its beginning, not its end.
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

int GrowingTextEdit::wrappedLineCount() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    return std::max(lines, 1);
}

int GrowingTextEdit::shownLineCount() const
{
    // std::clamp needs min <= max, which setLineRange guarantees.
    return std::clamp(wrappedLineCount(), m_minLines, m_maxLines);
}

int GrowingTextEdit::heightFor(int lines) const
{
    // Lines are laid out at the font's fractional line spacing: rounding it down per line would cut the last one
    // (and show a scroll bar) once a few lines add up.
    const QMargins margins = contentsMargins();
    const qreal text = lines * QFontMetricsF(font()).lineSpacing() + document()->documentMargin() * 2;
    // Example: 3 lines at a spacing of 17.6 with a document margin of 4 give 52.8 + 8 = 60.8,
    // rounded up to 61, plus 1 and the top and bottom margins.
    return int(std::ceil(text)) + 1 + margins.top() + margins.bottom();
}

QSize GrowingTextEdit::sizeHint() const
{
    return QSize(QPlainTextEdit::sizeHint().width(), heightFor(shownLineCount()));
}

QSize GrowingTextEdit::minimumSizeHint() const
{
    // The minimum is the height of m_minLines whatever the content, with a fixed width of 40.
    return QSize(40, heightFor(m_minLines));
}

void GrowingTextEdit::updateHeight()
{
    // setFixedHeight sets both the minimum and the maximum height, so no layout can stretch or
    // squeeze the field.
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

void GrowingTextEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // Only a width change can rewrap the text. The resize that setFixedHeight itself causes keeps
    // the width, so it does not start another update.
    if (event->size().width() != event->oldSize().width())
        updateHeight();
}

void GrowingTextEdit::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateHeight();
}

void GrowingTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl submits when submitsOnCtrlReturn is set. Without Shift, Return submits when
    // submitsOnReturn is set or the field is single-line.
    const bool submits = (m_submitsOnCtrlReturn && modifiers.testFlag(Qt::ControlModifier))
                         || ((m_submitsOnReturn || isSingleLine()) && !modifiers.testFlag(Qt::ShiftModifier));
    // In a single-line field Return never inserts a break: Shift+Return there submits nothing and
    // is swallowed.
    if (isReturn && (submits || isSingleLine())) {
        if (submits)
            Q_EMIT submitted();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void GrowingTextEdit::insertFromMimeData(const QMimeData *source)
{
    // Multi-line fields, and sources without text, use the default insertion.
    if (!isSingleLine() || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QString text = source->text();
    // "\r\n" is replaced first so that a Windows line break becomes one space, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    insertPlainText(text);
}

} // namespace vesko
