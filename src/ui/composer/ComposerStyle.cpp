#include "ui/composer/ComposerStyle.h"

#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QAbstractScrollArea>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

FieldFrame::FieldFrame(QWidget *field, int insetX, int insetY, qreal radius, QWidget *parent)
    : QFrame(parent)
    , m_radius(radius)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(insetX, insetY, insetX, insetY);
    layout->addWidget(field);
    ComposerStyle::makePlain(field);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void FieldFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(themeColor(ColorToken::line), 1));
    p.setBrush(themeColor(ColorToken::canvas));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

namespace ComposerStyle {

QLabel *kicker(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text.toUpper(), parent);
    QFont font = Theme::font(FontToken::appKicker);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    label->setPalette(palette);
    QObject::connect(&Theme::instance(), &Theme::changed, label, [label] {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        label->setPalette(palette);
    });
    return label;
}

QWidget *fieldRow(const QString &label, QWidget *field, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(kicker(label, row));
    field->setFont(Theme::font(FontToken::appBody));
    layout->addWidget(new FieldFrame(field, 12, 9, 9, row));
    return row;
}

QLabel *errorLine(QWidget *parent)
{
    auto *line = new QLabel(parent);
    line->setWordWrap(true);
    line->setTextFormat(Qt::PlainText);
    line->setFont(Theme::systemFont(12));
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    line->setPalette(palette);
    line->hide();
    return line;
}

void setErrorText(QLabel *line, const QString &text)
{
    line->setText(text.isEmpty() ? QString() : u"⚠ "_s + text);
    line->setAccessibleName(text);
    line->setVisible(!text.isEmpty());
}

void makePlain(QWidget *field)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->setFrame(false);
    if (auto *edit = qobject_cast<QAbstractSpinBox *>(field))
        edit->setFrame(false);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(field)) {
        area->setFrameShape(QFrame::NoFrame);
        area->viewport()->setAutoFillBackground(false);
    }
}

} // namespace ComposerStyle
} // namespace vesko
