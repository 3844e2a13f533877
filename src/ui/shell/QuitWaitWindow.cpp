/*
 * Shows a dialog-flagged top-level window only after waitFor has kept its single-shot timer
 * running for showAfter; stop cancels that timer and hides it. When the timer fires, showNow sizes
 * the window to its wrapped text at a fixed width, centres it on the chosen screen's free area and
 * animates the text column in. Labels are retinted and the background repainted on each theme
 * change, and close requests are ignored so only stop hides it.
 */
#include "ui/shell/QuitWaitWindow.h"

#include "ui/theme/Motion.h"
#include "ui/theme/ProgressRing.h"
#include "ui/theme/Theme.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

QuitWaitWindow::QuitWaitWindow(QScreen *screen)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_screen(screen)
{
    setWindowTitle(u"VeskoDesk"_s);
    // Hiding never destroys the object, so a later waitFor can bring the same window back.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedWidth(440);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 22, 28, 24);
    row->setSpacing(14);
    // A third of a ring, pulsing: the sign-out's own mark of work on its way.
    auto *mark = new ProgressRing(2.5, this);
    mark->setFixedSize(22, 22);
    mark->setProgress(1.0 / 3);
    row->addWidget(mark, 0, Qt::AlignTop);
    m_pulse = new MotionPulse(mark);
    m_pulse->setActive(true);

    m_column = new QWidget(this);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(4);
    m_title = new QLabel(u"Fermeture de VeskoDesk"_s, m_column);
    m_title->setFont(Theme::systemFont(15, QFont::DemiBold));
    column->addWidget(m_title);
    m_text = new QLabel(m_column);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(Theme::systemFont(13, QFont::Normal));
    column->addWidget(m_text);
    column->addStretch(1);
    row->addWidget(m_column, 1);
    recolour();
    connect(&Theme::instance(), &Theme::changed, this, &QuitWaitWindow::recolour);

    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &QuitWaitWindow::showNow);
}

void QuitWaitWindow::waitFor(const QString &text)
{
    // The same text while shown or already pending changes nothing: no cross-fade runs and the
    // timer is not restarted.
    if (text == m_text->text() && (isVisible() || m_showTimer.isActive()))
        return;
    // Cross-fades only while visible; a hidden label takes the text directly so it is ready when
    // the window comes.
    if (isVisible())
        setTextWithCrossFade(m_text, text, Spring::app);
    else
        m_text->setText(text);
    m_text->setAccessibleName(text);
    // The timer starts once per wait, so new texts during the delay never push the window's
    // arrival back.
    if (!isVisible() && !m_showTimer.isActive())
        m_showTimer.start(showAfter);
}

void QuitWaitWindow::stop()
{
    m_showTimer.stop();
    hide();
}

void QuitWaitWindow::showNow()
{
    // Stopped first so a direct call leaves no pending timeout behind.
    m_showTimer.stop();
    if (isVisible())
        return;
    // As tall as the words need at the window's width, wrapped or not.
    resize(width(), layout()->totalHeightForWidth(width()));
    QScreen *screen = m_screen ? m_screen : QGuiApplication::primaryScreen();
    if (screen) {
        QRect place(QPoint(), size());
        // Centred on the available geometry, which leaves out panels and docks; with no screen at
        // all the window keeps its current position.
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
    show();
    raise();
    // The words come up into place as the window appears.
    enterWithSpring(m_column, MotionStart{0, 6, 1, {}}, Spring::app);
}

QString QuitWaitWindow::text() const
{
    return m_text->text();
}

void QuitWaitWindow::closeEvent(QCloseEvent *event)
{
    // What it waits for ends by itself, within its bound: closing the window would not make it go faster.
    event->ignore();
}

void QuitWaitWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colour is read at each paint, so the update() in recolour is enough to follow a theme
    // change.
    painter.fillRect(rect(), themeColor(ColorToken::surfaceRaised));
}

void QuitWaitWindow::recolour()
{
    // Only the WindowText role changes, so each label keeps the rest of its palette.
    const auto tint = [](QLabel *label, ColorToken token) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, themeColor(token));
        label->setPalette(palette);
    };
    tint(m_title, ColorToken::ink);
    tint(m_text, ColorToken::inkMuted);
    update();
}

} // namespace vesko
