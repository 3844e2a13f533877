#pragma once
// The square tiles of a media row, shared by the composer's strip and the post detail sheet: a medium (an image's
// thumbnail, or a video's first frame under a play symbol) with its remove button, and the dashed "add" tile. Image
// thumbnails are decoded once at their display size and kept in a small cache shared by every tile; a video's frame
// is decoded off the main thread, the dark tile showing until it comes.
#include <QAbstractButton>
#include <QImage>
#include <QWidget>

namespace vesko {

class MediaTile : public QWidget {
    Q_OBJECT
public:
    enum class Kind { image, video };
    // An image tile whose bytes do not decode shows the video placeholder; `caption` is drawn bottom-left
    // on video tiles ("MP4"). A video tile given its bytes shows their first frame once it is decoded.
    MediaTile(Kind kind, const QByteArray &data, int side, const QString &caption = {}, QWidget *parent = nullptr);

    bool hasThumbnail() const { return !m_thumbnail.isNull(); }
    // The picture drawn in the tile (null: the dark placeholder).
    QImage thumbnailImage() const { return m_thumbnail; }
    QAbstractButton *removeButton() const { return m_remove; }
    QSize sizeHint() const override { return QSize(m_side, m_side); }

    // A thumbnail of `side` pixels at `devicePixelRatio`, cropped to a square; null when the bytes are no image.
    static QImage thumbnail(const QByteArray &data, int side, qreal devicePixelRatio);

Q_SIGNALS:
    void removeRequested();
    // A video's frame is decoded (or found undecodable: the tile stays dark).
    void videoFrameRead();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void readVideoFrame(const QByteArray &data);

    Kind m_kind;
    int m_side;
    QString m_caption;
    QImage m_thumbnail;
    QAbstractButton *m_remove;
};

class AddMediaTile : public QAbstractButton {
    Q_OBJECT
public:
    AddMediaTile(const QString &symbol, const QString &title, int side, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_side;
};

} // namespace vesko
