#include "ui/common/FieldRow.h"

#include "ui/theme/Theme.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The rounded box behind the field.
class FieldBox : public QWidget {
public:
    bool focused = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(themeColor(ColorToken::canvas));
        painter.setPen(
            QPen(focused ? withOpacity(themeColor(ColorToken::brand), 0.6) : themeColor(ColorToken::line), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
};

} // namespace

FieldRow::FieldRow(const QString &label, QWidget *field, QWidget *parent)
    : QWidget(parent)
    , m_field(field)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    m_label = new QLabel(label.toUpper());
    QFont kicker = Theme::font(FontToken::appKicker);
    kicker.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    m_label->setFont(kicker);
    m_label->setAccessibleName(label);
    layout->addWidget(m_label);

    m_box = new FieldBox;
    auto *inner = new QVBoxLayout(m_box);
    inner->setContentsMargins(12, 9, 12, 9);
    inner->addWidget(field);
    layout->addWidget(m_box);

    field->setFont(Theme::font(FontToken::appBody));
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->setFrame(false);
    // The box is the field's only frame: a menu button, or a date with its calendar button, draws none of its own.
    if (auto *combo = qobject_cast<QComboBox *>(field))
        combo->setFrame(false);
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
        spin->setFrame(false);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(field)) {
        area->setFrameShape(QFrame::NoFrame);
        area->viewport()->setAutoFillBackground(false);
    }
    // A menu button (a date with its calendar is drawn as one) keeps its opaque flag off: translucent, it leaves
    // its own rectangle unpainted (black in a grab); without a frame it draws no background of its own, so the box
    // shows through anyway.
    if (!qobject_cast<QComboBox *>(field) && !qobject_cast<QAbstractSpinBox *>(field))
        field->setAttribute(Qt::WA_TranslucentBackground);
    field->installEventFilter(this);
    field->setAccessibleName(label);

    connect(&Theme::instance(), &Theme::changed, this, &FieldRow::restyle);
    restyle();
}

QString FieldRow::label() const
{
    return m_label->accessibleName();
}

bool FieldRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        static_cast<FieldBox *>(m_box)->focused = event->type() == QEvent::FocusIn;
        m_box->update();
    }
    return QWidget::eventFilter(watched, event);
}

void FieldRow::restyle()
{
    QPalette label = m_label->palette();
    label.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    m_label->setPalette(label);
    QPalette field = m_field->palette();
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::Window, Qt::transparent);
    field.setColor(QPalette::Button, Qt::transparent); // a menu button draws on the box, not on a panel of its own
    field.setColor(QPalette::Text, themeColor(ColorToken::ink));
    field.setColor(QPalette::ButtonText, themeColor(ColorToken::ink));
    field.setColor(QPalette::PlaceholderText, themeColor(ColorToken::inkMuted));
    m_field->setPalette(field);
    m_box->update();
}

} // namespace vesko
