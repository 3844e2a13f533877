/*
 * Implements the studio's settings widgets. StudioBusyButton swaps a ThemedButton's icon between
 * its symbol and spinner frames driven by a 60 ms timer. The panels write user edits into the
 * shared StudioState and, on its changed signal, reload only the flagged fields, comparing text
 * first so the field being typed in is not reset. The brief panel enables its two AI buttons from
 * the state and the provider callback and turns them busy from the state's working value; the
 * format panel checks the button whose format matches the state's. Theme changes restyle or
 * repaint.
 */
#include "ui/studio/StudioPanels.h"

#include "ui/common/FieldRow.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/studio/StudioSpinner.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// One segment of the mode switch: a symbol and a label, ink when current, muted otherwise.
class StudioModeSegment : public QAbstractButton {
public:
    // Whether the segment is current is fixed here; nothing in this code changes it afterwards.
    StudioModeSegment(const QString &label, const QString &symbol, bool current)
        : m_symbol(symbol)
        , m_current(current)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
    }
    bool current() const { return m_current; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(Theme::systemFont(12, QFont::DemiBold));
        // Width is 12 padding, 14 for the symbol, 6 gap, the text and 12 padding: a 50-pixel label
        // gives 94. Height is 6, the taller of 14 and the font height, then 6.
        return {12 + 14 + 6 + metrics.horizontalAdvance(text()) + 12, 6 + std::max(14, metrics.height()) + 6};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The current segment gets a faint shadow one pixel lower, covered by the raised fill, so
        // only a sliver shows at the bottom.
        if (m_current) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 15));
            painter.drawRoundedRect(QRectF(rect()).translated(0, 1), 8, 8);
            painter.setBrush(themeColor(ColorToken::surfaceRaised));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        QColor ink = themeColor(m_current ? ColorToken::ink : ColorToken::inkMuted);
        // A disabled segment draws its symbol and text at 45% of the ink's opacity.
        if (!isEnabled())
            ink = withOpacity(ink, 0.45);
        painter.drawPixmap(12, (height() - 14) / 2, Symbols::pixmap(m_symbol, 14, ink, devicePixelRatioF()));
        painter.setFont(Theme::systemFont(12, QFont::DemiBold));
        painter.setPen(ink);
        // The text starts at 32, after the padding, symbol and gap.
        painter.drawText(QRectF(12 + 14 + 6, 0, width() - 32, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
    bool m_current;
};

// White on a primary (filled) button, ink otherwise. It is passed as a function so
// StudioBusyButton can recompute the tint after a theme change.
QColor studioPanelsButtonTint(bool primary)
{
    return primary ? QColor(Qt::white) : themeColor(ColorToken::ink);
}

void studioPanelsPalette(QWidget *widget, ColorToken token)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, themeColor(token));
    // Text and PlaceholderText are set as well, covering the edit's typed and placeholder text.
    palette.setColor(QPalette::Text, themeColor(ColorToken::ink));
    palette.setColor(QPalette::PlaceholderText, withOpacity(themeColor(ColorToken::inkMuted), 0.8));
    widget->setPalette(palette);
}

} // namespace

// The timer is parented to the button and the timeout connection uses the button as context, so
// both end with the button.
StudioBusyButton::StudioBusyButton(ThemedButton *button, QString symbol, QColor (*tint)(bool primary))
    : m_button(button)
    , m_symbol(std::move(symbol))
    , m_tint(tint)
    , m_timer(new QTimer(button))
{
    m_button->setIconSize(QSize(13, 13));
    m_timer->setInterval(60);
    QObject::connect(m_timer, &QTimer::timeout, button, [this] {
        // Each tick turns the arc 30 degrees: 12 frames of 60 ms, so one turn takes 720 ms.
        m_angle = std::fmod(m_angle + 30, 360.0);
        restyle();
    });
    restyle();
}

void StudioBusyButton::setBusy(bool busy)
{
    // Returning early keeps a repeated setBusy(true) from restarting the running timer.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        m_timer->start();
    else
        m_timer->stop();
    restyle();
}

void StudioBusyButton::restyle()
{
    // The tint is asked for again on every restyle, so the button's kind and the current theme are
    // read fresh.
    const QColor tint = m_tint(m_button->kind() == ButtonKind::primary);
    if (m_busy)
        m_button->setIcon(QIcon(StudioSpinner::frame(13, m_angle, tint, m_button->devicePixelRatioF())));
    else
        m_button->setIcon(Symbols::icon(m_symbol, tint));
}

