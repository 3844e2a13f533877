/*
 * Builds the bubble for a sent request. A stretch and 120 px of spacing push a rounded dark
 * background to the right, and that background holds the prompt text with its entity chips. A
 * custom context menu on the background offers copying the text. With empty text only the spacer
 * row is built: content() stays null and there is no menu.
 */
#include "ui/assistant/UserBubble.h"

#include "ui/assistant/InlinePromptText.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

class UserBubbleBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorToken::ink));
        // Filled with the ink colour, with an 18 px corner radius.
        painter.drawRoundedRect(QRectF(rect()), 18, 18);
    }
};

} // namespace

UserBubble::UserBubble(const AssistantMessage &message, const QList<PromptBadgeProject> &projects, const QDateTime &now,
                       const CalendarContext &calendar, QWidget *parent)
    : QWidget(parent)
    , m_text(message.text)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // At least 120 px stay free on the left, so the bubble never spans the full width.
    row->addSpacing(120);
    if (m_text.isEmpty())
        return;
    auto *bubble = new UserBubbleBackground(this);
    auto *inside = new QHBoxLayout(bubble);
    inside->setContentsMargins(16, 11, 16, 11);
    m_content = new InlinePromptText(m_text, projects, message.ignoredEntityKeys, now, calendar, bubble);
    inside->addWidget(m_content);
    row->addWidget(bubble, 0, Qt::AlignRight);
    bubble->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bubble, &QWidget::customContextMenuRequested, this, [this, bubble](const QPoint &at) {
        // The menu is built on each request and run with exec(). It is destroyed when the lambda
        // returns.
        QMenu menu(this);
        menu.addAction(u"Copier"_s, this, &UserBubble::copy);
        menu.exec(bubble->mapToGlobal(at));
    });
}

void UserBubble::copy() const
{
    if (QClipboard *clipboard = QApplication::clipboard()) {
        // The clipboard receives the message text as sent, not what the chips display.
        clipboard->clear();
        clipboard->setText(m_text);
    }
}

} // namespace vesko
