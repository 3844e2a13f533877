/*
 * Builds one card per question with a chip for each ready-made answer, then keeps every look in
 * step through refresh(): a chip click goes to choose(), which stores the answer by the question's
 * position in m_answers and calls refresh(), and submit() hands answersText() to the callback once
 * allAnswered() holds. m_chips, m_numbers and m_cardWidgets are filled in buildCards() with one
 * entry per question, in order, so refresh() and the accessors can index all three by the
 * question's position. refresh() is the only place that sets chip checks, number colours, card
 * dimming, the ring, the counter and the send button, so every state change goes through it.
 */
#include "ui/assistant/QuestionsForm.h"

#include "ui/assistant/AssistantPageRules.h"
#include "ui/assistant/SpringValue.h"
#include "ui/common/FlowLayout.h"
#include "ui/theme/CardColumnLayout.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/CardGridLayout.h"
#include "ui/theme/ColorBlend.h"
#include "ui/theme/Motion.h"
#include "ui/theme/ProgressRing.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Used both to hold the send button while answers are missing and as the point it springs from, so
// the growth starts exactly where the held button sits.
const MotionStart kSendIncomplete{1, 0, 0.97};
// A fully chosen chip grows by kTickSide + kTickGap, 14 pixels, to fit the tick before its text.
constexpr qreal kTickSide = 9;
constexpr qreal kTickGap = 5;