// ---------------------------------------------------------------------------------------------------------------

StudioModeSwitch::StudioModeSwitch(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    // "Visuels" is always the current segment; a click on "Vidéos" only emits videoRequested.
    m_visual = new StudioModeSegment(u"Visuels"_s, u"photo.on.rectangle.angled"_s, true);
    m_video = new StudioModeSegment(u"Vidéos"_s, u"film.stack"_s, false);
    layout->addWidget(m_visual);
    layout->addWidget(m_video);
    connect(m_video, &QAbstractButton::clicked, this, &StudioModeSwitch::videoRequested);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void StudioModeSwitch::setVideoEnabled(bool enabled, const QString &reason)
{
    m_video->setEnabled(enabled);
    // The reason shows as a tooltip only while the segment is disabled.
    m_video->setToolTip(enabled ? QString() : reason);
}

void StudioModeSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(themeColor(ColorToken::line), 0.5));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---------------------------------------------------------------------------------------------------------------

StudioBriefPanel::StudioBriefPanel(StudioState &state, std::function<bool()> defaultProviderUsable, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_usable(std::move(defaultProviderUsable))
{
    // The 14-pixel margins leave room for the rounded, brand-tinted panel background drawn in
    // paintEvent.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    m_symbol = new QLabel;
    m_symbol->setFixedSize(14, 14);
    m_pulse = new MotionPulse(m_symbol); // the symbol dims and comes back while the AI writes
    title->addWidget(m_symbol);
    auto *label = new QLabel(u"Brief"_s);
    label->setFont(Theme::systemFont(13, QFont::DemiBold));
    title->addWidget(label);
    title->addStretch(1);
    layout->addLayout(title);

    m_brief = new GrowingTextEdit(2, 4);
    m_brief->setPlaceholderText(u"Ex. : annonce du paiement en ligne, 3x moins d'impayés"_s);
    m_brief->setAccessibleName(u"Brief"_s);
    m_brief->setFont(Theme::font(FontToken::appBody));
    m_brief->setFrameShape(QFrame::NoFrame);
    m_brief->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The edit is frameless and transparent so the rounded field box that paintEvent draws behind
    // it shows through.
    m_brief->viewport()->setAutoFillBackground(false);
    m_brief->setAttribute(Qt::WA_TranslucentBackground);
    m_brief->document()->setDocumentMargin(10);
    layout->addWidget(m_brief);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_write = new ThemedButton(u"Écrire le visuel"_s, ButtonKind::secondary, true);
    m_fullPost = new ThemedButton(u"Publication complète"_s, ButtonKind::primary, true);
    m_fullPost->setToolTip(u"L'IA écrit les textes de chaque réseau et le visuel, puis ouvre la publication prête à "
                           u"planifier."_s);
    // Both wrappers share one tint function, which picks white or ink from each button's kind.
    m_writeBusy = std::make_unique<StudioBusyButton>(m_write, u"text.badge.star"_s, &studioPanelsButtonTint);
    m_fullPostBusy = std::make_unique<StudioBusyButton>(m_fullPost, u"bolt.fill"_s, &studioPanelsButtonTint);
    buttons->addWidget(m_write);
    buttons->addStretch(1);
    buttons->addWidget(m_fullPost);
    layout->addLayout(buttons);

    connect(m_write, &QAbstractButton::clicked, this, &StudioBriefPanel::writeRequested);
    connect(m_fullPost, &QAbstractButton::clicked, this, &StudioBriefPanel::fullPostRequested);
    // Typing writes the brief into the state; the state's changed signal then comes back through
    // the handler below.
    connect(m_brief, &GrowingTextEdit::textEdited, this, [this](const QString &text) { m_state.setBrief(text); });
    connect(&m_state, &StudioState::changed, this, [this](StudioState::Fields fields) {
        // The field is replaced only when the brief was flagged and its text differs, so the
        // user's own edit echoing back leaves the cursor where it is.
        if (fields & StudioState::Field::brief && m_brief->toPlainText() != m_state.brief())
            m_brief->setTextQuietly(m_state.brief());
        refresh();
    });
    // Colours are baked into the palette and the icon pixmaps, so a theme change must rebuild
    // them.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        studioPanelsPalette(m_brief, ColorToken::ink);
        m_writeBusy->restyle();
        m_fullPostBusy->restyle();
        refresh();
    });
    studioPanelsPalette(m_brief, ColorToken::ink);
    m_brief->setTextQuietly(m_state.brief());
    refresh();
}

