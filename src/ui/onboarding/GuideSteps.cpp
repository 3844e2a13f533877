/*
 * Builds the guide's opening and closing steps and the plain-text label helper they share. The
 * welcome step holds its five parts in their start state when it is built. On its first show, a
 * 140 ms timer raises the phase from 1 to 3 and springs in the parts of each phase. The done step
 * reads the progress once, when it is built, to pick its wording and fill the step summary. On its
 * first show, after 150 ms, it grows the badge in and springs in its texts, summary and button.
 * Each view only calls its callback from its button and never moves the guide itself.
 */
#include "ui/onboarding/GuideSteps.h"

#include "backend/UsageEvents.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "ui/common/FieldRow.h"
#include "ui/onboarding/DoneBadge.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/onboarding/StepScaffold.h"
#include "ui/projects/NewProjectSheet.h"
#include "ui/theme/AppMark.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/FloatingOrbs.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Pill.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

// Defined outside the anonymous namespace because other step files include it through
// GuideSteps.h. The caller's parent owns the label.
QLabel *guideLabel(const QString &text, qreal size, QFont::Weight weight, ColorToken colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text stops Qt from guessing rich text from the content, so user-supplied titles show
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::systemFont(size, weight));
    label->setWordWrap(true);
    QPalette p = label->palette();
    // The colour goes through the palette's WindowText role, so a later call can recolour the
    // label by swapping the palette, as the done and networks steps do.
    p.setColor(QPalette::WindowText, themeColor(colour));
    label->setPalette(p);
    return label;
}

namespace {

// How the welcome's parts (mark, orbs, texts, pills, button) look before their phase.
MotionStart welcomeMotionStart(int part)
{
    // The part index follows the order of m_phased: 0 is the mark slot, at half scale; 1 the orbs;
    // 2 the texts, 12 lower; 3 the pills; 4 the button, 10 lower. Every part starts at opacity 0.
    switch (part) {
    case 0:
        return {0, 0, 0.5};
    case 2:
        return {0, 12, 1};
    case 4:
        return {0, 10, 1};
    default:
        return {0, 0, 1};
    }
}

} // namespace

WelcomeStepView::WelcomeStepView(GuideCallback onStart, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 36, 36, 36);
    layout->setSpacing(24);
    layout->addStretch(1);
    // The mark on its glow: the orbs drift behind it, beyond its slot.
    auto *markSlot = new QWidget(this);
    markSlot->setFixedSize(260, 140);
    auto *markLayout = new QVBoxLayout(markSlot);
    markLayout->setContentsMargins(0, 0, 0, 0);
    auto *mark = new AppMark(84, markSlot);
    markLayout->addWidget(mark, 0, Qt::AlignCenter);
    auto *orbs = new FloatingOrbs(markSlot, this);
    layout->addWidget(markSlot, 0, Qt::AlignHCenter);
    auto *title = guideLabel(u"Bienvenue dans VeskoDesk"_s, 36, QFont::Bold, ColorToken::ink, this);
    title->setAlignment(Qt::AlignCenter);
    auto *lead = guideLabel(u"Toutes tes marques, tous tes réseaux, un seul endroit. On te guide en cinq étapes, et tu "
                            u"peux en sauter autant que tu veux."_s,
                            15, QFont::Normal, ColorToken::inkMuted, this);
    lead->setAlignment(Qt::AlignCenter);
    lead->setFixedWidth(460);
    auto *texts = new QWidget(this);
    auto *textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(10);
    textLayout->addWidget(title);
    textLayout->addWidget(lead, 0, Qt::AlignHCenter);
    layout->addWidget(texts);
    auto *pills = new QWidget(this);
    auto *pillRow = new QHBoxLayout(pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(8);
    pillRow->addStretch(1);
    for (const QString &text : {u"Multi projets"_s, u"Multi réseaux"_s, u"Tes clés IA"_s})
        pillRow->addWidget(new Pill(text, themeColor(ColorToken::brand), pills));
    pillRow->addStretch(1);
    layout->addWidget(pills);
    layout->addSpacing(8);
    auto *start = new ThemedButton(u"Commencer"_s, ButtonKind::primary, false, this);
    start->setFocusPolicy(Qt::StrongFocus);
    start->setDefault(true);
    m_start = start;
    // Return anywhere in the step presses "Commencer", as the default button would.
    pressOnReturn(this, start);
    // The lambda keeps its own copy of the callback, so the view needs no member for it.
    connect(start, &QPushButton::clicked, this, [onStart] { onStart(); });
    layout->addWidget(start, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // The entrance: the glow and the mark, then the texts, then the pills and the button.
    // Before its phase each part is transparent; the mark is also at half size, the texts 12 pt and the button
    // 10 pt lower.
    m_phased = {markSlot, orbs, texts, pills, start};
    // Each part is put in its start state before the first show, so it is first painted already
    // hidden and is not seen at rest before its entrance.
    for (int i = 0; i < m_phased.size(); ++i)
        holdAtStart(m_phased[i], welcomeMotionStart(i));
}

void WelcomeStepView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the step again after a hide does not replay the entrance, and no second timer is
    // started.
    if (m_entered)
        return;
    m_entered = true;
    // The timer belongs to the view. It fires at 140, 280 and 420 ms, giving phases 1, 2 and 3.
    // After phase 3 it schedules its own deletion.
    auto *clock = new QTimer(this);
    clock->setInterval(140);
    connect(clock, &QTimer::timeout, this, [this, clock] {
        setPhase(m_phase + 1);
        if (m_phase >= 3)
            clock->deleteLater();
    });
    clock->start();
}

