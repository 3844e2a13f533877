/*
 * Builds the animation editor: one FlowChips group per motion field, three PaletteSwatch buttons
 * and a button that draws a new backdrop seed. Every handler copies m_motion, changes one field
 * and passes the copy to edit, which ignores it when nothing changed and otherwise stores it,
 * calls refresh to re-mark the selection and emits motionEdited. refresh finds each field's chip
 * by its position in the matching VideoMotion::all… list, and the handlers read those lists by
 * chip index, so the chip order here must follow the list order. setMotion only updates the
 * display, and setStyle only recolours the swatches.
 */
#include "ui/videostudio/MotionEditor.h"

#include "ui/theme/Spring.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"
#include "ui/videostudio/FlowChips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <limits>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QColor motionEditorHexColor(const QString &hex)
{
    // The leading hexadecimal digits, as many as a colour needs; anything else reads as black.
    QString digits;
    for (const QChar c : hex) {
        // Reading stops at six digits or at the first character that is not a hex digit:
        // "1A2B3C99" reads as 1A2B3C, while "#1A2B3C" yields no digits at all and reads as black.
        if (digits.size() == 6 || !isxdigit(c.toLatin1()))
            break;
        digits.append(c);
    }
    if (digits.size() != 6)
        return Qt::black;
    return QColor::fromString(u'#' + digits);
}

// Builds a row holding a 13 px muted symbol and a demi-bold 12 pt muted title, which the trailing
// stretch keeps to the left.
QWidget *motionEditorHeader(const QString &title, const QString &symbol, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *icon = new QLabel(header);
    icon->setPixmap(Symbols::pixmap(symbol, 13, themeColor(ColorToken::inkMuted), header->devicePixelRatioF()));
    row->addWidget(icon);
    auto *label = new QLabel(title, header);
    label->setFont(Theme::systemFont(12, QFont::DemiBold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    label->setPalette(palette);
    row->addWidget(label);
    row->addStretch(1);
    return header;
}

template <typename T>
int motionEditorIndex(const QList<T> &all, T value)
{
    // indexOf gives -1 for a value that is not in the list, which setSelectedIndex treats as
    // selecting none.
    return int(all.indexOf(value));
}

} // namespace

quint64 randomBackdropSeed(QRandomGenerator &generator)
{
    // Uniform over 0…2^64 − 2, then one more: a draw of the largest value is made again.
    quint64 value = std::numeric_limits<quint64>::max();
    while (value == std::numeric_limits<quint64>::max())
        value = generator.generate64();
    // Value is at most 2^64 − 2 here, so adding one can never wrap to 0.
    return value + 1;
}

QList<QColor> paletteSwatchColors(const VideoStyle &style, int option)
{
    const QList<QColor> brand{motionEditorHexColor(style.primaryHex), motionEditorHexColor(style.secondaryHex),
                              motionEditorHexColor(style.accentHex)};
    QList<QColor> colors;
    // The options rotate the three brand colours; option 1 shows secondary, accent, then primary.
    for (int j = 0; j < 3; ++j)
        colors.append(brand.at((option + j) % 3));
    return colors;
}

PaletteSwatch::PaletteSwatch(int option, QWidget *parent)
    : QAbstractButton(parent)
    , m_option(option)
{
    setCursor(Qt::PointingHandCursor);
    // The accessible name numbers options from 1, while option itself runs from 0.
    setAccessibleName(u"Couleurs %1"_s.arg(option + 1));
    // The size is fixed at 70 × 32; at full selection the 66 × 28 shape scales to 69.96 × 29.68,
    // just inside it.
    setFixedSize(sizeHint());
}

void PaletteSwatch::setColors(const QList<QColor> &colors)
{
    m_colors = colors;
    update();
}

void PaletteSwatch::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    springOrSet(this, "selectedAmount", selected ? 1.0 : 0.0, Spring::app, isVisible());
}

void PaletteSwatch::setSelectedAmount(qreal amount)
{
    m_selectedAmount = amount;
    update();
}

void PaletteSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scale may overshoot with the spring; the colours stay between their two ends.
    const qreal scale = 1.0 + 0.06 * m_selectedAmount;
    const qreal amount = std::clamp(m_selectedAmount, 0.0, 1.0);
    const QSizeF size(66 * scale, 28 * scale);
    const QRectF box(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainterPath shape;
    shape.addRoundedRect(box, 8 * scale, 8 * scale);
    painter.save();
    painter.setClipPath(shape);
    // With no colours nothing is filled, and only the outline is drawn.
    for (int j = 0; j < m_colors.size(); ++j) {
        const qreal w = box.width() / m_colors.size();
        // Each band overlaps the next by half a pixel so no seam shows between them; the clip
        // trims the bands to the rounded shape.
        painter.fillRect(QRectF(box.left() + j * w, box.top(), w + 0.5, box.height()), m_colors.at(j));
    }
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    // As the selection grows, the outline moves from the line colour to the brand colour and
    // widens from 1 to 2.5 px.
    painter.setPen(
        QPen(mixedColor(themeColor(ColorToken::line), themeColor(ColorToken::brand), amount), 1 + 1.5 * amount));
    painter.drawPath(shape);
}

void PaletteSwatch::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    finishSprings(this); // nothing moves while hidden
}

MotionEditor::MotionEditor(const VideoMotion &motion, const VideoStyle &style, QWidget *parent)
    : QScrollArea(parent)
    , m_motion(motion)
{
    setFrameShape(QFrame::NoFrame);
    // A resizable widget with no horizontal scroll bar keeps the content as wide as the viewport,
    // so each FlowChips reflows its columns instead of scrolling sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(18);
    // Each section puts its header 8 px above its control and is appended to the column, so
    // sections appear in the order they are built.
    const auto section = [content, column](const QString &title, const QString &symbol, QWidget *control) {
        auto *box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(motionEditorHeader(title, symbol, content));
        box->addWidget(control);
        column->addLayout(box);
    };
    // This order must match VideoMotion::allTextAnimations(), because the chosen index is passed
    // straight to at(i) below.
    m_text = new FlowChips({{u"Montée"_s, u"arrow.up"_s},
                            {u"Glissé"_s, u"arrow.left.and.right"_s},
                            {u"Zoom"_s, u"plus.magnifyingglass"_s},
                            {u"Balayage"_s, u"rectangle.righthalf.inset.filled"_s},
                            {u"Machine à écrire"_s, u"character.cursor.ibeam"_s}},
                           content);
    section(u"Texte"_s, u"textformat"_s, m_text);
    m_transition = new FlowChips({{u"Envol"_s, u"arrow.up.to.line"_s},
                                  {u"Fondu"_s, u"circle.lefthalf.filled"_s},
                                  {u"Poussée"_s, u"arrow.right.to.line"_s},
                                  {u"Zoom"_s, u"arrow.up.left.and.arrow.down.right"_s}},
                                 content);
    section(u"Transition entre scènes"_s, u"rectangle.2.swap"_s, m_transition);
    m_backdrop = new FlowChips({{u"Aurore"_s, u"aqi.medium"_s},
                                {u"Grille"_s, u"grid"_s},
                                {u"Projecteur"_s, u"light.max"_s},
                                {u"Rayures"_s, u"line.diagonal"_s},
                                {u"Épuré"_s, u"circle"_s}},
                               content);
    section(u"Fond animé"_s, u"sparkles.rectangle.stack"_s, m_backdrop);
    m_pace = new FlowChips({{u"Posé"_s, u"tortoise"_s}, {u"Équilibré"_s, u"figure.walk"_s}, {u"Nerveux"_s, u"hare"_s}},
                           content);
    section(u"Rythme"_s, u"metronome"_s, m_pace);
    m_alignment = new FlowChips({{u"À gauche"_s, u"text.alignleft"_s}, {u"Centré"_s, u"text.aligncenter"_s}}, content);
    section(u"Alignement des titres"_s, u"text.aligncenter"_s, m_alignment);

    auto *swatches = new QWidget(content);
    auto *swatchRow = new QHBoxLayout(swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(10);
    for (int option = 0; option < 3; ++option) {
        auto *swatch = new PaletteSwatch(option, swatches);
        connect(swatch, &QAbstractButton::clicked, this, [this, option] {
            VideoMotion next = m_motion;
            // The swatch's option number, 0 to 2, is stored directly as the palette.
            next.palette = option;
            edit(next);
        });
        swatchRow->addWidget(swatch);
        m_swatches.append(swatch);
    }
    swatchRow->addStretch(1);
    section(u"Couleurs"_s, u"paintpalette"_s, swatches);

    m_seed = new ThemedButton(u"Varier les mouvements du fond"_s, ButtonKind::secondary, true, content);
    m_seed->setIcon(Symbols::icon(u"wand.and.rays"_s, themeColor(ColorToken::ink)));
    column->addWidget(m_seed);
    column->addStretch(1);
    setWidget(content);
    content->setAutoFillBackground(false);

    connect(m_text, &FlowChips::chosen, this, [this](int i) {
        VideoMotion next = m_motion;
        next.text = VideoMotion::allTextAnimations().at(i);
        edit(next);
    });
    connect(m_transition, &FlowChips::chosen, this, [this](int i) {
        VideoMotion next = m_motion;
        next.transition = VideoMotion::allTransitions().at(i);
        edit(next);
    });
    connect(m_backdrop, &FlowChips::chosen, this, [this](int i) {
        VideoMotion next = m_motion;
        next.backdrop = VideoMotion::allBackdrops().at(i);
        edit(next);
    });
    connect(m_pace, &FlowChips::chosen, this, [this](int i) {
        VideoMotion next = m_motion;
        next.pace = VideoMotion::allPaces().at(i);
        edit(next);
    });
    connect(m_alignment, &FlowChips::chosen, this, [this](int i) {
        VideoMotion next = m_motion;
        next.alignment = VideoMotion::allAlignments().at(i);
        edit(next);
    });
    connect(m_seed, &QAbstractButton::clicked, this, [this] {
        VideoMotion next = m_motion;
        // Each press draws a new nonzero seed from the system generator.
        next.seed = randomBackdropSeed(*QRandomGenerator::system());
        edit(next);
    });
    // The swatches get their colours first; refresh then marks the initial selection.
    setStyle(style);
    refresh();
}

// No signal is emitted here, so an owner that pushes a motion back does not receive it again as an
// edit.
void MotionEditor::setMotion(const VideoMotion &motion)
{
    m_motion = motion;
    refresh();
}

void MotionEditor::setStyle(const VideoStyle &style)
{
    for (PaletteSwatch *swatch : std::as_const(m_swatches))
        swatch->setColors(paletteSwatchColors(style, swatch->option()));
}

void MotionEditor::edit(const VideoMotion &motion)
{
    // chosen also fires for the chip that is already selected, and the equality check keeps such a
    // press from emitting.
    if (motion == m_motion)
        return;
    m_motion = motion;
    refresh();
    Q_EMIT motionEdited(m_motion);
}

void MotionEditor::refresh()
{
    m_text->setSelectedIndex(motionEditorIndex(VideoMotion::allTextAnimations(), m_motion.text));
    m_transition->setSelectedIndex(motionEditorIndex(VideoMotion::allTransitions(), m_motion.transition));
    m_backdrop->setSelectedIndex(motionEditorIndex(VideoMotion::allBackdrops(), m_motion.backdrop));
    m_pace->setSelectedIndex(motionEditorIndex(VideoMotion::allPaces(), m_motion.pace));
    m_alignment->setSelectedIndex(motionEditorIndex(VideoMotion::allAlignments(), m_motion.alignment));
    // A palette value outside 0 to 2 leaves every swatch unselected.
    for (PaletteSwatch *swatch : std::as_const(m_swatches))
        swatch->setSelected(m_motion.palette == swatch->option());
}

} // namespace vesko
