/*
 * Builds an editable card for one storyboard scene and keeps its controls in step with a private
 * copy of that scene. Every control's handler copies `m_scene`, changes one field and passes the
 * copy to `edit()`, which drops unchanged scenes, stores the copy, re-runs `refresh()` and emits
 * `sceneEdited` with the card's index. `refresh()` is the one path from state to widgets: it
 * pushes the scene, the screenshot count and the delete permission into the controls, and shows
 * the screenshot stepper and stat field only for their kinds. `VideoStepper` is a label with two
 * buttons whose presses are clamped into its range and reported through `valueChosen`. The public
 * setters only write state and call `refresh()`, so they emit nothing.
 */
#include "ui/videostudio/SceneEditorCard.h"

#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/videostudio/FlowChips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// "01", "02"… in white on a brand capsule.
class SceneCardNumber : public QLabel {
public:
    using QLabel::QLabel;
    // Pads the text by 7 px on each side and 3 px above and below, so "01" with an advance of 14
    // and a height of 16 asks for 28×22.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 14, metrics.height() + 6};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // White on the deeper brand in both schemes: the lighter dark-scheme brand would not carry white text.
        painter.setBrush(Theme::colorIn(ColorToken::brand, ColorScheme::light));
        // A corner radius of half the height turns both short ends into semicircles.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The name serves as both accessible name and tooltip, and the icon is tinted once, at creation.
QToolButton *sceneCardIconButton(const QString &symbol, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(symbol, themeColor(ColorToken::inkMuted)));
    button->setIconSize(QSize(13, 13));
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The placeholder doubles as the accessible name, because these fields carry no visible label.
QLineEdit *sceneCardField(const QString &placeholder, const QFont &font, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFont(font);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    return field;
}

// Every `refresh()` calls this, including the one set off by the field's own edit, so text is
// written only when it differs.
void setSceneCardText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

// A transparent base lets the card show through, and the placeholder uses muted ink at 70%
// opacity.
void tintSceneCardField(QLineEdit *field, ColorToken token)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, themeColor(token));
    palette.setColor(QPalette::PlaceholderText, withOpacity(themeColor(ColorToken::inkMuted), 0.7));
    field->setPalette(palette);
}

// The shared start and end pose for the screenshot stepper and the stat field as they appear or
// leave.
const MotionStart kSceneFieldAway{0, -6, 0.96};

} // namespace

