#include "ui/onboarding/OnboardingFlowView.h"

#include "ui/onboarding/FirstPostStepView.h"
#include "ui/onboarding/GuideSteps.h"
#include "ui/onboarding/NetworksStepView.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/onboarding/OnboardingRail.h"
#include "ui/onboarding/ProjectStepView.h"
#include "ui/theme/DotGridBackground.h"
#include "ui/theme/SoftShadow.h"
#include "ui/theme/Spring.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vesko {

namespace {

// The guide's card: a rounded surface with a hairline outline.
class OnboardingCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 26, 26);
        p.fillPath(shape, themeColor(ColorToken::surface));
        p.setPen(QPen(themeColor(ColorToken::line), 1));
        p.drawPath(shape);
    }
};

// The step area: the current step fills it, except while it slides in.
class FlowStepArea : public QWidget {
public:
    using QWidget::QWidget;
    QPointer<QWidget> current;
    bool sliding = false;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (current)
            current->setGeometry(sliding ? QRect(current->pos(), size()) : rect());
    }
};

// The picture of the step being left: it slides out and fades, and lets every click through.
class FlowLeavingStep : public QWidget {
public:
    FlowLeavingStep(QPixmap picture, QWidget *parent)
        : QWidget(parent)
        , m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    qreal m_opacity = 1;
};

// Laid over the step coming in, in the card's colour, and cleared as it slides: the step fades in under it.
class FlowIncomingVeil : public QWidget {
public:
    explicit FlowIncomingVeil(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(std::clamp(m_opacity, 0.0, 1.0));
        p.fillRect(rect(), themeColor(ColorToken::surface));
    }

private:
    qreal m_opacity = 1;
};

} // namespace

