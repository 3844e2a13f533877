#pragma once
// The small editor of one brand asset: a 110 px thumbnail (the canvas colour when the bytes are no image) with a
// delete button while the pointer is over it, the kind ("Capture", "Photo", "Référence") and the caption, both
// written into the asset at once. A value the store refuses shows the stored value again with the store's message
// under the tile. The asset is kept by pointer for the tile's life: the page rebuilds its tiles when assets change.
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
QT_END_NAMESPACE

namespace vesko {

class BrandAsset;

namespace AssetTiles {
// Moves every asset whose id differs from `asset`'s to the front, in order, and returns where those to remove
// begin (the end when none matches); nothing before the first match moves.
qsizetype removeAsset(QList<BrandAsset *> &assets, const BrandAsset &asset);
} // namespace AssetTiles

class AssetTile : public QWidget {
    Q_OBJECT
public:
    explicit AssetTile(BrandAsset &asset, QWidget *parent = nullptr);
    // A tile whose picture comes later through setPicture (decoded elsewhere, off the main thread).
    AssetTile(BrandAsset &asset, std::optional<QImage> picture, QWidget *parent = nullptr);
    // The picture of the bytes at a tile's size, decoded at that size: a null image when the bytes are no image or
    // too large to decode. Safe on any thread.
    static QImage thumbnail(const QByteArray &bytes);
    void setPicture(const QImage &picture);

    QComboBox *kindPicker() const { return m_kind; }
    QLineEdit *captionField() const { return m_caption; }
    QAbstractButton *deleteButton() const { return m_delete; }
    QLabel *errorLine() const { return m_error; }
    bool hasPicture() const { return !m_picture.isNull(); }
    // Re-reads the asset (after a change made elsewhere).
    void refresh();

Q_SIGNALS:
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void write(const std::function<void()> &change);

    BrandAsset &m_asset;
    QImage m_picture;
    QAbstractButton *m_delete;
    QComboBox *m_kind;
    QLineEdit *m_caption;
    QLabel *m_error;
};

} // namespace vesko