VideoStepper::VideoStepper(double minimum, double maximum, double step, QWidget *parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
    , m_label(new QLabel(this))
    , m_down(sceneCardIconButton(u"minus"_s, u"Moins"_s, this))
    , m_up(sceneCardIconButton(u"plus"_s, u"Plus"_s, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_label->setFont(Theme::font(FontToken::appKicker));
    row->addWidget(m_label);
    row->addSpacing(4);
    row->addWidget(m_down);
    row->addWidget(m_up);
    // The down button passes −step and the up button +step, so one `press()` handles both
    // directions.
    connect(m_down, &QToolButton::clicked, this, [this] { press(-m_step); });
    connect(m_up, &QToolButton::clicked, this, [this] { press(m_step); });
    // Sets the buttons' initial enabled state for the starting value of 0.
    refresh();
}

// With a range of 1.5 to 8, 7.5 + 0.5 gives 8, and 8 + 0.5 stays at 8. `std::clamp` requires
// minimum ≤ maximum.
double VideoStepper::stepped(double value, double delta, double minimum, double maximum)
{
    return std::clamp(value + delta, minimum, maximum);
}

// Only the buttons' enabled state follows a new range; the value itself is not moved.
void VideoStepper::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    refresh();
}

// The value is stored exactly as given, with no clamping and no signal.
void VideoStepper::setValue(double value)
{
    m_value = value;
    refresh();
}

void VideoStepper::setLabel(const QString &text)
{
    m_label->setText(text);
}

QString VideoStepper::label() const
{
    return m_label->text();
}

// A press that clamps back to the current value is ignored. From 9 with a maximum of 8, "up" gives
// clamp(9.5) = 8, which differs, so the value moves to 8 and is emitted.
void VideoStepper::press(double delta)
{
    const double next = stepped(m_value, delta, m_minimum, m_maximum);
    if (next == m_value)
        return;
    m_value = next;
    refresh();
    Q_EMIT valueChosen(next);
}

void VideoStepper::refresh()
{
    // Strict comparisons: a value of 9 above a maximum of 8 disables "up" and leaves "down"
    // enabled.
    m_down->setEnabled(m_value > m_minimum);
    m_up->setEnabled(m_value < m_maximum);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    m_label->setPalette(palette);
}

// Builds three parts in order: the header (number capsule, the "SCÈNE" word, the duration stepper,
// the delete button), the row of kind chips with the screenshot stepper, and the three text
// fields. It then wires every handler and finishes with `refresh()`.
SceneEditorCard::SceneEditorCard(int index, const VideoStoryboard::Scene &scene, int screenshotCount, bool canDelete,
                                 QWidget *parent)
    : QWidget(parent)
    , m_index(index)
    , m_scene(scene)
    , m_screenshotCount(screenshotCount)
    , m_canDelete(canDelete)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new CardFrame(12, false, this);
    outer->addWidget(card);
    QVBoxLayout *column = card->contentLayout();
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_number = new SceneCardNumber(numberText(), card);
    m_number->setFont(Theme::monospacedFont(11, QFont::Bold));
    header->addWidget(m_number);
    auto *word = new QLabel(u"SCÈNE"_s, card);
    word->setFont(Theme::font(FontToken::appKicker));
    QPalette muted = word->palette();
    muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    word->setPalette(muted);
    header->addWidget(word);
    header->addStretch(1);
    m_duration = new VideoStepper(1.5, 8, 0.5, card);
    header->addWidget(m_duration);
    m_delete = sceneCardIconButton(u"trash"_s, u"Supprimer la scène"_s, card);
    header->addWidget(m_delete);
    column->addLayout(header);

    auto *kinds = new QHBoxLayout;
    kinds->setSpacing(4);
    // The labels are matched to `allSceneKinds()` by position: chip i gets entry i.
    const QList<std::pair<QString, QString>> labels{
        {u"Titre"_s, u"textformat.size"_s}, {u"Capture"_s, u"macbook.and.iphone"_s}, {u"Chiffre"_s, u"number"_s}};
    const QList<VideoStoryboard::SceneKind> all = allSceneKinds();
    for (int i = 0; i < all.size(); ++i) {
        auto *chip = new VideoChip(labels.at(i).first, labels.at(i).second, VideoChipLook{10, 8, 4, -1, false, true},
                                   card);
        const VideoStoryboard::SceneKind kind = all.at(i);
        // Each chip captures its own kind by value. Clicking the kind already selected builds an
        // equal scene, which `edit()` ignores.
        connect(chip, &QAbstractButton::clicked, this, [this, kind] {
            VideoStoryboard::Scene next = m_scene;
            next.kind = kind;
            edit(next);
        });
        kinds->addWidget(chip);
        m_kinds.append(chip);
    }
    kinds->addStretch(1);
    // The 0..0 range is only a starting value; `refresh()` sets the real range whenever the
    // stepper is shown.
    m_shot = new VideoStepper(0, 0, 1, card);
    kinds->addWidget(m_shot);
    column->addLayout(kinds);

    m_stat = sceneCardField(u"+37 %"_s, Theme::systemFont(20, QFont::Bold), card);
    tintSceneCardField(m_stat, ColorToken::brand);
    column->addWidget(m_stat);
    m_headline = sceneCardField(u"Titre de la scène"_s, Theme::systemFont(14, QFont::DemiBold), card);
    tintSceneCardField(m_headline, ColorToken::ink);
    column->addWidget(m_headline);
    m_subtext = sceneCardField(u"Sous-titre"_s, Theme::systemFont(12), card);
    tintSceneCardField(m_subtext, ColorToken::inkMuted);
    column->addWidget(m_subtext);

    connect(m_duration, &VideoStepper::valueChosen, this, [this](double value) {
        VideoStoryboard::Scene next = m_scene;
        next.duration = value;
        edit(next);
    });
    connect(m_shot, &VideoStepper::valueChosen, this, [this](double value) {
        VideoStoryboard::Scene next = m_scene;
        // The stepper works in doubles; `lround` turns 2.0 back into index 2.
        next.screenshotIndex = qint64(std::lround(value));
        edit(next);
    });
    // Deleting leaves `m_scene` untouched and only passes the index to the owner.
    connect(m_delete, &QToolButton::clicked, this, [this] { Q_EMIT deleteRequested(m_index); });
    // `textEdited` fires only for user typing, not for `setText`, so the writes in `refresh()`
    // never loop back into `edit()`.
    connect(m_stat, &QLineEdit::textEdited, this, [this](const QString &text) {
        VideoStoryboard::Scene next = m_scene;
        next.stat = text;
        edit(next);
    });
    connect(m_headline, &QLineEdit::textEdited, this, [this](const QString &text) {
        VideoStoryboard::Scene next = m_scene;
        next.headline = text;
        edit(next);
    });
    connect(m_subtext, &QLineEdit::textEdited, this, [this](const QString &text) {
        VideoStoryboard::Scene next = m_scene;
        next.subtext = text;
        edit(next);
    });
    refresh();
}

