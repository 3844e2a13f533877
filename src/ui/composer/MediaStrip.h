#pragma once
// The composer's media row: the attached video (first), one tile per image in order, then the "Image" and "Vidéo"
// add tiles, with an inline message line for refused imports. It shows what the composer hands it and reports the
// user's clicks; the composer owns the list. An image whose bytes do not decode has no tile (the composer never
// lets one in).
#include "ai/AIRequests.h"

#include <QWidget>
#include <optional>

QT_BEGIN_NAMESPACE
class QHBoxLayout;
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class AddMediaTile;
class MediaTile;

class MediaStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileSide = 72;

    explicit MediaStrip(QWidget *parent = nullptr);

    void setMedia(const QList<AIGeneratedImage> &images, const std::optional<QByteArray> &video);
    // An inline message under the row (refused files); empty hides it.
    void setMessage(const QString &message);
    QString message() const;
    // Shown and enabled only while the image import may start (not while one runs).
    void setAddImageEnabled(bool enabled);

    QList<MediaTile *> imageTiles() const { return m_imageTiles; }
    MediaTile *videoTile() const { return m_videoTile; }
    AddMediaTile *addImageTile() const { return m_addImage; }
    AddMediaTile *addVideoTile() const { return m_addVideo; }

Q_SIGNALS:
    void addImageRequested();
    void createVideoRequested();
    void removeImageRequested(int index);
    void removeVideoRequested();

private:
    QHBoxLayout *m_row;
    QList<MediaTile *> m_imageTiles;
    MediaTile *m_videoTile = nullptr;
    AddMediaTile *m_addImage;
    AddMediaTile *m_addVideo;
    QLabel *m_message;
};

} // namespace vesko
