#include "ui/onboarding/StepScaffold.h"

#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vesko {

namespace {

// Where the header, the content and the footer start their entrance from.
constexpr MotionStart kHeaderStart{0, 10, 1};
constexpr MotionStart kContentStart{0, 16, 1};
constexpr MotionStart kFooterStart{0, 0, 1};
// Room kept above a field that takes the focus, for the label of its row.
constexpr int kLabelRoom = 30;

// Whether a text field answers Return itself: something listens to its returnPressed (a list field adds its
// entry).
bool answersReturn(const QWidget *widget)
{
    const auto *field = qobject_cast<const QLineEdit *>(widget);
    if (!field)
        return false;
    struct Signals : QLineEdit {
        using QObject::isSignalConnected;
    };
    static const QMetaMethod returnPressed = QMetaMethod::fromSignal(&QLineEdit::returnPressed);
    return (field->*(&Signals::isSignalConnected))(returnPressed);
}

class ReturnPresses : public QObject {
public:
    ReturnPresses(QWidget *scope, QPushButton *button)
        : QObject(scope)
        , m_scope(scope)
        , m_button(button)
    {
        scope->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || modifiers != Qt::NoModifier)
            return false;
        key->accept();
        // The key comes here when the widget with the focus let it through. A focused button is the one Return
        // presses, as everywhere on the desktop ("Retour" goes back); a field that answers Return has done so.
        QWidget *focus = m_scope->window()->focusWidget();
        auto *focusedButton = qobject_cast<QAbstractButton *>(focus);
        if (focusedButton && m_scope->isAncestorOf(focusedButton)) {
            if (focusedButton->isVisible() && focusedButton->isEnabled())
                focusedButton->click();
        } else if (!answersReturn(focus) && m_button && m_button->isVisible() && m_button->isEnabled()) {
            m_button->click();
        }
        return true;
    }

private:
    QWidget *m_scope;
    QPointer<QPushButton> m_button;
};

} // namespace

void pressOnReturn(QWidget *scope, QPushButton *button)
{
    new ReturnPresses(scope, button);
}

StepScaffold::StepScaffold(const QString &kicker, const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(36, 36, 36, 36);
    root->setSpacing(0);

    m_header = new QWidget(this);
    auto *header = new QVBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    auto *kickerLabel = new QLabel(kicker.toUpper(), m_header);
    QFont kickerFont = Theme::font(FontToken::appKicker);
    kickerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    kickerLabel->setFont(kickerFont);
    m_title = new QLabel(title, m_header);
    m_title->setObjectName(QStringLiteral("stepTitle"));
    m_title->setFont(Theme::font(FontToken::appTitle));
    auto *subtitleLabel = new QLabel(subtitle, m_header);
    subtitleLabel->setFont(Theme::font(FontToken::appLead));
    subtitleLabel->setWordWrap(true);
    for (QLabel *label : {kickerLabel, m_title, subtitleLabel}) {
        label->setTextFormat(Qt::PlainText);
        header->addWidget(label);
    }
    const auto recolour = [kickerLabel, subtitleLabel, this] {
        QPalette p = kickerLabel->palette();
        p.setColor(QPalette::WindowText, themeColor(ColorToken::brand));
        kickerLabel->setPalette(p);
        p.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
        m_title->setPalette(p);
        p.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        subtitleLabel->setPalette(p);
    };
    recolour();
    connect(&Theme::instance(), &Theme::changed, this, recolour);
    root->addWidget(m_header);
    root->addSpacing(26);

    // A bar shows only when the content is taller than the room: the fold then never hides a field unannounced.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(m_scroll);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(2, 2, 2, 2);
    m_content->setSpacing(16);
    m_content->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    root->addWidget(m_scroll, 1);
    root->addSpacing(18);

    m_footerBox = new QWidget(this);
    m_footer = new QHBoxLayout(m_footerBox);
    m_footer->setContentsMargins(0, 0, 0, 0);
    m_footer->setSpacing(10);
    root->addWidget(m_footerBox);

    // Until the entrance, the parts are transparent and the header and content lower than their place.
    holdAtStart(m_header, kHeaderStart);
    holdAtStart(m_scroll, kContentStart);
    holdAtStart(m_footerBox, kFooterStart);

    // The step opens at its top, whatever field it gives the focus to; the fields the user reaches later, and the
    // one the user types into, come into view.
    qApp->installEventFilter(this);
}

QString StepScaffold::title() const
{
    return m_title->text();
}

void StepScaffold::setMainButton(QPushButton *button)
{
    m_main = button;
    button->setDefault(true);
    // The step view around the frame is the scope: the focus may rest on the view itself.
    pressOnReturn(parentWidget() ? parentWidget() : this, button);
}

QPushButton *StepScaffold::mainButton() const
{
    return m_main;
}

void StepScaffold::keepInView(QWidget *widget)
{
    QWidget *content = m_scroll->widget();
    if (!widget || !content->isAncestorOf(widget))
        return;
    if (content->layout())
        content->layout()->activate();
    const QPoint place = widget->mapTo(content, QPoint(0, 0));
    const int viewport = m_scroll->viewport()->height();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int top = place.y() - kLabelRoom;
    const int bottom = place.y() + widget->height() + 8;
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport)
        bar->setValue(std::min(top, bottom - viewport));
}

bool StepScaffold::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !m_scroll->widget()->isAncestorOf(widget))
        return false;
    if (event->type() == QEvent::FocusIn) {
        // The focus a step is opened with (or given back with its window) is no move of the user's.
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            keepInView(widget);
            break;
        default:
            break;
        }
    } else if (const QString text = static_cast<QKeyEvent *>(event)->text();
               widget->hasFocus() && !text.isEmpty() && text.front().isPrint()) {
        keepInView(widget);
    }
    return false;
}

void StepScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_appearScheduled)
        return;
    m_appearScheduled = true;
    QTimer::singleShot(80, this, &StepScaffold::appear);
}

void StepScaffold::appear()
{
    m_appeared = true;
    // Hidden meanwhile: the parts are put at rest at once.
    enterWithSpring(m_header, kHeaderStart, Spring::gentle);
    enterWithSpring(m_scroll, kContentStart, Spring::gentle);
    enterWithSpring(m_footerBox, kFooterStart, Spring::gentle);
}

} // namespace vesko