QString SceneEditorCard::numberText() const
{
    // The number is 1-based with at least two digits: index 0 gives "01", index 11 gives "12".
    return QString::asprintf("%02d", m_index + 1);
}

VideoChip *SceneEditorCard::kindChip(VideoStoryboard::SceneKind kind) const
{
    // For a kind not in the list, `indexOf` returns -1 and `QList::value` then returns a null
    // pointer.
    return m_kinds.value(allSceneKinds().indexOf(kind));
}

void SceneEditorCard::setScene(const VideoStoryboard::Scene &scene)
{
    m_scene = scene;
    refresh();
}

void SceneEditorCard::setScreenshotCount(int count)
{
    m_screenshotCount = count;
    refresh();
}

void SceneEditorCard::setCanDelete(bool canDelete)
{
    m_canDelete = canDelete;
    refresh();
}

void SceneEditorCard::edit(const VideoStoryboard::Scene &scene)
{
    // The equality check stops edits that change nothing from emitting.
    if (scene == m_scene)
        return;
    m_scene = scene;
    refresh();
    // Emitted after `refresh()`, so the widgets already match when listeners react.
    Q_EMIT sceneEdited(m_index, m_scene);
}

void SceneEditorCard::refresh()
{
    m_duration->setValue(m_scene.duration);
    // A duration of 2.5 is labelled "2.5 s".
    m_duration->setLabel(QString::asprintf("%.1f s", m_scene.duration));
    m_delete->setVisible(m_canDelete);
    for (int i = 0; i < m_kinds.size(); ++i)
        m_kinds.at(i)->setSelected(allSceneKinds().at(i) == m_scene.kind);
    // With zero screenshots the stepper stays hidden even on a screenshot scene, which also keeps
    // its range from becoming 0..-1.
    const bool screenshot = m_scene.kind == VideoStoryboard::SceneKind::screenshot && m_screenshotCount >= 1;
    // A change of kind brings the fields of the new kind in and lets the others go, with one spring.
    setVisibleWithMotion(m_shot, screenshot, kSceneFieldAway, Spring::app);
    if (screenshot) {
        // Three screenshots give the range 0..2.
        m_shot->setRange(0, m_screenshotCount - 1);
        m_shot->setValue(double(m_scene.screenshotIndex));
        // Index 1 of 3 is shown as "📸 2/3". A negative index is shown as 1.
        m_shot->setLabel(u"📸 %1/%2"_s.arg(std::max<qint64>(m_scene.screenshotIndex, 0) + 1).arg(m_screenshotCount));
    }
    setVisibleWithMotion(m_stat, m_scene.kind == VideoStoryboard::SceneKind::stat, kSceneFieldAway, Spring::app);
    // The texts are synced even while their fields are hidden, so each field shows current values
    // when its kind comes back.
    setSceneCardText(m_stat, m_scene.stat);
    setSceneCardText(m_headline, m_scene.headline);
    setSceneCardText(m_subtext, m_scene.subtext);
}

} // namespace vesko
