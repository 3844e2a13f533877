/*
 * Shows the conversation as a scrollable column of bubbles, built lazily. setMessages asks
 * TelegramHistoryMerge for a plan against the last shown range. The result is either a rebuild
 * with the newest buildStep bubbles, or added bubbles: newer ones at the bottom, plus an older
 * page at the top when everything before it is built. m_built counts messages, from the newest,
 * that have bubbles. Scrolling near the top calls revealOlder, which prepends the next batch.
 * m_stickToBottom and m_keepFromBottom decide where the scroll bar lands when its range changes.
 */
#include "ui/settings/TelegramHistoryView.h"

#include "ui/settings/MessageBubble.h"
#include "ui/settings/TelegramSettingsController.h"
#include "ui/settings/TelegramText.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

TelegramHistoryView::TelegramHistoryView(TelegramSettingsController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_times(TelegramMessageTime::system())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(10);
    m_header = new SectionLabel(u"Historique"_s, std::nullopt, this);
    headerRow->addWidget(m_header, 1);
    m_import = new ThemedButton(u"Importer les décisions"_s, ButtonKind::ghost, false, this);
    m_import->setIcon(Symbols::icon(u"square.and.arrow.down", themeColor(ColorToken::brand)));
    headerRow->addWidget(m_import);
    column->addLayout(headerRow);

    m_empty = new QLabel(u"Aucun échange pour l'instant. Écris par exemple « Planifie 3 publications pour Petalcourt "
                         u"la semaine prochaine » à ton bot."_s,
                         this);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setFont(Theme::systemFont(12));
    m_empty->setContentsMargins(0, 8, 0, 8);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setFixedHeight(380);
    // The card's own surface shows through the conversation.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget(m_scroll);
    m_list->setAutoFillBackground(false);
    QPalette clear = m_scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    m_scroll->setPalette(clear);
    m_scroll->viewport()->setPalette(clear);
    m_column = new QVBoxLayout(m_list);
    m_column->setContentsMargins(0, 4, 8, 4);
    m_column->setSpacing(8);
    // The stretch at index 0 keeps a short conversation at the bottom. prepend inserts just below
    // it.
    m_column->addStretch(1);
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll);

    m_older = new ThemedButton(u"Charger plus ancien"_s, ButtonKind::ghost, false, this);
    column->addWidget(m_older, 0, Qt::AlignLeft);

    QScrollBar *bar = m_scroll->verticalScrollBar();
    // After a prepend, this handler restores the saved distance from the bottom, then clears it.
    // Example: maximum 1000 and value 600 keep 400; with a new maximum of 1500 the value becomes
    // 1100. Without a saved distance, a view stuck to the bottom follows the new maximum.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_keepFromBottom >= 0) {
            bar->setValue(maximum - m_keepFromBottom);
            m_keepFromBottom = -1;
        } else if (m_stickToBottom) {
            bar->setValue(maximum);
        }
    });
    connect(bar, &QScrollBar::valueChanged, this, &TelegramHistoryView::followScroll);

    // Without a controller, the buttons stay unconnected and setMessages alone feeds the view.
    if (m_controller) {
        connect(m_import, &QAbstractButton::clicked, m_controller, &TelegramSettingsController::importProposals);
        connect(m_older, &QAbstractButton::clicked, m_controller, &TelegramSettingsController::loadOlder);
        connect(m_controller, &TelegramSettingsController::loadingOlderChanged, this,
                [this]() { m_older->setEnabled(!m_controller->isLoadingOlder()); });
    }
    // An empty list hides the scroll area and the older button, and shows the empty text.
    setMessages({});
}

void TelegramHistoryView::setHasMoreHistory(bool more)
{
    // The older button is shown only while there are messages to scroll above.
    m_older->setVisible(more && !m_messages.isEmpty());
}

QList<TelegramBubble *> TelegramHistoryView::bubbles() const
{
    QList<TelegramBubble *> out;
    for (int i = 0; i < m_column->count(); ++i) {
        // The stretch item has no widget, so the cast yields null and it is skipped. Layout order
        // gives the result oldest first.
        if (auto *bubble = qobject_cast<TelegramBubble *>(m_column->itemAt(i)->widget()))
            out.append(bubble);
    }
    return out;
}

TelegramBubble *TelegramHistoryView::makeBubble(const TelegramMessage &message)
{
    // Counts every bubble ever built, unlike m_built, which is reset by a rebuild.
    ++m_builtTotal;
    return new TelegramBubble(message, m_times, m_list);
}

