#include "ui/assistant/QuestionsForm.h"

#include "ui/assistant/AssistantPageRules.h"
#include "ui/common/FlowLayout.h"
#include "ui/theme/CardFrame.h"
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

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const MotionStart kSendIncomplete{1, 0, 0.97};

// One ready-made answer as a capsule; the chosen one filled with the brand colour and ticked.
class AnswerChip : public QAbstractButton {
public:
    AnswerChip(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(Theme::systemFont(12, QFont::Medium));
        const int tick = isChecked() ? 9 + 5 : 0;
        return QSize(metrics.horizontalAdvance(text()) + 24 + tick, metrics.height() + 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool chosen = isChecked();
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(themeColor(chosen ? ColorToken::brand : ColorToken::line), 1));
        painter.setBrush(themeColor(chosen ? ColorToken::brand : ColorToken::surfaceRaised));
        painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
        const QColor ink = themeColor(chosen ? ColorToken::canvas : ColorToken::ink);
        qreal left = 12;
        if (chosen) {
            painter.drawPixmap(QPointF(left, (height() - 9) / 2.0),
                               Symbols::pixmap(u"checkmark", 9, ink, devicePixelRatioF()));
            left += 9 + 5;
        }
        painter.setPen(ink);
        painter.setFont(Theme::systemFont(12, QFont::Medium));
        painter.drawText(QRectF(left, 0, width() - left - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The question's number in a small circle: green once answered.
class QuestionNumber : public QWidget {
public:
    QuestionNumber(int number, bool answered, QWidget *parent)
        : QWidget(parent)
        , m_number(number)
        , m_answered(answered)
    {
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(m_answered ? ColorToken::success : ColorToken::brandSoft));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(m_answered ? QColor(Qt::white) : themeColor(ColorToken::brand));
        painter.setFont(Theme::monospacedFont(10, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
    bool m_answered;
};

} // namespace

QuestionsForm::QuestionsForm(QList<AssistantPlan::Question> questions, std::function<void(const QString &)> onSubmit,
                             QWidget *parent)
    : QWidget(parent)
    , m_questions(std::move(questions))
    , m_onSubmit(std::move(onSubmit))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(10);
    layout->addLayout(m_cards);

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
    m_send->setIcon(Symbols::icon(u"arrow.up.circle.fill", Qt::white));
    connect(m_send, &QAbstractButton::clicked, this, &QuestionsForm::submit);
    progress->addWidget(m_send);
    layout->addWidget(m_progressRow);
    rebuild();
}

int QuestionsForm::answerableCount() const
{
    int count = 0;
    for (const AssistantPlan::Question &question : m_questions)
        count += question.options.isEmpty() ? 0 : 1;
    return count;
}

QString QuestionsForm::progressText() const
{
    return QString::number(m_answers.size()) + u'/' + QString::number(answerableCount());
}

QAbstractButton *QuestionsForm::chip(int question, int option) const
{
    if (question < 0 || question >= m_chips.size() || option < 0 || option >= m_chips[question].size())
        return nullptr;
    return m_chips[question][option];
}

void QuestionsForm::setDisabledForm(bool disabled)
{
    if (m_disabled == disabled)
        return;
    m_disabled = disabled;
    rebuild();
}

void QuestionsForm::choose(int question, const QString &answer)
{
    if (m_disabled || question < 0 || question >= m_questions.size() || !m_questions[question].options.contains(answer))
        return;
    m_answers.insert(question, answer);
    rebuild();
    if (answerableCount() == 1)
        submit();
}

void QuestionsForm::submit()
{
    if (m_disabled || !AssistantPageRules::allAnswered(m_questions, m_answers) || answerableCount() == 0)
        return;
    const auto callback = m_onSubmit;
    if (callback)
        callback(AssistantPageRules::answersText(m_questions, m_answers));
}

void QuestionsForm::rebuild()
{
    for (QWidget *card : std::as_const(m_cardWidgets)) {
        card->hide();
        card->deleteLater();
    }
    m_cardWidgets.clear();
    m_chips.clear();
    const bool numbered = m_questions.size() > 1;
    for (qsizetype i = 0; i < m_questions.size(); ++i) {
        const AssistantPlan::Question &question = m_questions[i];
        auto *card = new CardFrame(14, false, this);
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        if (numbered) {
            header->addWidget(new QuestionNumber(int(i) + 1, m_answers.contains(int(i)), card));
        } else {
            auto *badge = new QLabel(card);
            badge->setPixmap(
                Symbols::pixmap(u"questionmark.bubble", 16, themeColor(ColorToken::brand), devicePixelRatioF()));
            header->addWidget(badge);
        }
        auto *text = new QLabel(question.question, card);
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        text->setFont(Theme::systemFont(13, QFont::DemiBold));
        header->addWidget(text, 1);
        card->contentLayout()->addLayout(header);
        QList<QAbstractButton *> chips;
        if (!question.options.isEmpty()) {
            auto *chipsHolder = new QWidget(card);
            auto *flow = new FlowLayout(6, chipsHolder);
            flow->setContentsMargins(0, 0, 0, 0);
            for (const QString &option : question.options) {
                auto *chip = new AnswerChip(option, chipsHolder);
                chip->setChecked(m_answers.value(int(i)) == option);
                chip->setEnabled(!m_disabled);
                const int index = int(i);
                // Choosing rebuilds the cards; the old ones go later, so this chip survives its own click.
                connect(chip, &QAbstractButton::clicked, this, [this, index, option] { choose(index, option); });
                flow->addWidget(chip);
                chips.append(chip);
            }
            card->contentLayout()->addWidget(chipsHolder);
        }
        m_chips.append(chips);
        if (m_disabled && !m_answers.contains(int(i))) {
            auto *dim = new QGraphicsOpacityEffect(card);
            dim->setOpacity(0.55);
            card->setGraphicsEffect(dim);
        }
        m_cards->addWidget(card);
        m_cardWidgets.append(card);
    }
    const int total = answerableCount();
    setVisibleWithMotion(m_progressRow, total > 1 && !m_disabled, MotionStart{0}, Spring::app);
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
