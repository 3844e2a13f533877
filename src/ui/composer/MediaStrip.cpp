#include "ui/composer/MediaStrip.h"

#include "ui/composer/ComposerStyle.h"
#include "ui/composer/MediaTile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

MediaStrip::MediaStrip(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(ComposerStyle::kicker(u"Médias"_s, this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(tileSide + 4);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(0, 2, 0, 2);
    m_row->setSpacing(8);
    m_addImage = new AddMediaTile(u"photo.badge.plus"_s, u"Image"_s, tileSide, content);
    m_addVideo = new AddMediaTile(u"film.stack"_s, u"Vidéo"_s, tileSide, content);
    m_row->addWidget(m_addImage);
    m_row->addWidget(m_addVideo);
    m_row->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on
    layout->addWidget(scroll);

    m_message = ComposerStyle::errorLine(this);
    layout->addWidget(m_message);

    connect(m_addImage, &QAbstractButton::clicked, this, &MediaStrip::addImageRequested);
    connect(m_addVideo, &QAbstractButton::clicked, this, &MediaStrip::createVideoRequested);
}

void MediaStrip::setMedia(const QList<AIGeneratedImage> &images, const std::optional<QByteArray> &video)
{
    // Later: the click that asks for a removal comes from inside one of these tiles.
    auto retire = [this](QWidget *tile) {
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

    QWidget *content = m_addImage->parentWidget();
    int at = 0;
    if (video) {
        m_videoTile = new MediaTile(MediaTile::Kind::video, {}, tileSide, u"MP4"_s, content);
        connect(m_videoTile, &MediaTile::removeRequested, this, &MediaStrip::removeVideoRequested);
        m_row->insertWidget(at++, m_videoTile);
    }
    for (int i = 0; i < images.size(); ++i) {
        auto *tile = new MediaTile(MediaTile::Kind::image, images.at(i).data, tileSide, {}, content);
        if (!tile->hasThumbnail()) {
            delete tile;
            continue;
        }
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
