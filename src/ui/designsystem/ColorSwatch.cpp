/*
 * deleteBadge paints the badge into a pixmap at the device pixel ratio, and DeleteBadgeButton
 * repaints it on each paint. ColorWell keeps at most one colour dialog open and reports each new
 * pick through colorEdited. ColorSwatch updates its code label and eases its band before
 * forwarding a pick, while its setHex updates without emitting. MiniSwatch forwards its well's
 * picks and its badge's clicks. A theme change restyles the swatch's labels.
 */
#include "ui/designsystem/ColorSwatch.h"

#include "model/Color.h"
#include "ui/theme/Ease.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

#include <QColorDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

QPixmap deleteBadge(qreal size, qreal opacity, qreal devicePixelRatio)
{
    // The pixmap is sized in device pixels from the logical size rounded up: a 12 px badge at
    // ratio 2 is 24 × 24.
    QPixmap pixmap(QSize(int(std::ceil(size)), int(std::ceil(size))) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, float(opacity)));
    painter.drawEllipse(QRectF(0, 0, size, size));
    // The pen width is a ninth of the size with a floor of 1.2. A 12 px badge gets about 1.33.
    painter.setPen(QPen(Qt::white, std::max(1.2, size / 9), Qt::SolidLine, Qt::RoundCap));
    // The cross is inset 32 % on each side: on 12 px it runs from 3.84 to 8.16.
    const qreal m = size * 0.32;
    painter.drawLine(QPointF(m, m), QPointF(size - m, size - m));
    painter.drawLine(QPointF(size - m, m), QPointF(m, size - m));
    return pixmap;
}

DeleteBadgeButton::DeleteBadgeButton(int size, qreal opacity, const QString &name, QWidget *parent)
    : QAbstractButton(parent)
    , m_opacity(opacity)
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name);
}

void DeleteBadgeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The width serves as the size because the button is fixed square.
    painter.drawPixmap(0, 0, deleteBadge(width(), m_opacity, devicePixelRatioF()));
}

ColorWell::ColorWell(int size, QWidget *parent)
    : QAbstractButton(parent)
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(u"Choisir la couleur"_s);
    connect(this, &QAbstractButton::clicked, this, &ColorWell::openDialog);
}

void ColorWell::setHex(const QString &hex)
{
    m_hex = hex;
    update();
}

QColorDialog *ColorWell::dialog() const
{
    return qobject_cast<QColorDialog *>(m_dialog.data());
}

void ColorWell::openDialog()
{
    // A second click while the dialog is open does nothing. WA_DeleteOnClose deletes the dialog on
    // close, which nulls the QPointer and allows the next open.
    if (m_dialog)
        return;
    // The dialog is parented to the window so the window-modal dialog covers that window. It
    // starts from the well's current colour.
    auto *dialog = new QColorDialog(Color::fromHex(m_hex), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    // Fires on every current-colour change while the user moves through the dialog, not only on
    // accept. The comparison skips colours that map to the hex already held.
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor &color) {
        const QString hex = Color::hexString(color);
        if (hex == m_hex)
            return;
        m_hex = hex;
        update();
        Q_EMIT colorEdited(hex);
    });
    m_dialog = dialog;
    dialog->open();
}

void ColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1 px inset keeps the outline inside the widget. The inner disc, inset 3 px more, shows
    // the colour inside a raised ring.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(themeColor(ColorToken::line), 1));
    painter.setBrush(themeColor(ColorToken::surfaceRaised));
    painter.drawEllipse(box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::fromHex(m_hex));
    painter.drawEllipse(box.adjusted(3, 3, -3, -3));
}

