/*
 * Draws the composer's square media tiles and the dashed add tile. An image tile decodes its
 * thumbnail synchronously in the constructor, through coverImage and one process-wide cache. A
 * video tile starts a background frame read; the result arrives on the watcher's finished signal,
 * becomes the thumbnail and triggers a repaint. Each media tile owns a small remove button kept in
 * its top-right corner, and both tile types repaint when the theme changes.
 */
#include "ui/composer/MediaTile.h"

#include "ui/common/CoverImage.h"
#include "ui/common/VideoStill.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QCache>
#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr qreal kRadius = 10;

class RemoveButton : public QAbstractButton {
public:
    explicit RemoveButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        // The cross is inset 6.5 px on each side of this 20 px square, which leaves a 7 px mark.
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(u"Retirer"_s);
        setToolTip(u"Retirer"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // When pressed, the disc darkens from alpha 153 to 200.
        p.setBrush(QColor(0, 0, 0, isDown() ? 200 : 153));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        const QRectF mark = QRectF(rect()).adjusted(6.5, 6.5, -6.5, -6.5);
        p.drawLine(mark.topLeft(), mark.bottomRight());
        p.drawLine(mark.topRight(), mark.bottomLeft());
    }
};

QCache<QByteArray, QImage> &thumbnailCache()
{
    // A single instance, built on first use and shared by every tile through this function; QCache
    // evicts entries once their total cost passes the limit.
    static QCache<QByteArray, QImage> cache(64 * 1024 * 1024); // cost in bytes of pixels
    return cache;
}

} // namespace

QImage MediaTile::thumbnail(const QByteArray &data, int side, qreal devicePixelRatio)
{
    // Rounded up so the image still covers the tile on fractional scales: a 72 px tile asks for 90
    // pixels at ratio 1.25 and 108 at ratio 1.5.
    const int pixels = qCeil(side * devicePixelRatio);
    QImage image = coverImage(data, QSize(pixels, pixels), thumbnailCache());
    if (!image.isNull())
        image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

MediaTile::MediaTile(Kind kind, const QByteArray &data, int side, const QString &caption, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_side(side)
    , m_caption(caption)
    , m_remove(new RemoveButton(this))
{
    setFixedSize(side, side);
    // Empty video bytes start no read, so the tile stays on the dark placeholder and
    // videoFrameRead is never emitted.
    if (kind == Kind::image)
        m_thumbnail = thumbnail(data, side, devicePixelRatioF());
    else if (!data.isEmpty())
        readVideoFrame(data);
    connect(m_remove, &QAbstractButton::clicked, this, &MediaTile::removeRequested);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void MediaTile::readVideoFrame(const QByteArray &data)
{
    // The watcher belongs to the tile: a tile gone before the frame comes takes nothing from it.
    auto *watcher = new QFutureWatcher<QImage>(this);
    const int pixels = qCeil(m_side * devicePixelRatioF());
    const qreal ratio = devicePixelRatioF();
    // pixels and ratio are captured now, so the crop uses the ratio the tile had when the read
    // began.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, pixels, ratio] {
        const QImage frame = watcher->result();
        // deleteLater rather than delete, because the watcher is still inside its own signal.
        watcher->deleteLater();
        if (!frame.isNull()) {
            // Cropped to the square, as image thumbnails are.
            const QImage covering = frame.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding,
                                                 Qt::SmoothTransformation);
            // A centred crop: a 1920x1080 frame scaled for 108 pixels becomes 192x108, so the copy
            // starts at x = 42, y = 0.
            m_thumbnail = covering.copy((covering.width() - pixels) / 2, (covering.height() - pixels) / 2, pixels,
                                        pixels);
            m_thumbnail.setDevicePixelRatio(ratio);
            update();
        }
        // Emitted on success and on failure alike, so anything waiting always hears back.
        Q_EMIT videoFrameRead();
    });
    // At twice the tile's size at most: enough for the crop, little memory.
    watcher->setFuture(QtConcurrent::run([data, pixels] { return videoStill(data, pixels * 2); }));
}

