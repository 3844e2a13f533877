#include "ui/designsystem/LabeledEditor.h"

#include "ui/theme/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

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
    m_field = new QPlainTextEdit;
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setPlaceholderText(prompt);
    m_field->setFont(Theme::systemFont(13));
    m_field->setTabChangesFocus(true);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setAttribute(Qt::WA_TranslucentBackground);
    m_field->setAccessibleName(label);
    m_field->setPlainText(text);
    layout->addWidget(m_field);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field->document()->setDocumentMargin(10);
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        updateHeight();
        if (!m_quiet)
            Q_EMIT textEdited(m_field->toPlainText());
    });
    connect(&Theme::instance(), &Theme::changed, this, &LabeledEditor::restyle);
    restyle();
    updateHeight();
}

void LabeledEditor::setText(const QString &text)
{
    // The field being typed in keeps its text, cursor and selection.
    if (text == m_field->toPlainText() || m_field->hasFocus())
        return;
    m_quiet = true;
    m_field->setPlainText(text);
    m_quiet = false;
}

QString LabeledEditor::text() const
{
    return m_field->toPlainText();
}

void LabeledEditor::updateHeight()
{
    int lines = 0;
    for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    const int shown = std::clamp(lines, 2, 5);
    m_field->setFixedHeight(shown * m_field->fontMetrics().lineSpacing()
                            + int(m_field->document()->documentMargin() * 2) + 12);
}

void LabeledEditor::restyle()
{
    QPalette muted = m_caption->palette();
    muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    m_caption->setPalette(muted);
    update();
}

void LabeledEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(themeColor(ColorToken::canvas));
    painter.setPen(QPen(themeColor(ColorToken::line), 1));
    painter.drawRoundedRect(QRectF(m_field->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace vesko
