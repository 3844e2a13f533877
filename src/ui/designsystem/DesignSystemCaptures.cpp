// The "Captures et médias" card of the design-system page: the kit's images oldest first with the tile that opens
// the file chooser, drops of images onto the page, and adding and deleting assets. Files and dropped data are read
// and checked off the main thread; each refused one gets a line in the card.
#include "ui/designsystem/DesignSystemPage.h"

#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/AssetTile.h"
#include "ui/designsystem/DSCard.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QCoroFuture>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Minimum width of a grid column. layoutAssetGrid derives the column count from this value and the
// spacing below.
constexpr int kCapturesMinColumn = 150;
constexpr int kCapturesSpacing = 10;

// The last cell of the grid: a dashed tile that opens the file chooser.
class CapturesAddTile : public QAbstractButton {
public:
    CapturesAddTile()
    {
        setFixedHeight(110);
        setMinimumWidth(kCapturesMinColumn);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(u"Ajouter ou déposer"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QPen dashed(themeColor(ColorToken::line), 1.5);
        // Dash lengths are in units of the pen width, so dividing by 1.5 gives 5 px dashes and 4
        // px gaps.
        dashed.setDashPattern({5 / 1.5, 4 / 1.5});
        painter.setPen(dashed);
        painter.setBrush(themeColor(ColorToken::canvas));
        painter.drawRoundedRect(box, 12, 12);
        const QColor muted = themeColor(ColorToken::inkMuted);
        const QPointF centre = box.center();
        // The 22 px symbol is centred horizontally (−11) and sits just above the middle; the
        // caption is drawn 6 px below the middle.
        painter.drawPixmap(QPointF(centre.x() - 11, centre.y() - 22),
                           Symbols::pixmap(u"plus.viewfinder", 22, muted, devicePixelRatioF()));
        painter.setPen(muted);
        painter.setFont(Theme::systemFont(11, QFont::DemiBold));
        painter.drawText(QRectF(box.left(), centre.y() + 6, box.width(), 16), Qt::AlignCenter, u"Ajouter ou déposer"_s);
    }
};

QList<BrandAsset *> capturesInDateOrder(const BrandKit &kit)
{
    QList<BrandAsset *> assets = kit.assets();
    // Sorts oldest first. stable_sort keeps the kit's own order among assets with the same
    // creation time.
    std::stable_sort(assets.begin(), assets.end(),
                     [](const BrandAsset *a, const BrandAsset *b) { return a->createdAt() < b->createdAt(); });
    return assets;
}

// Asset tiles come and go by fading and scaling from 90 % about their centre.
const MotionStart kAssetTileAway{0, 0, 0.9};

} // namespace

DSCard *DesignSystemPage::buildCaptures()
{
    DSCard *card = addCard(u"Captures et médias"_s, u"photo.stack"_s);
    m_capturesCard = card;
    // The card accepts drops and the page filters its events, so eventFilter below decides which
    // drags and drops are taken.
    card->setAcceptDrops(true);
    card->installEventFilter(this);
    auto *column = new QVBoxLayout;
    column->setSpacing(10);
    auto *help = new QLabel(u"Captures du produit et visuels de référence : utilisés par le Studio, les vidéos et "
                            u"l'IA."_s);
    help->setWordWrap(true);
    help->setFont(Theme::systemFont(12));
    const auto restyle = [help] {
        QPalette palette = help->palette();
        palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        help->setPalette(palette);
    };
    connect(&Theme::instance(), &Theme::changed, help, restyle);
    restyle();
    column->addWidget(help);
    auto *grid = new QWidget;
    m_assetGrid = new QGridLayout(grid);
    m_assetGrid->setContentsMargins(0, 0, 0, 0);
    m_assetGrid->setHorizontalSpacing(kCapturesSpacing);
    m_assetGrid->setVerticalSpacing(kCapturesSpacing);
    m_addAsset = new CapturesAddTile;
    connect(m_addAsset, &QAbstractButton::clicked, this, [this] {
        // While a chooser opened here is still held, another click does nothing. The dialog opens
        // window-modal without blocking and deletes itself when closed.
        if (m_assetChooser)
            return;
        auto *dialog = new QFileDialog(window(), u"Ajouter des images"_s);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setNameFilter(u"Images (*.png *.jpg *.jpeg *.webp *.gif *.tif *.tiff *.bmp *.svg)"_s);
        connect(dialog, &QFileDialog::filesSelected, this,
                [this](const QStringList &paths) { importAssetFiles(paths); });
        m_assetChooser = dialog;
        dialog->open();
    });
    // The add tile is placed alone at first; layoutAssetGrid later moves it after the tiles.
    m_assetGrid->addWidget(m_addAsset, 0, 0, Qt::AlignTop);
    column->addWidget(grid);
    card->contentLayout()->addLayout(column);
    return card;
}

