/*
 * Rebuilds the composer's media row from the lists it is handed and forwards the user's clicks as
 * signals. The constructor gets the row layout, the two add tiles and the message label from
 * ComposerStyle::mediaRow, which fills the member pointers passed to it. Each setMedia call then
 * discards every old tile and inserts new ones ahead of the add tiles, so the add tiles stay last.
 */
#include "ui/composer/MediaStrip.h"

#include "ui/composer/ComposerStyle.h"
#include "ui/composer/MediaTile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

MediaStrip::MediaStrip(QWidget *parent)
    : QWidget(parent)
{
    m_row = ComposerStyle::mediaRow(
        this, tileSide, {{u"photo.badge.plus"_s, u"Image"_s, &m_addImage}, {u"film.stack"_s, u"Vidéo"_s, &m_addVideo}},
        &m_message);

    connect(m_addImage, &QAbstractButton::clicked, this, &MediaStrip::addImageRequested);
    connect(m_addVideo, &QAbstractButton::clicked, this, &MediaStrip::createVideoRequested);
}

void MediaStrip::setMedia(const QList<AIGeneratedImage> &images, const std::optional<QByteArray> &video)
{
    // Later: the click that asks for a removal comes from inside one of these tiles.
    auto retire = [this](QWidget *tile) {
        // Taking the tile out of the layout first means it no longer holds a slot in the row while
        // it waits for its deferred delete.
        m_row->removeWidget(tile);
        tile->hide();
        tile->deleteLater();
    };
    for (MediaTile *tile : std::as_const(m_imageTiles))
        retire(tile);
    m_imageTiles.clear();
    if (m_videoTile)
        retire(m_videoTile);
    m_videoTile = nullptr;

    // New tiles get the add tiles' parent, so they live in the same container that the row lays
    // out.
    QWidget *content = m_addImage->parentWidget();
    int at = 0;
    if (video) {
        m_videoTile = new MediaTile(MediaTile::Kind::video, *video, tileSide, u"MP4"_s, content);
        connect(m_videoTile, &MediaTile::removeRequested, this, &MediaStrip::removeVideoRequested);
        // at counts the tiles inserted so far, so the video takes slot 0 and the images follow in
        // order, all before the add tiles.
        m_row->insertWidget(at++, m_videoTile);
    }
    for (int i = 0; i < images.size(); ++i) {
        auto *tile = new MediaTile(MediaTile::Kind::image, images.at(i).data, tileSide, {}, content);
        if (!tile->hasThumbnail()) {
            delete tile;
            continue;
        }
        // i is the position in the composer's list, not among the tiles. A skipped undecodable
        // image still uses up its index, so each removal request names the right entry.
        connect(tile, &MediaTile::removeRequested, this, [this, i] { Q_EMIT removeImageRequested(i); });
        m_row->insertWidget(at++, tile);
        m_imageTiles.append(tile);
    }
}

void MediaStrip::setMessage(const QString &message)
{
    ComposerStyle::setErrorText(m_message, message);
}

QString MediaStrip::message() const
{
    return m_message->accessibleName();
}

void MediaStrip::setAddImageEnabled(bool enabled)
{
    m_addImage->setEnabled(enabled);
}

} // namespace vesko
