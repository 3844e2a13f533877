#pragma once
// The frame of the guide's account, AI, project, networks and first-post steps: a header (kicker in the brand
// colour, title, subtitle), the step's content in a scroll area without visible bars, and a footer row of buttons.
// A moment after the frame is first shown, the header rises 10 px and the content 16 px into place while they and
// the footer fade in, on the gentle spring.
//
// The step opens at its top. A field the user reaches later (Tab, a click, a shortcut) is scrolled into view with its
// label, and so is the focused field the user types into, so typing never goes into a field below the fold. The
// step's main button (setMainButton) is the one Return presses from anywhere in the step view that holds
// the frame (its parent).
#include <QPointer>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class StepScaffold : public QWidget {
    Q_OBJECT
public:
    StepScaffold(const QString &kicker, const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    // Where the step puts its content (top to bottom) and its footer buttons (leading to trailing; add a stretch
    // to push the rest to the trailing edge).
    QVBoxLayout *contentLayout() const { return m_content; }
    QHBoxLayout *footerLayout() const { return m_footer; }
    QString title() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *header() const { return m_header; }
    QWidget *footer() const { return m_footerBox; }

    // The button Return presses from anywhere in the step (it is also made the default button). Call once the frame
    // is in its step view.
    void setMainButton(QPushButton *button);
    QPushButton *mainButton() const;

    // Scrolls the content so that `widget` (inside it) shows whole, with the label above a field.
    void keepInView(QWidget *widget);
    // Whether the entrance has started (the parts are on their way to rest, or there).
    bool hasAppeared() const { return m_appeared; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void appear();

    QWidget *m_header;
    QScrollArea *m_scroll;
    QWidget *m_footerBox;
    QVBoxLayout *m_content;
    QHBoxLayout *m_footer;
    QLabel *m_title;
    QPointer<QPushButton> m_main;
    bool m_appearScheduled = false;
    bool m_appeared = false;
};

// Return or Enter pressed anywhere inside `scope` (and not taken by the widget with the focus, as a multi-line text
// takes it for a new line) presses `button` when it is shown and enabled, and goes no further either way: outside a
// dialog nothing else would answer it, inside one it must not press another default button too. A button with the
// focus is pressed instead, and a text field that answers Return itself (its returnPressed is connected) keeps it.
void pressOnReturn(QWidget *scope, QPushButton *button);

} // namespace vesko
