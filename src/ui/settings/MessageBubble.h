#pragma once
// One message of the Telegram history as a chat bubble: the user's own messages ("in") on the leading side in the
// theme's raised surface, the bot's on the trailing side in Telegram blue (red for an error), and under it the
// kind's symbol and the time. The text is the bot's HTML made plain and is shown as plain text, selectable.
#include "publishing/cloud/TelegramRecords.h"

#include <QLabel>
#include <QWidget>

namespace vesko {

class TelegramMessageTime;

class TelegramBubble : public QWidget {
    Q_OBJECT
public:
    TelegramBubble(const TelegramMessage &message, const TelegramMessageTime &times, QWidget *parent = nullptr);

    qint64 messageID() const { return m_id; }
    bool isIncoming() const { return m_incoming; }
    QLabel *textLabel() const { return m_text; }
    QLabel *timeLabel() const { return m_time; }
    // The kind's symbol, empty for a kind without one.
    QString symbol() const { return m_symbol; }

    static bool isIncoming(const TelegramMessage &message) { return message.direction == u"in"; }
    static QString symbolFor(const QString &kind);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyTheme();
    // The text's bubble for a row `width` wide: as narrow as its text, never closer than 60 to the far edge.
    QSize bubbleSize(int width) const;

    qint64 m_id;
    bool m_incoming;
    bool m_error;
    QString m_symbol;
    QLabel *m_text = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_time = nullptr;
    QWidget *m_meta = nullptr;
};

} // namespace vesko
