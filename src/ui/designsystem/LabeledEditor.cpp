/*
 * Puts a caption over a growing multi-line text field whose frame and background are removed, so
 * this widget's paintEvent draws one rounded box behind the field's geometry. Edits are forwarded
 * through textEdited() unchanged, while setText() pushes text in only when the field has no focus.
 * Theme changes recolour the caption and repaint the box.
 */
#include "ui/designsystem/LabeledEditor.h"

#include "ui/common/GrowingTextEdit.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vesko {

LabeledEditor::LabeledEditor(const QString &label, const QString &text, const QString &prompt, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_caption = new QLabel(label.toUpper());
    m_caption->setFont(Theme::font(FontToken::appKicker));
    layout->addWidget(m_caption);
    m_field = new GrowingTextEdit(2, 5);
    m_field->setFrameShape(QFrame::NoFrame);
    // Both the viewport and the field are made transparent so the rounded box painted by this
    // widget shows through.
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setAttribute(Qt::WA_TranslucentBackground);
    m_field->setPlaceholderText(prompt);
    m_field->setFont(Theme::systemFont(13));
    m_field->setAccessibleName(label);
    // A 10-pixel document margin keeps the text clear of the box's 10-pixel corner radius.
    m_field->document()->setDocumentMargin(10);
    m_field->setLineRange(2, 5);
    m_field->setTextQuietly(text);
    layout->addWidget(m_field);
    connect(m_field, &GrowingTextEdit::textEdited, this, &LabeledEditor::textEdited);
    connect(&Theme::instance(), &Theme::changed, this, &LabeledEditor::restyle);
    restyle();
}

void LabeledEditor::setText(const QString &text)
{
    // The field being typed in keeps its text, cursor and selection.
    if (!m_field->hasFocus())
        m_field->setTextQuietly(text);
}

QString LabeledEditor::text() const
{
    return m_field->text();
}

void LabeledEditor::restyle()
{
    QPalette muted = m_caption->palette();
    muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    m_caption->setPalette(muted);
    // The box colours are read in paintEvent, so a repaint is needed for a theme change to reach
    // them.
    update();
}

void LabeledEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(themeColor(ColorToken::canvas));
    painter.setPen(QPen(themeColor(ColorToken::line), 1));
    // The box follows the field's geometry only, so the caption area stays unpainted.
    painter.drawRoundedRect(QRectF(m_field->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace vesko