void DesignSystemPage::refreshCaptures()
{
    const BrandKit *kit = this->kit();
    const QList<BrandAsset *> assets = kit ? capturesInDateOrder(*kit) : QList<BrandAsset *>();
    // With no kit or no assets, the trailing count is cleared rather than showing 0.
    m_capturesCard->setTrailing(assets.isEmpty() ? QString() : QString::number(assets.size()));
    QStringList ids;
    for (const BrandAsset *asset : assets)
        ids.append(asset->id());
    // When the ids are the same and in the same order, the tiles are kept and only refreshed, with
    // no rebuild and no animation.
    if (ids == m_tileIDs) {
        for (AssetTile *tile : std::as_const(m_tiles))
            tile->refresh();
        return;
    }
    // The set or order of assets changed: tiles are made again, each bound to its asset. A tile whose asset went
    // away fades and shrinks out; a new asset's tile fades and grows in.
    for (qsizetype i = 0; i < m_tiles.size() && i < m_tileIDs.size(); ++i) {
        if (!ids.contains(m_tileIDs.at(i)))
            leaveWithSpring(m_tiles.at(i), kAssetTileAway, Spring::app);
    }
    // Copied before m_tileIDs is overwritten, so the loop below can tell which tiles are new.
    const QStringList before = m_tileIDs;
    qDeleteAll(m_tiles);
    m_tiles.clear();
    QList<std::pair<QString, QByteArray>> pending;
    for (BrandAsset *asset : assets) {
        const QString id = asset->id();
        const auto cached = m_thumbnails.constFind(id);
        // A cached thumbnail goes to the tile at once. Otherwise the asset's bytes are queued for
        // decoding, unless a decode for that id is already under way, so a rebuild during a decode
        // does not queue the asset twice.
        auto *tile = new AssetTile(*asset, cached == m_thumbnails.cend() ? std::nullopt : std::optional(*cached));
        if (cached == m_thumbnails.cend() && !m_decoding.contains(id)) {
            m_decoding.insert(id);
            pending.append({id, asset->data()});
        }
        connect(tile, &AssetTile::deleteRequested, this, [this, id] { deleteAsset(id); });
        m_tiles.append(tile);
    }
    m_tileIDs = ids;
    // Zero never equals a computed column count, so layoutAssetGrid always rebuilds the grid with
    // the new tiles.
    m_gridColumns = 0;
    layoutAssetGrid();
    // Only tiles whose id was absent before animate in, and only while the card is visible.
    if (m_capturesCard->isVisible()) {
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            if (before.contains(ids.at(i)))
                continue;
            m_tiles.at(i)->show();
            enterAsOne(m_tiles.at(i), kAssetTileAway, Spring::gentle);
        }
    }
    if (!pending.isEmpty())
        decodeThumbnails(std::move(pending));
}

QCoro::Task<> DesignSystemPage::decodeThumbnails(QList<std::pair<QString, QByteArray>> pending)
{
    // This guard lets the coroutine stop if the page is destroyed while the worker thread decodes.
    QPointer<DesignSystemPage> self(this);
    // Built apart from the co_await: g++ 12 mishandles capturing lambdas inside the awaited expression.
    auto work = [pending] {
        QList<std::pair<QString, QImage>> out;
        for (const auto &[id, bytes] : pending)
            out.append({id, AssetTile::thumbnail(bytes)});
        return out;
    };
    const QList<std::pair<QString, QImage>> decoded = co_await QtConcurrent::run(work);
    if (!self)
        co_return;
    for (const auto &[id, picture] : decoded) {
        m_decoding.remove(id);
        m_thumbnails.insert(id, picture);
        // Tiles may have been rebuilt during the decode, so each picture goes to whichever tile
        // now holds that id, if any. The cache keeps the picture either way, so the next rebuild
        // finds it.
        const qsizetype at = m_tileIDs.indexOf(id);
        if (at >= 0 && at < m_tiles.size())
            m_tiles.at(at)->setPicture(picture);
    }
}