OnboardingFlowView::OnboardingFlowView(OnboardingServices services, bool embedded,
                                       std::optional<OnboardingStep> startAt, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_embedded(embedded)
{
    setObjectName(QStringLiteral("onboardingFlow"));
    auto *outer = new QVBoxLayout(this);
    m_card = new OnboardingCard(this);
    if (embedded) {
        outer->setContentsMargins(0, 0, 0, 0);
        setFixedSize(embeddedSize);
        m_card->setFixedSize(embeddedSize);
        outer->addWidget(m_card);
    } else {
        // Placed by resizeEvent: centred, as large as the window allows up to 1000 × 660, 28 from every edge.
        outer->setContentsMargins(28, 28, 28, 28);
    }
    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    m_rail = new OnboardingRail(m_services.progress, m_card);
    row->addWidget(m_rail);
    auto *divider = new QWidget(m_card);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    const auto recolour = [divider] {
        QPalette p = divider->palette();
        p.setColor(QPalette::Window, themeColor(ColorToken::line));
        divider->setPalette(p);
    };
    recolour();
    connect(&Theme::instance(), &Theme::changed, this, recolour);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    row->addWidget(divider);
    auto *stepColumn = new QVBoxLayout;
    stepColumn->setContentsMargins(0, 0, 0, 0);
    stepColumn->setSpacing(0);
    m_area = new FlowStepArea(m_card);
    stepColumn->addWidget(m_area, 1);
    // Under every step: a step done whose progress the settings file refused, said until a later write is kept.
    m_progressError = new StatusBanner(QString(), QStringLiteral("exclamationmark.triangle.fill"),
                                       StatusBanner::Tint::red, m_card);
    m_progressError->setObjectName(QStringLiteral("guideProgressError"));
    m_progressError->setContentsMargins(24, 0, 24, 20);
    stepColumn->addWidget(m_progressError);
    row->addLayout(stepColumn, 1);
    const auto sayProgressError = [this] {
        const std::optional<QString> &error = m_services.progress.lastError();
        if (error)
            m_progressError->setText(*error);
        m_progressError->setVisible(error.has_value());
    };
    sayProgressError();
    connect(&m_services.progress, &OnboardingProgress::lastErrorChanged, this, sayProgressError);

    connect(m_rail, &OnboardingRail::stepClicked, this, &OnboardingFlowView::go);
    // Opening: at the welcome step, or directly at `startAt`, moving forward.
    showStep(startAt.value_or(OnboardingStep::welcome));
}

void OnboardingFlowView::go(OnboardingStep target)
{
    m_forward = int(target) >= int(m_step);
    showStep(target);
}

void OnboardingFlowView::move(bool next)
{
    const std::optional<OnboardingStep> neighbour = next ? OnboardingSteps::next(m_step)
                                                         : OnboardingSteps::previous(m_step);
    if (neighbour)
        go(*neighbour);
}

void OnboardingFlowView::finish()
{
    // A settings file that refuses to keep the end does not hold the user here: the guide ends for this session,
    // and the main window says why it will come back (OnboardingProgress::finishNotStored).
    m_services.progress.finishFlow();
    if (m_embedded)
        Q_EMIT finished();
}

std::function<void()> OnboardingFlowView::fromCurrent(std::function<void()> action)
{
    // The view is not made yet when its callbacks are: it is named once made (see showStep()).
    QPointer<QWidget> *owner = new QPointer<QWidget>;
    auto shared = std::shared_ptr<QPointer<QWidget>>(owner);
    m_pendingOwners.append(shared);
    return [this, shared, action = std::move(action)] {
        if (!*shared || *shared != m_view || !m_view->isEnabled())
            return; // a step being left, or gone: its late callbacks change nothing
        action();
    };
}

QWidget *OnboardingFlowView::makeStepView(OnboardingStep step)
{
    const auto next = [this] { move(true); };
    const auto back = [this] { move(false); };
    switch (step) {
    case OnboardingStep::welcome:
        return new WelcomeStepView(fromCurrent(next));
    case OnboardingStep::account:
        return makeAccountStep(m_services, fromCurrent(next), fromCurrent(next), fromCurrent(back));
    case OnboardingStep::project:
        return new ProjectStepView(
            m_services, m_createdProject, [this](PersistentIdentifier id) { m_createdProject = std::move(id); },
            fromCurrent(next), fromCurrent(back));
    case OnboardingStep::networks:
        return new NetworksStepView(m_services, m_createdProject, fromCurrent(next), fromCurrent(back));
    case OnboardingStep::firstPost:
        return new FirstPostStepView(m_services, m_createdProject,
                                     FirstPostCallbacks{fromCurrent(next), fromCurrent(next), fromCurrent(back),
                                                        fromCurrent([this] { go(OnboardingStep::project); }),
                                                        fromCurrent([this] { go(OnboardingStep::ai); })});
    case OnboardingStep::done:
        return new DoneStepView(m_services.progress, fromCurrent([this] { finish(); }));
    case OnboardingStep::ai:
        return makeAIStep(m_services, fromCurrent(next), fromCurrent(next), fromCurrent(back));
    }
    return new QWidget;
}

QAbstractAnimation *OnboardingFlowView::transition() const
{
    return m_slide;
}

void OnboardingFlowView::showStep(OnboardingStep step)
{
    auto *area = static_cast<FlowStepArea *>(m_area);
    // A slide still running ends where it was going.
    if (m_slide)
        m_slide->setCurrentTime(m_slide->totalDuration());
    delete m_slide;
    delete m_leaving;
    delete m_veil;
    area->sliding = false;

    // The step being left takes no more input (a second press, Return) from this moment: only its picture stays.
    QWidget *old = m_view;
    const bool slide = old && area->isVisible() && !area->size().isEmpty();
    QPixmap picture;
    if (slide)
        picture = old->grab();
    if (old) {
        old->setEnabled(false);
        old->hide();
        old->deleteLater();
    }
    m_step = step;
    m_pendingOwners.clear();
    QWidget *view = makeStepView(step);
    for (const std::shared_ptr<QPointer<QWidget>> &owner : std::as_const(m_pendingOwners))
        *owner = view;
    m_pendingOwners.clear();
    view->setParent(area);
    view->setGeometry(area->rect());
    area->current = view;
    view->show();
    m_view = view;
    m_rail->setActiveStep(step);
    focusCurrentStep();
    if (!slide)
        return;

    // Forward: the new step comes from the trailing edge and the old one leaves by the leading edge.
    const int travel = (m_forward ? 1 : -1) * area->width();
    auto *leaving = new FlowLeavingStep(picture, area);
    leaving->setGeometry(area->rect());
    leaving->show();
    m_leaving = leaving;
    area->sliding = true;
    view->move(travel, 0);
    auto *group = new QParallelAnimationGroup(this);
    const int duration = springDurationMs(Spring::gentle);
    const QEasingCurve curve = springCurve(Spring::gentle);
    const auto add = [group, duration, curve](QObject *target, const QByteArray &property, const QVariant &from,
                                              const QVariant &to) {
        auto *animation = new QPropertyAnimation(target, property, group);
        animation->setDuration(duration);
        animation->setEasingCurve(curve);
        animation->setStartValue(from);
        animation->setEndValue(to);
        group->addAnimation(animation);
    };
    auto *veil = new FlowIncomingVeil(area);
    veil->setGeometry(QRect(QPoint(travel, 0), area->size()));
    veil->show();
    m_veil = veil;
    add(view, "pos", QPoint(travel, 0), QPoint(0, 0));
    add(veil, "pos", QPoint(travel, 0), QPoint(0, 0));
    add(leaving, "pos", QPoint(0, 0), QPoint(-travel, 0));
    // Both steps fade as they move: the one leaving out, the one coming in through its veil.
    auto *fade = new QVariantAnimation(group);
    fade->setDuration(duration);
    fade->setEasingCurve(curve);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QVariantAnimation::valueChanged, leaving, [leaving, veil](const QVariant &value) {
        leaving->setOpacity(value.toReal());
        veil->setOpacity(value.toReal());
    });
    group->addAnimation(fade);
    connect(group, &QAbstractAnimation::finished, this, [this, area] {
        area->sliding = false;
        if (area->current)
            area->current->setGeometry(area->rect());
        if (m_leaving)
            m_leaving->deleteLater();
        if (m_veil)
            m_veil->deleteLater();
        if (m_slide)
            m_slide->deleteLater();
    });
    m_slide = group;
    group->start();
}

void OnboardingFlowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_embedded)
        return;
    const QSize room = size().shrunkBy(QMargins(28, 28, 28, 28)).boundedTo(embeddedSize).expandedTo(QSize(0, 0));
    m_card->setGeometry(QRect(QPoint((width() - room.width()) / 2, (height() - room.height()) / 2), room));
}

void OnboardingFlowView::focusCurrentStep()
{
    // Return acts on the step's main button, and no rail row starts with a focus ring.
    QWidget *view = m_view;
    if (!view)
        return;
    if (auto *welcome = qobject_cast<WelcomeStepView *>(view))
        welcome->startButton()->setFocus(Qt::OtherFocusReason);
    else if (auto *done = qobject_cast<DoneStepView *>(view))
        done->finishButton()->setFocus(Qt::OtherFocusReason);
    else if (auto *project = qobject_cast<ProjectStepView *>(view))
        project->nameField()->setFocus(Qt::OtherFocusReason);
    else
        view->setFocus(Qt::OtherFocusReason);
}

void OnboardingFlowView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The focus given before the guide was put in its window went with the window it had then: give it again,
    // unless the user has already moved it inside the step.
    QWidget *focus = window()->focusWidget();
    if (!focus || !m_view || !m_view->isAncestorOf(focus))
        focusCurrentStep();
}

void OnboardingFlowView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing slides while hidden: the move ends on the step it was going to.
    if (m_slide)
        m_slide->setCurrentTime(m_slide->totalDuration());
}

void OnboardingFlowView::paintEvent(QPaintEvent *)
{
    if (m_embedded)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), themeColor(ColorToken::canvas));
    DotGridBackground::paint(p, QSizeF(size()), 22);
    // The card stands on the dots with a wide, soft shadow below it.
    paintSoftShadow(p, QRectF(m_card->geometry()), 26, {QColor::fromRgbF(0, 0, 0, 0.1f), 40, QPointF(0, 20)});
}

} // namespace vesko