void TelegramHistoryView::setMessages(const QList<TelegramMessage> &newestFirst)
{
    // The plan must be computed before m_range is overwritten with the new list's range.
    const TelegramHistoryPlan plan = TelegramHistoryMerge::plan(m_range, newestFirst);
    const bool wasEmpty = m_messages.isEmpty();
    m_messages = newestFirst;
    m_range = TelegramHistoryMerge::rangeOf(newestFirst);
    m_header->setTrailing(newestFirst.isEmpty() ? std::nullopt : std::optional(QString::number(newestFirst.size())));
    m_empty->setVisible(newestFirst.isEmpty());
    m_scroll->setVisible(!newestFirst.isEmpty());
    if (newestFirst.isEmpty())
        m_older->hide();
    if (plan.rebuild || wasEmpty) {
        rebuild();
        return;
    }
    // Newer messages go below the newest bubble, oldest of them first.
    // They come sliding from the bottom edge, fading in.
    const bool onScreen = isVisible();
    // The loop walks down from plan.newer - 1 so the newest message ends up last. Example: with
    // newer 3, indices 2, 1 and 0 are added in that order.
    for (qsizetype i = plan.newer - 1; i >= 0; --i) {
        TelegramBubble *bubble = makeBubble(m_messages[i]);
        m_column->addWidget(bubble);
        // The entry animation runs only on screen; bubbles added while the view is hidden appear
        // with it.
        if (onScreen) {
            bubble->show();
            enterWithSpring(bubble, MotionStart::fromEdge(Qt::BottomEdge), Spring::gentle);
        }
    }
    // The new messages sit at indices [0, newer), so the built prefix grows by that many.
    m_built += plan.newer;
    // An older page joins at the top when everything before it is on screen; otherwise it waits for scrolling. Its
    // bubbles come in like new ones (those built later, as the user scrolls up, are simply there).
    const qsizetype before = m_messages.size() - plan.newer - plan.older;
    // before is the count of previously loaded messages. The page joins only if all of them have
    // bubbles. Example: before 100 and m_built 43 leave the page for revealOlder to reach by
    // scrolling.
    if (plan.older > 0 && m_built == plan.newer + before) {
        for (TelegramBubble *bubble : prepend(m_built, plan.older)) {
            if (onScreen) {
                bubble->show();
                enterWithSpring(bubble, MotionStart::fromEdge(Qt::BottomEdge), Spring::gentle);
            }
        }
    }
}

void TelegramHistoryView::rebuild()
{
    // Only bubbles are removed, so the stretch stays at index 0.
    for (TelegramBubble *bubble : bubbles()) {
        m_column->removeWidget(bubble);
        delete bubble;
    }
    m_built = 0;
    m_stickToBottom = true;
    // Example: 100 messages give first = 40. Indices 39 down to 0 are added, so the oldest of the
    // batch sits on top.
    const qsizetype first = std::min<qsizetype>(buildStep, m_messages.size());
    for (qsizetype i = first - 1; i >= 0; --i)
        m_column->addWidget(makeBubble(m_messages[i]));
    m_built = first;
}

QList<TelegramBubble *> TelegramHistoryView::prepend(qsizetype fromIndex, qsizetype count)
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // The distance is saved only when the view is not stuck to the bottom. A stuck view jumps to
    // the new maximum anyway.
    if (!m_stickToBottom)
        m_keepFromBottom = bar->maximum() - bar->value();
    // Index 0 of the column is the stretch that keeps a short conversation at the bottom.
    QList<TelegramBubble *> made;
    // Each bubble is inserted at 1, just under the stretch, so every later (older) message lands
    // above the previous one.
    for (qsizetype i = fromIndex; i < fromIndex + count; ++i) {
        made.append(makeBubble(m_messages[i]));
        m_column->insertWidget(1, made.constLast());
    }
    m_built = fromIndex + count;
    return made;
}

void TelegramHistoryView::revealOlder()
{
    // Builds what remains, up to buildStep. Example: size 100 and built 80 give count 20.
    const qsizetype count = std::min<qsizetype>(buildStep, m_messages.size() - m_built);
    if (count > 0)
        prepend(m_built, count);
}

void TelegramHistoryView::followScroll()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // While a restore is pending, value changes caused by the layout must not recompute stickiness
    // or trigger more reveals.
    if (m_keepFromBottom >= 0)
        return;
    m_stickToBottom = bar->value() >= bar->maximum();
    // Older bubbles are revealed within 40 px of the top, only when the content scrolls and loaded
    // messages remain without bubbles.
    if (bar->value() <= 40 && bar->maximum() > 0 && m_built < m_messages.size())
        revealOlder();
}

} // namespace vesko