void DesignSystemPage::layoutAssetGrid()
{
    if (!m_assetGrid)
        return;
    // The 32 is the card's left and right margins of 16 px each. For example, a card 532 px wide
    // leaves 500 px, and (500 + 10) / (150 + 10) = 3 columns, which need 3 × 150 + 2 × 10 = 470
    // px.
    const int available = std::max(kCapturesMinColumn, m_capturesCard->width() - 32);
    const int columns = std::max(1, (available + kCapturesSpacing) / (kCapturesMinColumn + kCapturesSpacing));
    // Nothing needs doing when the column count is unchanged and the grid still holds every tile
    // plus the add tile.
    if (columns == m_gridColumns && m_assetGrid->count() == m_tiles.size() + 1)
        return;
    m_gridColumns = columns;
    while (m_assetGrid->count() > 0)
        delete m_assetGrid->takeAt(0);
    int cell = 0;
    for (AssetTile *tile : std::as_const(m_tiles)) {
        // Tiles are placed row by row: with 3 columns, the fifth tile (cell 4) goes to row 1,
        // column 1.
        m_assetGrid->addWidget(tile, cell / columns, cell % columns, Qt::AlignTop);
        ++cell;
    }
    m_assetGrid->addWidget(m_addAsset, cell / columns, cell % columns, Qt::AlignTop);
    for (int c = 0; c < columns; ++c)
        m_assetGrid->setColumnStretch(c, 1);
    // Columns beyond the current count can remain from a wider layout. Their stretch is cleared so
    // they take no space.
    for (int c = columns; c < m_assetGrid->columnCount(); ++c)
        m_assetGrid->setColumnStretch(c, 0);
}

bool DesignSystemPage::addAsset(const QByteArray &bytes, const QString &caption)
{
    ModelContext *store = m_services.store;
    // Inserts the asset into the store and then attaches it to the kit. The returned value is
    // whatever write returns.
    return write(m_capturesCard, [store, &bytes, &caption](Project &, BrandKit &kit) {
        auto *asset = store->insert(std::make_unique<BrandAsset>(BrandAsset::Kind::screenshot, bytes, caption));
        kit.addAsset(asset);
    });
}

void DesignSystemPage::deleteAsset(const QString &assetID)
{
    ModelContext *store = m_services.store;
    write(m_capturesCard, [store, &assetID](Project &, BrandKit &kit) {
        QList<BrandAsset *> assets = kit.assets();
        const auto found = std::find_if(assets.begin(), assets.end(),
                                        [&assetID](BrandAsset *a) { return a->id() == assetID; });
        // An id that is no longer in the kit leaves everything unchanged.
        if (found == assets.end())
            return;
        BrandAsset *asset = *found;
        // removeAsset returns the new length, and resize drops the tail. The kit stops listing the
        // asset before the store deletes it.
        assets.resize(AssetTiles::removeAsset(assets, *asset));
        kit.setAssets(assets);
        store->deleteObject(asset);
    });
}

QCoro::Task<> DesignSystemPage::importAssetFiles(QStringList paths)
{
    QList<ImageIntake::Source> sources;
    for (const QString &path : paths)
        sources.append(ImageIntake::Source{path, {}});
    return addDroppedAssets(std::move(sources), true);
}

bool DesignSystemPage::dropAssets(const QList<ImageIntake::Source> &sources)
{
    if (sources.isEmpty())
        return false;
    // The import runs on without being awaited; true only means there was something to take.
    addDroppedAssets(sources, false);
    return true;
}

QCoro::Task<> DesignSystemPage::addDroppedAssets(QList<ImageIntake::Source> sources, bool captionWithName)
{
    QPointer<DesignSystemPage> self(this);
    const QList<ImageIntake::Result> results = co_await ImageIntake::takeAll(sources);
    // Nothing is written once the page is gone; addAsset writes only while the kit exists.
    if (!self)
        co_return;
    QStringList refusals;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const ImageIntake::Result &result = results.at(i);
        if (!result.ok()) {
            // Refused items are collected and then reported together in the card, one per line.
            // The accepted items are still added.
            refusals.append(result.error);
            continue;
        }
        // A chosen file is captioned with its name; dropped items carry no caption.
        addAsset(*result.bytes, captionWithName ? result.name : QString());
    }
    if (!refusals.isEmpty())
        m_capturesCard->showMessage(refusals.join(u'\n'));
}

bool DesignSystemPage::eventFilter(QObject *watched, QEvent *event)
{
    // The captures card takes drops of images.
    if (watched == m_capturesCard && event->type() == QEvent::DragEnter) {
        auto *enter = static_cast<QDragEnterEvent *>(event);
        if (!ImageIntake::dropSources(*enter->mimeData()).isEmpty())
            enter->acceptProposedAction();
        // The event is consumed even when refused, so a drag without images is never accepted.
        return true;
    }
    if (watched == m_capturesCard && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        if (dropAssets(ImageIntake::dropSources(*drop->mimeData())))
            drop->acceptProposedAction();
        else
            drop->ignore();
        // A drop with no image source is ignored.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vesko