StudioBriefPanel::~StudioBriefPanel() = default;

void StudioBriefPanel::refresh()
{
    const std::optional<StudioState::Working> working = m_state.working();
    // An empty callback counts as an unusable provider.
    const bool enabled = m_state.aiActionsEnabled(m_usable && m_usable());
    m_write->setEnabled(enabled);
    m_fullPost->setEnabled(enabled);
    // An empty optional equals no Working value, so neither button is busy when nothing is
    // working.
    m_writeBusy->setBusy(working == StudioState::Working::writing);
    m_fullPostBusy->setBusy(working == StudioState::Working::fullPost);
    m_pulse->setActive(working == StudioState::Working::writing || working == StudioState::Working::fullPost);
    // The symbol is drawn again on each refresh so it takes the brand colour of the current theme.
    m_symbol->setPixmap(Symbols::pixmap(u"sparkles", 14, themeColor(ColorToken::brand), devicePixelRatioF()));
}

void StudioBriefPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(withOpacity(themeColor(ColorToken::brandSoft), 0.35));
    painter.setPen(QPen(withOpacity(themeColor(ColorToken::brand), 0.25), 1));
    // The half-pixel inset puts the 1-pixel pen on pixel centres so the border is crisp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The brief field's box.
    const QRectF field = QRectF(m_brief->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The box under the transparent edit gets a brand-tinted border while the edit has focus and
    // the line colour otherwise.
    painter.setBrush(themeColor(ColorToken::canvas));
    painter.setPen(
        QPen(m_brief->hasFocus() ? withOpacity(themeColor(ColorToken::brand), 0.6) : themeColor(ColorToken::line), 1));
    painter.drawRoundedRect(field, 9, 9);
}

// ---------------------------------------------------------------------------------------------------------------

StudioTextsPanel::StudioTextsPanel(StudioState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SectionLabel(u"Textes"_s));

    const auto line = [](const QString &placeholder) {
        auto *field = new QLineEdit;
        field->setPlaceholderText(placeholder);
        return field;
    };
    // Tab moves focus rather than inserting a tab character, as in the single-line fields.
    const auto growing = [](const QString &placeholder) {
        auto *field = new GrowingTextEdit(1, 3);
        field->setPlaceholderText(placeholder);
        field->setTabChangesFocus(true);
        field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return field;
    };
    m_eyebrow = line(u"NOUVEAU"_s);
    m_headline = growing(u"Le paiement en ligne arrive"_s);
    m_subtext = growing(u"Le bénéfice clé, en une phrase."_s);
    m_stat = line(u"+37 %"_s);
    m_callToAction = line(u"Essai gratuit"_s);
    layout->addWidget(new FieldRow(u"Sur-titre"_s, m_eyebrow));
    layout->addWidget(new FieldRow(u"Titre"_s, m_headline));
    layout->addWidget(new FieldRow(u"Sous-titre"_s, m_subtext));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new FieldRow(u"Chiffre clé"_s, m_stat), 1);
    row->addWidget(new FieldRow(u"Appel à l'action"_s, m_callToAction), 1);
    layout->addLayout(row);

    // Every field's edit runs the same handler, which sends all five texts at once.
    for (QLineEdit *field : {m_eyebrow, m_stat, m_callToAction})
        connect(field, &QLineEdit::textEdited, this, &StudioTextsPanel::edited);
    for (GrowingTextEdit *field : {m_headline, m_subtext})
        connect(field, &GrowingTextEdit::textEdited, this, &StudioTextsPanel::edited);
    connect(&m_state, &StudioState::changed, this, [this](StudioState::Fields fields) {
        if (fields & StudioState::Field::content)
            load();
    });
    load();
}

void StudioTextsPanel::edited()
{
    // The whole content is rebuilt from all five fields, so an edit in any one of them replaces
    // the state's content as a unit.
    VisualContent content;
    content.eyebrow = m_eyebrow->text();
    content.headline = m_headline->toPlainText();
    content.subtext = m_subtext->toPlainText();
    content.stat = m_stat->text();
    content.callToAction = m_callToAction->text();
    m_state.setContent(content);
}

