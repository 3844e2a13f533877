/*
 * Shows a reply as a label. When animated, each timer tick reveals one more word from the split
 * word list; when not, the whole text is set at once and finish is queued for the next event-loop
 * turn. finish runs the callback at most once.
 */
#include "ui/assistant/TypewriterText.h"

#include "ui/assistant/AssistantPageRules.h"

namespace vesko {

TypewriterText::TypewriterText(const QString &text, bool animate, std::function<void()> onFinish, int stepInterval,
                               QWidget *parent)
    : QLabel(parent)
    , m_words(AssistantPageRules::typewriterWords(text))
    , m_onFinish(std::move(onFinish))
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (!animate) {
        setText(text);
        // Counted as fully shown, so visibleWords() equals the word count.
        m_visible = int(m_words.size());
        // The owner hears of it once it has finished building, as it would from a running typewriter.
        QTimer::singleShot(0, this, &TypewriterText::finish);
        return;
    }
    m_timer.setInterval(stepInterval);
    connect(&m_timer, &QTimer::timeout, this, &TypewriterText::step);
    m_timer.start();
}

void TypewriterText::step()
{
    if (m_visible < m_words.size()) {
        ++m_visible;
        // The text shown is the words rejoined with single spaces, not the original string.
        setText(m_words.mid(0, m_visible).join(u' '));
    }
    // This is a separate test, not an else, so an empty word list finishes on the first tick.
    if (m_visible >= m_words.size()) {
        m_timer.stop();
        finish();
    }
}

void TypewriterText::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // m_finished is set before the call so a re-entrant finish returns at once. The local copy
    // keeps the function alive even if calling it destroys this widget.
    const auto callback = m_onFinish;
    if (callback)
        callback();
}

} // namespace vesko