// One ready-made answer as a capsule; the chosen one filled with the brand colour and ticked. Both move with the
// spring: the fill blends, the tick grows and fades in, and the capsule widens to make room for it.
class AnswerChip : public QAbstractButton {
public:
    // Toggling moves the spring. Each spring step calls updateGeometry() so the layout rereads
    // sizeHint() and the chip widens with the tick, while SpringValue itself asks for the repaint.
    AnswerChip(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
        , m_chosen(new SpringValue(0, this))
    {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
        m_chosen->onChange([this](qreal) { updateGeometry(); });
        connect(this, &QAbstractButton::toggled, this, [this](bool on) { m_chosen->moveTo(on ? 1 : 0); });
    }
    qreal chosenAmount() const { return m_chosen->value(); }
    // Width is the text plus 12 on each side, the same padding paintEvent() uses, plus the tick's
    // share. With 60-pixel text: unchosen 84, halfway 60 + 24 + 7 = 91, chosen 98.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(Theme::systemFont(12, QFont::Medium));
        // Clamped so a value outside 0 to 1 never makes the chip narrower or wider than its two
        // looks.
        const qreal tick = (kTickSide + kTickGap) * std::clamp(m_chosen->value(), 0.0, 1.0);
        return QSize(metrics.horizontalAdvance(text()) + 24 + int(std::ceil(tick)), metrics.height() + 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal chosen = std::clamp(m_chosen->value(), 0.0, 1.0);
        // Inset by half a pixel so the 1-pixel outline falls on pixel centres and is not cut off
        // at the widget's edge.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(blendColors(themeColor(ColorToken::line), themeColor(ColorToken::brand), chosen), 1));
        painter.setBrush(blendColors(themeColor(ColorToken::surfaceRaised), themeColor(ColorToken::brand), chosen));
        painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
        // The text blends from ink towards the canvas colour as the brand fill comes in, so it
        // stays readable on the chosen fill.
        const QColor ink = blendColors(themeColor(ColorToken::ink), themeColor(ColorToken::canvas), chosen);
        qreal left = 12;
        if (chosen > 0) {
            // The tick scales up from nothing about its centre while it fades in.
            const QPointF centre(left + kTickSide / 2, height() / 2.0);
            painter.save();
            painter.setOpacity(chosen);
            painter.translate(centre);
            painter.scale(chosen, chosen);
            painter.drawPixmap(QPointF(-kTickSide / 2, -kTickSide / 2),
                               Symbols::pixmap(u"checkmark", int(kTickSide), ink, devicePixelRatioF()));
            painter.restore();
            // The text moves right by the same amount sizeHint() added, so it never overlaps the
            // growing tick.
            left += (kTickSide + kTickGap) * chosen;
        }
        painter.setPen(ink);
        painter.setFont(Theme::systemFont(12, QFont::Medium));
        painter.drawText(QRectF(left, 0, width() - left - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    SpringValue *m_chosen;
};

// The question's number in a small circle, turning green with the spring once answered.
class QuestionNumber : public QWidget {
public:
    QuestionNumber(int number, QWidget *parent)
        : QWidget(parent)
        , m_number(number)
        , m_answered(new SpringValue(0, this))
    {
        setFixedSize(20, 20);
    }
    void setAnswered(bool answered) { m_answered->moveTo(answered ? 1 : 0); }
    qreal answeredAmount() const { return m_answered->value(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal answered = m_answered->value();
        painter.setPen(Qt::NoPen);
        painter.setBrush(blendColors(themeColor(ColorToken::brandSoft), themeColor(ColorToken::success), answered));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(blendColors(themeColor(ColorToken::brand), QColor(Qt::white), answered));
        painter.setFont(Theme::monospacedFont(10, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
    SpringValue *m_answered;
};

} // namespace

// The vertical layout must exist before buildCards(), which casts layout() to it. The progress row
// is added after, so it sits under the cards.
QuestionsForm::QuestionsForm(QList<AssistantPlan::Question> questions, std::function<void(const QString &)> onSubmit,
                             QWidget *parent)
    : QWidget(parent)
    , m_questions(std::move(questions))
    , m_onSubmit(std::move(onSubmit))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    buildCards();

    m_progressRow = new QWidget(this);
    auto *progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    m_ring = new ProgressRing(3, m_progressRow);
    m_ring->setFixedSize(20, 20);
    progress->addWidget(m_ring);
    m_counter = new QLabel(m_progressRow);
    m_counter->setFont(Theme::font(FontToken::appKicker));
    progress->addWidget(m_counter);
    progress->addStretch(1);
    m_send = new ThemedButton(u"Envoyer mes réponses"_s, ButtonKind::primary, true, m_progressRow);
    // The symbol takes the primary buttons' ink: white on the light scheme's brand, dark on the dark one's.
    const auto tintSend = [this] {
        m_send->setIcon(Symbols::icon(u"arrow.up.circle.fill", buttonLook(ButtonKind::primary, true, {}).text));
    };
    tintSend();
    connect(&Theme::instance(), &Theme::changed, m_send, tintSend);
    connect(m_send, &QAbstractButton::clicked, this, &QuestionsForm::submit);
    progress->addWidget(m_send);
    layout->addWidget(m_progressRow);
    // With one answerable question the first tap sends, so neither the counter nor the button is
    // needed.
    m_progressRow->setVisible(answerableCount() > 1);
    refresh();
}

void QuestionsForm::buildCards()
{
    // The cards' faces, not their shadows' room, line up with the reply and stand 10 apart.
    auto *column = new CardColumnLayout(CardGridLayout::cardShadowMargins(), 10);
    static_cast<QVBoxLayout *>(layout())->addLayout(column);
    // Counts every question, including those without options, so two questions still get numbers
    // when only one of them can be answered.
    const bool numbered = m_questions.size() > 1;
    for (qsizetype i = 0; i < m_questions.size(); ++i) {
        const AssistantPlan::Question &question = m_questions[i];
        auto *card = new CardFrame(14, false, this);
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        QuestionNumber *number = nullptr;
        if (numbered) {
            number = new QuestionNumber(int(i) + 1, card);
            header->addWidget(number);
        } else {
            auto *badge = new QLabel(card);
            badge->setPixmap(
                Symbols::pixmap(u"questionmark.bubble", 16, themeColor(ColorToken::brand), devicePixelRatioF()));
            header->addWidget(badge);
        }
        // A null entry is kept for the bubble badge so m_numbers stays aligned with m_questions.
        m_numbers.append(number);
        auto *text = new QLabel(question.question, card);
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        text->setFont(Theme::systemFont(13, QFont::DemiBold));
        header->addWidget(text, 1);
        card->contentLayout()->addLayout(header);
        // Stays empty for a question without options, but is still appended below, keeping m_chips
        // aligned.
        QList<QAbstractButton *> chips;
        if (!question.options.isEmpty()) {
            auto *chipsHolder = new QWidget(card);
            auto *flow = new FlowLayout(6, chipsHolder);
            flow->setContentsMargins(0, 0, 0, 0);
            for (const QString &option : question.options) {
                auto *chip = new AnswerChip(option, chipsHolder);
                const int index = int(i);
                connect(chip, &QAbstractButton::clicked, this, [this, index, option] { choose(index, option); });
                flow->addWidget(chip);
                chips.append(chip);
            }
            card->contentLayout()->addWidget(chipsHolder);
        }
        m_chips.append(chips);
        column->addWidget(card);
        m_cardWidgets.append(card);
    }
}

// Only questions with options count; the others are never waited for.
int QuestionsForm::answerableCount() const
{
    int count = 0;
    for (const AssistantPlan::Question &question : m_questions)
        count += question.options.isEmpty() ? 0 : 1;
    return count;
}

QString QuestionsForm::progressText() const
{
    // With one of three answerable questions answered this gives "1/3". choose() accepts only
    // listed options, so the first number cannot exceed the second.
    return QString::number(m_answers.size()) + u'/' + QString::number(answerableCount());
}

QAbstractButton *QuestionsForm::chip(int question, int option) const
{
    if (question < 0 || question >= m_chips.size() || option < 0 || option >= m_chips[question].size())
        return nullptr;
    return m_chips[question][option];
}

qreal QuestionsForm::chosenAmount(int question, int option) const
{
    // Every entry of m_chips is an AnswerChip made in buildCards(), so the cast holds;
    // out-of-range positions give null and read as 0.
    const auto *answer = static_cast<const AnswerChip *>(chip(question, option));
    return answer ? answer->chosenAmount() : 0;
}

qreal QuestionsForm::answeredAmount(int question) const
{
    if (question < 0 || question >= m_numbers.size() || !m_numbers[question])
        return 0;
    return static_cast<const QuestionNumber *>(m_numbers[question])->answeredAmount();
}

QWidget *QuestionsForm::card(int question) const
{
    return question >= 0 && question < m_cardWidgets.size() ? m_cardWidgets[question] : nullptr;
}

void QuestionsForm::setDisabledForm(bool disabled)
{
    // Skips a refresh that would change nothing.
    if (m_disabled == disabled)
        return;
    m_disabled = disabled;
    refresh();
}

void QuestionsForm::choose(int question, const QString &answer)
{
    // Rejects any text that is not one of the question's own options, and any choice while the
    // form is disabled.
    if (m_disabled || question < 0 || question >= m_questions.size() || !m_questions[question].options.contains(answer))
        return;
    // A later choice for the same question replaces the earlier one.
    m_answers.insert(question, answer);
    refresh();
    // One answerable question sends at once. submit() still checks that it is answered.
    if (answerableCount() == 1)
        submit();
}

void QuestionsForm::submit()
{
    if (m_disabled || !AssistantPageRules::allAnswered(m_questions, m_answers) || answerableCount() == 0)
        return;
    // The callback is copied first, so the call does not run from a member that the callback could
    // reset, or destroy along with the form.
    const auto callback = m_onSubmit;
    if (callback)
        callback(AssistantPageRules::answersText(m_questions, m_answers));
}

void QuestionsForm::refresh()
{
    for (qsizetype i = 0; i < m_questions.size(); ++i) {
        const bool answered = m_answers.contains(int(i));
        const QStringList &options = m_questions[i].options;
        for (qsizetype option = 0; option < m_chips[i].size(); ++option) {
            QAbstractButton *chip = m_chips[i][option];
            // The chips form no exclusive group, so this is what unchecks a question's other
            // chips. Clicking the chosen chip again toggles it off, then choose() stores the same
            // answer and this line checks it back.
            chip->setChecked(answered && m_answers.value(int(i)) == options[option]);
            chip->setEnabled(!m_disabled);
        }
        if (m_numbers[i])
            static_cast<QuestionNumber *>(m_numbers[i])->setAnswered(answered);
        // Once the form is closed, the questions left unanswered step back.
        QWidget *card = m_cardWidgets[i];
        const bool dim = m_disabled && !answered;
        // The effect is added only when the card has none and removed only when the card has one,
        // so repeated refreshes do not stack effects.
        if (dim && !qobject_cast<QGraphicsOpacityEffect *>(card->graphicsEffect())) {
            auto *effect = new QGraphicsOpacityEffect(card);
            effect->setOpacity(0.55);
            card->setGraphicsEffect(effect);
        } else if (!dim && qobject_cast<QGraphicsOpacityEffect *>(card->graphicsEffect())) {
            card->setGraphicsEffect(nullptr);
        }
    }
    const int total = answerableCount();
    setVisibleWithMotion(m_progressRow, total > 1 && !m_disabled, MotionStart{0}, Spring::app);
    // Two of three answered gives 0.667. Without an answerable question the ring stays at 0 rather
    // than dividing by zero.
    m_ring->setProgress(total > 0 ? qreal(m_answers.size()) / total : 0);
    m_counter->setText(progressText());
    const bool complete = AssistantPageRules::allAnswered(m_questions, m_answers);
    m_send->setEnabled(complete && !m_disabled);
    // The send button waits a little smaller until every question has its answer, then springs to full size.
    if (!complete)
        holdAtStart(m_send, kSendIncomplete);
    else if (!m_sendComplete)
        enterWithSpring(m_send, kSendIncomplete, Spring::app);
    m_sendComplete = complete;
}

} // namespace vesko
