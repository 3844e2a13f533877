/*
 * A brand-kit logo tile that paints its own background, picture or drop symbol and outline, and
 * animates two properties: hoverAmount, a growth of up to 2 %, and imageAmount, a new picture's
 * fade and scale from 85 %. The owner pushes bytes in with setData; the slot decodes them only for
 * display and keeps a copy just to tell a new picture from the same one. Chooser selections and
 * drops go through takeSources into intake. There, ImageIntake checks the sources off the main
 * thread, and taken or refused is emitted unless m_choice moved on meanwhile, which a removal or a
 * newer intake causes.
 */
#include "ui/designsystem/LogoSlot.h"

#include "ui/designsystem/ColorSwatch.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr int kLogoSlotTileHeight = 96;

// The logo at about the tile's size; a null image when the bytes no longer decode (or are beyond the caps).
QImage logoSlotPicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The header is read first, so an unreadable image or one above the pixel cap is refused
    // before any pixel is decoded.
    if (!size.isValid() || ImageIntake::exceeds(size, ImageIntake::maxPixels))
        return {};
    // Images taller than 192 px are decoded already scaled, within 1000 × 192. For example, 800 ×
    // 600 is read as 256 × 192 and 4000 × 200 as 1000 × 50; shorter images decode at full size.
    if (size.height() > 2 * kLogoSlotTileHeight)
        reader.setScaledSize(size.scaled(1000, 2 * kLogoSlotTileHeight, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

LogoSlot::LogoSlot(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_background(themeColor(ColorToken::canvas))
    , m_title(new QLabel(title))
    , m_remove(new DeleteBadgeButton(16, 0.5, u"Retirer"_s))
{
    auto *column = new QVBoxLayout(this);
    // The top margin reserves the tile's band, so the title sits 6 px under the tile.
    column->setContentsMargins(0, kLogoSlotTileHeight + 6, 0, 0);
    column->setSpacing(0);
    m_title->setFont(Theme::font(FontToken::appKicker));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);
    // The badge is a child placed by resizeEvent. It shows only while the pointer is over a slot
    // that holds bytes.
    m_remove->setParent(this);
    m_remove->hide();
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(90);
    setAccessibleName(title);
    // The slot itself clears nothing; the owner is expected to answer with setData.
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        ++m_choice; // a file still being checked no longer comes in
        Q_EMIT removeRequested();
    });
    const auto restyle = [this] {
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        m_title->setPalette(palette);
        update();
    };
    connect(&Theme::instance(), &Theme::changed, this, restyle);
    restyle();
}

void LogoSlot::setData(const std::optional<QByteArray> &data)
{
    m_hasData = data.has_value();
    // Only bytes that differ from the last shown ones replay the entry motion. Nullopt is never
    // new but resets m_shownBytes, so the same bytes set afterwards count as new again.
    const bool newBytes = data && *data != m_shownBytes;
    m_shownBytes = data.value_or(QByteArray());
    // Decoded on the main thread on every call, even when the bytes are unchanged.
    m_image = data ? logoSlotPicture(*data) : QImage();
    m_remove->setVisible(m_hovering && m_hasData);
    // A new picture comes in from 85 % as it fades in.
    if (!m_image.isNull() && newBytes && isVisible()) {
        m_imageAmount = 0;
        animateWithSpring(this, "imageAmount", 1.0, Spring::gentle);
    }
    update();
}

void LogoSlot::setHoverAmount(qreal amount)
{
    m_hoverAmount = amount;
    update();
}

void LogoSlot::setImageAmount(qreal amount)
{
    m_imageAmount = amount;
    update();
}

void LogoSlot::hideEvent(QHideEvent *event)
{
    // Nothing moves while hidden: what was on its way is at its end.
    QWidget::hideEvent(event);
    // Each direct-child property animation jumps to its end, and the values are then forced to
    // their resting states.
    for (QPropertyAnimation *animation : findChildren<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly))
        animation->setCurrentTime(animation->totalDuration());
    m_hovering = false;
    m_remove->hide();
    setHoverAmount(0);
    setImageAmount(1);
}

void LogoSlot::setBackground(const QColor &color)
{
    if (color == m_background)
        return;
    m_background = color;
    update();
}

QRectF LogoSlot::tileRect() const
{
    return QRectF(0, 0, width(), kLogoSlotTileHeight);
}

void LogoSlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF tile = tileRect().adjusted(1, 1, -1, -1);
    if (m_hoverAmount != 0) {
        const QPointF centre = tile.center();
        // The tile grows about its centre by up to 2 %. For example, a 118 × 94 rect becomes
        // 120.36 × 95.88.
        const qreal grow = 1 + 0.02 * m_hoverAmount;
        tile = QRectF(0, 0, tile.width() * grow, tile.height() * grow);
        tile.moveCenter(centre);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(tile, 14, 14);
    if (!m_image.isNull()) {
        // The picture is fitted whole inside a 14 px padding, aspect ratio kept.
        const QRectF inner = tile.adjusted(14, 14, -14, -14);
        // Clamping to 1.1 lets a spring overshoot enlarge the picture to 101.5 % while opacity
        // stays capped at 1. An undershoot below 0 holds at 85 % and fully transparent.
        const qreal come = std::clamp(m_imageAmount, 0.0, 1.1);
        QSizeF fitted = QSizeF(m_image.size()).scaled(inner.size(), Qt::KeepAspectRatio) * (0.85 + 0.15 * come);
        QRectF target(QPointF(), fitted);
        target.moveCenter(inner.center());
        QPainterPath clip;
        clip.addRoundedRect(target, 12, 12);
        painter.save();
        painter.setClipPath(clip);
        painter.setOpacity(std::min(1.0, come));
        painter.drawImage(target, m_image);
        painter.restore();
    } else {
        const QPixmap symbol = Symbols::pixmap(u"arrow.down.doc", 18, themeColor(ColorToken::inkMuted),
                                               devicePixelRatioF());
        // The 18 px symbol is offset by half its size to sit at the tile's centre.
        painter.drawPixmap(QPointF(tile.center().x() - 9, tile.center().y() - 9), symbol);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(
        QPen(m_hovering ? withOpacity(themeColor(ColorToken::brand), 0.6) : themeColor(ColorToken::line), 1));
    painter.drawRoundedRect(tile, 14, 14);
}

void LogoSlot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Recomputed on each resize, so the badge stays 6 px in from the top-right corner.
    m_remove->move(width() - 6 - m_remove->width(), 6);
}

void LogoSlot::enterEvent(QEnterEvent *)
{
    m_hovering = true;
    m_remove->setVisible(m_hasData);
    m_remove->raise();
    // The tile grows under the pointer even when it holds no bytes.
    animateWithSpring(this, "hoverAmount", 1.0, Spring::app);
}

void LogoSlot::leaveEvent(QEvent *)
{
    m_hovering = false;
    m_remove->hide();
    // While hidden, hideEvent has already set hoverAmount to 0, so no animation is started.
    if (isVisible())
        animateWithSpring(this, "hoverAmount", 0.0, Spring::app);
}

void LogoSlot::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left click on the tile band opens the chooser; the title below it does not.
    if (event->button() == Qt::LeftButton && tileRect().contains(event->position()))
        chooseFile();
}

void LogoSlot::chooseFile()
{
    // The flag is reset when the self-deleting dialog is destroyed, whether a file was chosen or
    // not.
    if (m_choosing)
        return;
    m_choosing = true;
    auto *dialog = new QFileDialog(window(), u"Choisir une image"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(u"Images (*.png *.jpg *.jpeg *.webp *.gif *.tif *.tiff *.bmp *.svg)"_s);
    // With `this` as context, the connection is dropped if the slot is deleted before the dialog
    // reports.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        takeSources({ImageIntake::Source{path, {}}});
    });
    connect(dialog, &QObject::destroyed, this, [this] { m_choosing = false; });
    dialog->open();
}

void LogoSlot::takeSources(QList<ImageIntake::Source> sources)
{
    // The task is not awaited; the coroutine resumes on its own after ImageIntake finishes.
    intake(std::move(sources));
}

QCoro::Task<> LogoSlot::intake(QList<ImageIntake::Source> sources)
{
    QPointer<LogoSlot> self(this);
    // This intake's number; a removal or a newer intake raises m_choice and voids the result.
    const quint64 choice = ++m_choice;
    const QList<ImageIntake::Result> results = co_await ImageIntake::takeAll(std::move(sources));
    if (!self || self->m_choice != choice)
        co_return;
    // The first accepted source is handed over and the rest are ignored.
    for (const ImageIntake::Result &result : results) {
        if (result.ok()) {
            Q_EMIT taken(*result.bytes);
            co_return;
        }
    }
    // Refused only when no source passed, with the first result's error. An empty result list
    // emits nothing.
    if (!results.isEmpty())
        Q_EMIT refused(results.first().error);
}

void LogoSlot::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag is accepted only when the mime data yields at least one source ImageIntake can take.
    if (!ImageIntake::dropSources(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void LogoSlot::dropEvent(QDropEvent *event)
{
    QList<ImageIntake::Source> sources = ImageIntake::dropSources(*event->mimeData());
    if (sources.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    takeSources(std::move(sources));
}

} // namespace vesko