void MediaTile::resizeEvent(QResizeEvent *)
{
    // Keeps the remove button 4 px from the top and right edges; on a 72 px tile with the 20 px
    // button, it sits at x = 48.
    m_remove->move(width() - m_remove->width() - 4, 4);
}

void MediaTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    if (!m_thumbnail.isNull()) {
        p.save();
        p.setClipPath(shape);
        p.drawImage(QRectF(rect()), m_thumbnail);
        p.restore();
        // An image with a thumbnail is complete at this point. Videos go on to the play symbol,
        // and so does an image tile whose bytes did not decode.
        if (m_kind == Kind::image)
            return;
    } else {
        // With no picture yet, or none possible, the tile shows the dark placeholder under the
        // play symbol.
        p.fillPath(shape, themeColor(ColorToken::ink));
    }
    const int symbol = 20;
    const QRect symbolRect((width() - symbol) / 2, (height() - symbol) / 2, symbol, symbol);
    if (!m_thumbnail.isNull()) {
        // Over the frame the symbol sits on a dark disc, so it reads on any picture.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 115));
        p.drawEllipse(QRectF(symbolRect).adjusted(-8, -8, 8, 8));
    }
    // The symbol takes the canvas colour on the dark placeholder and plain white over a frame.
    p.drawPixmap(symbolRect, Symbols::pixmap(u"play.fill", symbol,
                                             m_thumbnail.isNull() ? themeColor(ColorToken::canvas) : QColor(Qt::white),
                                             devicePixelRatioF()));
    if (!m_caption.isEmpty()) {
        p.setPen(m_thumbnail.isNull() ? themeColor(ColorToken::canvas) : QColor(Qt::white));
        p.setFont(Theme::monospacedFont(9, QFont::Bold));
        // The caption box stops 5 px short of the bottom and the sides, so the text sits
        // bottom-left inside the rounded corner.
        p.drawText(QRectF(5, 0, width() - 10, height() - 5), Qt::AlignLeft | Qt::AlignBottom, m_caption);
    }
}

AddMediaTile::AddMediaTile(const QString &symbol, const QString &title, int side, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_side(side)
{
    setText(title);
    setAccessibleName(title);
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void AddMediaTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // When disabled, which the strip does while an import runs, the whole tile fades to 45 %.
    const qreal opacity = isEnabled() ? 1.0 : 0.45;
    p.setOpacity(opacity);
    const QColor brand = themeColor(ColorToken::brand);
    // The half-pixel inset puts the 1 px dashed border on whole pixels, so it stays sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    // The soft fill deepens from 50 % to 80 % while the tile is pressed.
    p.setBrush(withOpacity(themeColor(ColorToken::brandSoft), isDown() ? 0.8 : 0.5));
    p.drawRoundedRect(r, kRadius, kRadius);
    QPen dash(withOpacity(brand, 0.4), 1);
    dash.setDashPattern({4, 3});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, kRadius, kRadius);

    const int symbol = 16;
    QFont font = Theme::systemFont(10, QFont::Medium);
    const QFontMetrics metrics(font);
    const QRect textRect(4, 0, width() - 8, height());
    // Measured with the same rect and flags used for drawing, so a title that wraps to two lines
    // moves the block up to keep it centred.
    const QRect textBounds = metrics.boundingRect(textRect, Qt::AlignHCenter | Qt::TextWordWrap, text());
    // The symbol, the 5 px gap and the wrapped title are centred as one block. With a title 13 px
    // tall, total is 34 and top is (72 - 34) / 2 = 19 on a 72 px tile.
    const int total = symbol + 5 + textBounds.height();
    const int top = (height() - total) / 2;
    p.drawPixmap(QRect((width() - symbol) / 2, top, symbol, symbol),
                 Symbols::pixmap(m_symbol, symbol, brand, devicePixelRatioF()));
    p.setFont(font);
    p.setPen(brand);
    p.drawText(QRect(4, top + symbol + 5, width() - 8, textBounds.height()), Qt::AlignHCenter | Qt::TextWordWrap,
               text());
}

} // namespace vesko