void StudioTextsPanel::load()
{
    const VisualContent &content = m_state.content();
    // Only what differs is replaced, so the field being typed in keeps its cursor.
    const auto setLine = [](QLineEdit *field, const QString &text) {
        if (field->text() != text)
            field->setText(text);
    };
    const auto setGrowing = [](GrowingTextEdit *field, const QString &text) {
        if (field->toPlainText() != text)
            field->setTextQuietly(text);
    };
    setLine(m_eyebrow, content.eyebrow);
    setGrowing(m_headline, content.headline);
    setGrowing(m_subtext, content.subtext);
    setLine(m_stat, content.stat);
    setLine(m_callToAction, content.callToAction);
}

// ---------------------------------------------------------------------------------------------------------------

StudioFormatButton::StudioFormatButton(VisualFormat format, QWidget *parent)
    : QAbstractButton(parent)
    , m_format(format)
{
    setText(StudioState::formatLabel(format));
    setAccessibleName(text());
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Expanding width together with stretch 1 in the format row gives every format button an equal
    // share.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize StudioFormatButton::sizeHint() const
{
    const QFontMetrics metrics(Theme::systemFont(10, QFont::Medium));
    // Height is 8 padding, a 30-pixel box for the shape, a 5-pixel gap, the label and 8 padding;
    // 60 is the preferred width.
    return {60, 8 + 30 + 5 + metrics.height() + 8};
}

void StudioFormatButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    painter.setBrush(themeColor(selected ? ColorToken::brandSoft : ColorToken::surfaceRaised));
    painter.setPen(QPen(selected ? withOpacity(themeColor(ColorToken::brand), 0.5) : themeColor(ColorToken::line), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    const QSize pixels = pixelSize(m_format);
    const qreal ratio = qreal(pixels.width()) / pixels.height();
    // The shape fits a 26-pixel square by aspect ratio: a 1080x1350 format, ratio 0.8, draws 20.8
    // wide by 26 high.
    const QSizeF shape = ratio >= 1 ? QSizeF(26, 26 / ratio) : QSizeF(26 * ratio, 26);
    // The vertical centre 23 is the 8-pixel top padding plus half of the 30-pixel shape box.
    const QPointF centre(width() / 2.0, 8 + 15);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(themeColor(selected ? ColorToken::brand : ColorToken::inkMuted), 1.5));
    painter.drawRoundedRect(QRectF(centre - QPointF(shape.width() / 2, shape.height() / 2), shape), 3, 3);

    painter.setFont(Theme::systemFont(10, QFont::Medium));
    painter.setPen(themeColor(selected ? ColorToken::ink : ColorToken::inkMuted));
    // The label fills the band below the shape box, inside the bottom padding.
    painter.drawText(QRectF(0, 8 + 30 + 5, width(), height() - 8 - 30 - 5 - 8), Qt::AlignHCenter | Qt::AlignTop,
                     text());
}

StudioFormatPanel::StudioFormatPanel(StudioState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SectionLabel(u"Format"_s));
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    for (VisualFormat format : allVisualFormats()) {
        auto *button = new StudioFormatButton(format);
        // The initial check comes from the state; the button sets none of it by itself.
        button->setChecked(format == m_state.format());
        // A checkable button toggles on click, so clicking the selected one would uncheck it;
        // after setting the format, every button is re-checked from the state.
        connect(button, &QAbstractButton::clicked, this, [this, format] {
            m_state.setFormat(format);
            for (StudioFormatButton *b : std::as_const(m_buttons))
                b->setChecked(b->format() == m_state.format());
        });
        m_buttons.append(button);
        row->addWidget(button, 1);
    }
    layout->addLayout(row);
    connect(&m_state, &StudioState::changed, this, [this](StudioState::Fields fields) {
        // A format set elsewhere, such as by the page, is mirrored into the buttons here.
        if (fields & StudioState::Field::format) {
            for (StudioFormatButton *b : std::as_const(m_buttons))
                b->setChecked(b->format() == m_state.format());
        }
    });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

// Returns nullptr when no button has the given format.
StudioFormatButton *StudioFormatPanel::button(VisualFormat format) const
{
    for (StudioFormatButton *b : m_buttons) {
        if (b->format() == format)
            return b;
    }
    return nullptr;
}

} // namespace vesko