void WelcomeStepView::setPhase(int phase)
{
    m_phase = phase;
    // Parts of this phase: the glow and the mark at 1, the texts at 2, the pills and the button at 3.
    static constexpr int kFrom[] = {1, 1, 2, 3, 3};
    for (int i = 0; i < m_phased.size(); ++i) {
        if (kFrom[i] == phase)
            enterWithSpring(m_phased[i], welcomeMotionStart(i), Spring::gentle);
    }
}

namespace {

// Where the done step's texts, summary and button start their entrance from.
MotionStart doneMotionStart(int part)
{
    return part == 0 ? MotionStart{0, 12, 1} : MotionStart{0, 0, 1};
}

} // namespace

DoneStepView::DoneStepView(OnboardingProgress &progress, GuideCallback onFinish, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 36, 36, 36);
    layout->setSpacing(22);
    layout->addStretch(1);
    auto *badge = new DoneBadge(this);
    m_badge = badge;
    layout->addWidget(badge, 0, Qt::AlignHCenter);

    // The title and subtitle are fixed at construction. For example, four steps done out of five
    // gives "Bien joué" and the sidebar sentence.
    const bool all = progress.completedCount() == 5;
    auto *texts = new QWidget(this);
    auto *textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(8);
    m_title = guideLabel(all ? u"Tout est prêt"_s : u"Bien joué"_s, 32, QFont::Bold, ColorToken::ink, texts);
    m_title->setAlignment(Qt::AlignCenter);
    auto *subtitle = guideLabel(all ? u"VeskoDesk est configuré. Place au calendrier."_s
                                    : u"Tu pourras terminer les étapes restantes depuis la barre latérale, quand tu "
                                      u"veux."_s,
                                15, QFont::Normal, ColorToken::inkMuted, texts);
    subtitle->setFont(Theme::font(FontToken::appLead));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setFixedWidth(440);
    // The layout asks a wrapped label its height for the column's width, wider than the label's own: it would get
    // one line's height and cut the next.
    subtitle->setMinimumHeight(subtitle->heightForWidth(440));
    textLayout->addWidget(m_title);
    textLayout->addWidget(subtitle, 0, Qt::AlignHCenter);
    layout->addWidget(texts);

    auto *summary = new CardFrame(16, false, this);
    summary->setFixedWidth(360 + 2 * 10); // the card's frame keeps 10 px on each side for its shadow
    summary->contentLayout()->setSpacing(6);
    QFont kicker = Theme::font(FontToken::appKicker);
    // One row per tracked step, in the order of OnboardingSteps::tracked(). m_summary gets the
    // same title and state text, so summary() reports exactly what the rows show.
    for (OnboardingStep step : OnboardingSteps::tracked()) {
        const bool done = progress.completed().contains(step);
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *mark = new QLabel(summary);
        // The ratio is read once, at construction. The pixmaps are not redrawn if the window later
        // moves to a screen with another ratio.
        mark->setPixmap(Symbols::pixmap(done ? u"checkmark.circle.fill" : u"circle.dashed", 16,
                                        themeColor(done ? ColorToken::success : ColorToken::inkMuted),
                                        devicePixelRatioF()));
        row->addWidget(mark);
        row->addWidget(guideLabel(OnboardingSteps::title(step), 13, QFont::Normal, ColorToken::ink, summary), 1);
        const QString state = done ? u"Fait"_s : u"Plus tard"_s;
        QLabel *stateLabel = guideLabel(state, 11, QFont::Normal, ColorToken::inkMuted, summary);
        stateLabel->setFont(kicker);
        // guideLabel wraps by default. The state word is kept on one line so it never narrows the
        // step's title beside it.
        stateLabel->setWordWrap(false);
        row->addWidget(stateLabel);
        summary->contentLayout()->addLayout(row);
        m_summary.append({OnboardingSteps::title(step), state});
    }
    layout->addWidget(summary, 0, Qt::AlignHCenter);
    auto *finish = new ThemedButton(u"Ouvrir VeskoDesk"_s, ButtonKind::primary, false, this);
    finish->setFocusPolicy(Qt::StrongFocus);
    finish->setDefault(true);
    m_finish = finish;
    // The button turns itself off before the callback runs, so a second click made while the guide
    // is closing cannot call onFinish again.
    connect(finish, &QPushButton::clicked, this, [finish, onFinish] {
        finish->setEnabled(false);
        onFinish();
    });
    pressOnReturn(this, finish);
    layout->addWidget(finish, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    m_entering = {texts, summary, finish};
    for (int i = 0; i < m_entering.size(); ++i)
        holdAtStart(m_entering[i], doneMotionStart(i));
}

void DoneStepView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show schedules the entrance. Later shows leave everything as it is.
    if (m_appearScheduled)
        return;
    m_appearScheduled = true;
    // The single shot uses the view as its context, so it does not fire if the view is destroyed
    // within the 150 ms.
    QTimer::singleShot(150, this, &DoneStepView::appear);
}

void DoneStepView::appear()
{
    m_appeared = true;
    // The cast holds because m_badge is only ever set to the DoneBadge built in the constructor.
    static_cast<DoneBadge *>(m_badge)->enter();
    for (int i = 0; i < m_entering.size(); ++i)
        enterWithSpring(m_entering[i], doneMotionStart(i), Spring::gentle);
}

qreal DoneStepView::badgeProgress() const
{
    return static_cast<DoneBadge *>(m_badge)->progress();
}

QList<QPair<QString, QString>> DoneStepView::summary() const
{
    return m_summary;
}

QString DoneStepView::titleText() const
{
    return m_title->text();
}

} // namespace vesko