ColorSwatch::ColorSwatch(const QString &role, const QString &hex, QWidget *parent)
    : QWidget(parent)
    , m_hex(hex)
    , m_band(Color::fromHex(hex))
{
    auto *layout = new QVBoxLayout(this);
    // The top margin leaves room for the 64 px band plus 7 px of padding above the labels.
    layout->setContentsMargins(9, 64 + 7, 9, 7);
    layout->setSpacing(1);
    m_role = new QLabel(role);
    m_role->setFont(Theme::systemFont(11, QFont::DemiBold));
    layout->addWidget(m_role);
    m_code = new QLabel;
    m_code->setFont(Theme::monospacedFont(10));
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_code);
    m_well = new ColorWell(22, this);
    m_well->setHex(hex);
    // Kept in place but nearly invisible until the pointer comes.
    auto *opacity = new QGraphicsOpacityEffect(m_well);
    // The well is not hidden, so it keeps its place and still receives clicks.
    opacity->setOpacity(0.001);
    m_well->setGraphicsEffect(opacity);
    connect(m_well, &ColorWell::colorEdited, this, [this](const QString &picked) {
        // The stored hex changes before the signal, so if the model echoes the same value back,
        // setHex returns early.
        m_hex = picked;
        showHex();
        Q_EMIT colorEdited(picked);
    });
    setAccessibleName(role);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, &ColorSwatch::restyle);
    restyle();
}

void ColorSwatch::setHex(const QString &hex)
{
    // An echo of the current value neither restarts the band's easing nor relabels the code.
    if (hex == m_hex)
        return;
    m_hex = hex;
    m_well->setHex(hex);
    showHex();
}

void ColorSwatch::showHex()
{
    // The last argument is the widget's visibility.
    easeOrSet(this, "bandColor", Color::fromHex(m_hex), 300, isVisible());
    restyle();
}

void ColorSwatch::setBandColor(const QColor &color)
{
    m_band = color;
    update();
}

QString ColorSwatch::code() const
{
    return m_code->text();
}

void ColorSwatch::restyle()
{
    // Upper case after a "#": "1a2b3c" shows as "#1A2B3C".
    m_code->setText(u"#"_s + m_hex.toUpper());
    QPalette muted = m_code->palette();
    muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    m_code->setPalette(muted);
    QPalette ink = m_role->palette();
    ink.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
    m_role->setPalette(ink);
    update();
}

void ColorSwatch::setHovering(bool hovering)
{
    m_hovering = hovering;
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_well->graphicsEffect()))
        effect->setOpacity(hovering ? 1.0 : 0.001);
}

void ColorSwatch::enterEvent(QEnterEvent *)
{
    setHovering(true);
}

void ColorSwatch::leaveEvent(QEvent *)
{
    setHovering(false);
}

void ColorSwatch::resizeEvent(QResizeEvent *)
{
    // Puts the well 6 px inside the band's bottom-right corner: a 22 px well gets its top at 64 −
    // 22 − 6 = 36.
    m_well->move(width() - m_well->width() - 6, 64 - m_well->height() - 6);
}

void ColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px border on pixel rows.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    painter.fillPath(shape, themeColor(ColorToken::canvas));
    painter.save();
    painter.setClipPath(shape);
    // Filled under the rounded clip, so the band follows the card's top corners.
    painter.fillRect(QRectF(0, 0, width(), 64), m_band);
    painter.restore();
    painter.setPen(QPen(themeColor(ColorToken::line), 1));
    painter.drawPath(shape);
}

MiniSwatch::MiniSwatch(const QString &hex, QWidget *parent)
    : QWidget(parent)
    , m_well(new ColorWell(26, this))
    , m_delete(new DeleteBadgeButton(12, 0.6, u"Supprimer"_s))
{
    setFixedSize(32, 32);
    // The well sits 6 px down in the 32 px square, which leaves the top-right corner for the
    // badge.
    m_well->move(0, 6);
    m_well->setHex(hex);
    m_delete->setParent(this);
    // 32 − 12 = 20 puts the badge flush with the right edge, overlapping the well.
    m_delete->move(32 - 12, 0);
    m_delete->hide();
    connect(m_well, &ColorWell::colorEdited, this, &MiniSwatch::colorEdited);
    connect(m_delete, &QAbstractButton::clicked, this, &MiniSwatch::deleteRequested);
}

void MiniSwatch::enterEvent(QEnterEvent *)
{
    m_delete->show();
    // Raising the badge keeps it above the well where the two overlap.
    m_delete->raise();
}

void MiniSwatch::leaveEvent(QEvent *)
{
    m_delete->hide();
}

void ColorSwatch::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    finishSprings(this); // nothing moves while hidden
}

} // namespace vesko
