/*
 * Shows one brand asset as a tile: a rounded picture area of fixed height, a kind picker and a
 * caption field under it, an error line, and a trash button shown while the pointer is over the
 * tile. Kind and caption edits go straight to the asset through write(). When the store refuses an
 * edit, write() shows the store's message and puts both fields back to the stored values. The
 * picture is decoded from the asset's bytes at construction or given by the caller, and can be
 * replaced later with setPicture. removeAsset groups the entries of an asset list that share an id
 * at the end of the list.
 */
#include "ui/designsystem/AssetTile.h"

#include "model/BrandAsset.h"
#include "model/store/StoreError.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr int kAssetTileHeight = 110;

class AssetTileTrashButton : public QAbstractButton {
public:
    AssetTileTrashButton()
    {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(u"Supprimer"_s);
        setToolTip(u"Supprimer"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 140));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // A small bin: lid, body.
        painter.drawLine(QPointF(6.5, 7), QPointF(13.5, 7));
        painter.drawLine(QPointF(8.5, 5.5), QPointF(11.5, 5.5));
        painter.drawRoundedRect(QRectF(7.5, 8, 5, 6.5), 1, 1);
    }
};

// The asset's picture at a tile's size, or a null image when the bytes are no image or too large to decode.
QImage assetTilePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Only the header is read to get the size; a picture of unknown size or over 32 million pixels
    // is refused before any decoding.
    if (!size.isValid() || qint64(size.width()) * size.height() > 32'000'000)
        return {};
    // Decodes straight to a size that covers 440 by 220 (twice the tile height) while keeping the
    // aspect ratio. A 4000×1000 picture scales by the larger factor, 0.22, to 880×220.
    reader.setScaledSize(size.scaled(440, 2 * kAssetTileHeight, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

} // namespace

qsizetype AssetTiles::removeAsset(QList<BrandAsset *> &assets, const BrandAsset &asset)
{
    const QString id = asset.id();
    const auto first = std::find_if(assets.begin(), assets.end(), [&id](BrandAsset *a) { return a->id() == id; });
    if (first == assets.end())
        return assets.size();
    const auto end = std::stable_partition(first, assets.end(), [&id](BrandAsset *a) { return a->id() != id; });
    return qsizetype(end - assets.begin());
}

AssetTile::AssetTile(BrandAsset &asset, QWidget *parent)
    : AssetTile(asset, assetTilePicture(asset.data()), parent)
{
}

QImage AssetTile::thumbnail(const QByteArray &bytes)
{
    return assetTilePicture(bytes);
}

void AssetTile::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

// A nullopt picture leaves m_picture null, so only the frame is drawn until setPicture is called.
AssetTile::AssetTile(BrandAsset &asset, std::optional<QImage> picture, QWidget *parent)
    : QWidget(parent)
    , m_asset(asset)
    , m_delete(new AssetTileTrashButton)
{
    auto *layout = new QVBoxLayout(this);
    // The top margin reserves the picture area plus 4 px; the picture itself is painted, not laid
    // out.
    layout->setContentsMargins(0, kAssetTileHeight + 4, 0, 0);
    layout->setSpacing(4);
    m_kind = new QComboBox;
    // Item data holds the raw kind written to the asset. refresh and write select
    // int(m_asset.kind()), so the item order has to match the kind values.
    m_kind->addItem(u"Capture"_s, u"screenshot"_s);
    m_kind->addItem(u"Photo"_s, u"photo"_s);
    m_kind->addItem(u"Référence"_s, u"reference"_s);
    m_kind->setFont(Theme::systemFont(11));
    m_kind->setAccessibleName(u"Type"_s);
    layout->addWidget(m_kind, 0, Qt::AlignLeft);
    m_caption = new QLineEdit;
    m_caption->setFrame(false);
    m_caption->setPlaceholderText(u"Légende"_s);
    m_caption->setFont(Theme::systemFont(11));
    m_caption->setAccessibleName(u"Légende"_s);
    layout->addWidget(m_caption);
    m_error = new QLabel;
    m_error->setWordWrap(true);
    m_error->setFont(Theme::systemFont(10));
    m_error->hide();
    layout->addWidget(m_error);
    // Parented without a layout, so the button floats over the picture; resizeEvent keeps it in
    // the top-right corner.
    m_delete->setParent(this);
    m_delete->hide();
    setMinimumWidth(120);

    if (picture)
        m_picture = *picture;
    connect(m_delete, &QAbstractButton::clicked, this, &AssetTile::deleteRequested);
    // activated fires only on user choices, so the setCurrentIndex calls in refresh and write do
    // not write back to the store.
    connect(m_kind, &QComboBox::activated, this, [this](int index) {
        const QString raw = m_kind->itemData(index).toString();
        write([this, raw] { m_asset.setKindRaw(raw); });
    });
    // textEdited ignores setText, so restoring the stored caption does not trigger another write.
    connect(m_caption, &QLineEdit::textEdited, this,
            [this](const QString &text) { write([this, text] { m_asset.setCaption(text); }); });
    connect(&Theme::instance(), &Theme::changed, this, &AssetTile::refresh);
    refresh();
}

void AssetTile::write(const std::function<void()> &change)
{
    try {
        change();
        m_error->hide();
    } catch (const StoreError &e) {
        // The field shows what is stored again, with the store's reason.
        m_error->setText(e.message());
        m_error->show();
        const QString stored = m_asset.caption();
        // Reset only when the text differs, so an unchanged field keeps its cursor.
        if (m_caption->text() != stored)
            m_caption->setText(stored);
        m_kind->setCurrentIndex(int(m_asset.kind()));
    }
}

void AssetTile::refresh()
{
    m_kind->setCurrentIndex(int(m_asset.kind()));
    // Skipped while the caption has focus, so a refresh never overwrites what the user is typing.
    if (!m_caption->hasFocus() && m_caption->text() != m_asset.caption())
        m_caption->setText(m_asset.caption());
    QPalette muted = m_caption->palette();
    muted.setColor(QPalette::Text, themeColor(ColorToken::inkMuted));
    muted.setColor(QPalette::Base, Qt::transparent);
    m_caption->setPalette(muted);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x2C, 0x2C));
    m_error->setPalette(red);
    update();
}

void AssetTile::resizeEvent(QResizeEvent *)
{
    // Keeps the button 6 px from the top and right edges.
    m_delete->move(width() - m_delete->width() - 6, 6);
}

void AssetTile::enterEvent(QEnterEvent *)
{
    m_delete->show();
    m_delete->raise();
}

void AssetTile::leaveEvent(QEvent *)
{
    m_delete->hide();
}

void AssetTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(0, 0, width(), kAssetTileHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    painter.fillPath(shape, themeColor(ColorToken::canvas));
    if (!m_picture.isNull()) {
        painter.save();
        painter.setClipPath(shape);
        // Scaled to cover the whole box and centred; the clip to the rounded shape crops whatever
        // overflows.
        const QSizeF filled = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(box.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), m_picture);
        painter.restore();
    }
    // The outline is drawn last, over the picture.
    painter.setPen(QPen(themeColor(ColorToken::line), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace vesko
