#pragma once
// The Telegram history card: "Historique" with the number of loaded messages and "Importer les décisions", then
// the conversation as bubbles (oldest at the top, opening on the newest) with "Charger plus ancien" while the bot
// may hold older messages. Bubbles are built for the newest messages and, as the user scrolls up, for older ones;
// a refresh that brings new messages builds only theirs.
#include "ui/settings/TelegramHistoryMerge.h"

#include <QList>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QScrollArea;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class SectionLabel;
class TelegramBubble;
class TelegramMessageTime;
class TelegramSettingsController;
class ThemedButton;

class TelegramHistoryView : public QWidget {
    Q_OBJECT
public:
    // Bubbles built at once and per step of scrolling up.
    static constexpr int buildStep = 40;

    // `controller` may be null (a view fed by setMessages alone, as in benchmarks).
    explicit TelegramHistoryView(TelegramSettingsController *controller, QWidget *parent = nullptr);

    // The service's list, newest first.
    void setMessages(const QList<TelegramMessage> &newestFirst);
    void setHasMoreHistory(bool more);

    // Bubbles on screen, oldest first, and how many were ever built by this view.
    QList<TelegramBubble *> bubbles() const;
    qsizetype builtCount() const { return m_builtTotal; }
    QScrollArea *scrollArea() const { return m_scroll; }
    ThemedButton *importButton() const { return m_import; }
    ThemedButton *olderButton() const { return m_older; }
    QLabel *emptyLabel() const { return m_empty; }
    SectionLabel *header() const { return m_header; }
    // Builds bubbles for up to `buildStep` more of the older loaded messages, above the others.
    void revealOlder();

private:
    void rebuild();
    TelegramBubble *makeBubble(const TelegramMessage &message);
    // Bubbles for messages[fromIndex, fromIndex+count) above the others; returns them.
    QList<TelegramBubble *> prepend(qsizetype fromIndex, qsizetype count);
    void followScroll();

    TelegramSettingsController *m_controller;
    const TelegramMessageTime &m_times;
    QList<TelegramMessage> m_messages; // newest first
    qsizetype m_built = 0;             // bubbles for m_messages[0, m_built)
    qsizetype m_builtTotal = 0;
    TelegramShownRange m_range;
    bool m_stickToBottom = true;
    int m_keepFromBottom = -1;

    SectionLabel *m_header = nullptr;
    ThemedButton *m_import = nullptr;
    QLabel *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_column = nullptr;
    ThemedButton *m_older = nullptr;
};

} // namespace vesko
