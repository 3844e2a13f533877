/*
 * Edits a studio's product screenshots. A site address field with a capture button sits above a
 * horizontal strip of screenshot tiles followed by an import tile, and the strip accepts dropped
 * files. User actions either go straight to StudioState (address, selection, removal) or leave as
 * signals for the owner (capture, import, dropped paths). Each state change refreshes the
 * controls. A change to the screenshots list also rebuilds every tile, reusing decoded pictures
 * for bytes already shown, and animates tiles that leave or arrive.
 */
#include "ui/studio/StudioShotsPanel.h"

#include "ui/common/SidewaysScroll.h"
#include "ui/studio/StudioPanels.h"
#include "ui/theme/FieldWell.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A small picture of a screenshot for its tile, or a null image when the bytes do not decode.
QImage studioShotPicture(const QByteArray &bytes)
{
    // The reader works from the bytes in memory. size() reads only the header, so an image over 32
    // million pixels is refused before any decoding.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > 32'000'000)
        return {};
    if (size.isValid())
        reader.setScaledSize(size.scaled(184, 124, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

class StudioShotRemoveButton : public QAbstractButton {
public:
    StudioShotRemoveButton()
    {
        setFixedSize(16, 16);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(u"Retirer la capture"_s);
        setToolTip(u"Retirer la capture"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 153));
        // A translucent dark disc with a white cross inset 5 px from each edge.
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QRectF x = QRectF(rect()).adjusted(5, 5, -5, -5);
        painter.drawLine(x.topLeft(), x.bottomRight());
        painter.drawLine(x.topRight(), x.bottomLeft());
    }
};

class StudioImportTile : public QAbstractButton {
public:
    StudioImportTile()
    {
        setText(u"Importer"_s);
        setAccessibleName(u"Importer"_s);
        setFixedSize(92, 62);
        setCursor(Qt::PointingHandCursor);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor brand = themeColor(ColorToken::brand);
        painter.setBrush(withOpacity(themeColor(ColorToken::brandSoft), 0.5));
        QPen dashed(withOpacity(brand, 0.4), 1);
        dashed.setDashPattern({4, 3});
        painter.setPen(dashed);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QFont font = Theme::systemFont(10, QFont::Medium);
        const int textHeight = QFontMetrics(font).height();
        // The 15 px icon, a 4 px gap and one text line are centred together vertically. On a 62 px
        // tile with a 13 px line, top is 15.
        const int top = (height() - 15 - 4 - textHeight) / 2;
        painter.drawPixmap((width() - 15) / 2, top,
                           Symbols::pixmap(u"plus.viewfinder", 15, brand, devicePixelRatioF()));
        painter.setFont(font);
        painter.setPen(brand);
        painter.drawText(QRectF(0, top + 15 + 4, width(), textHeight), Qt::AlignCenter, text());
    }
};

// Screenshots grow in from their centre and shrink away into it.
const MotionStart kShotAway{0, 0, 0.00001};

} // namespace

StudioShotTile::StudioShotTile(int index, QImage picture, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_index(index)
    , m_picture(std::move(picture))
    , m_selected(selected)
    , m_remove(new StudioShotRemoveButton)
{
    // The button is parented here rather than at construction, so the tile owns and deletes it.
    m_remove->setParent(this);
    setFixedSize(92, 62);
    setCursor(Qt::PointingHandCursor);
    // The accessible name counts from 1.
    setAccessibleName(u"Capture %1"_s.arg(index + 1));
    // The index is fixed at construction; this stays right because rebuildTiles replaces every
    // tile when the list changes.
    connect(m_remove, &QAbstractButton::clicked, this, [this] { Q_EMIT removeRequested(m_index); });
}

void StudioShotTile::resizeEvent(QResizeEvent *)
{
    // Keeps the remove button 3 px from the top-right corner.
    m_remove->move(width() - m_remove->width() - 3, 3);
}

void StudioShotTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.fillPath(shape, themeColor(ColorToken::surfaceRaised));
    if (!m_picture.isNull()) {
        painter.save();
        painter.setClipPath(shape);
        // The picture is scaled to cover the whole box, centred, with the overflow cut off by the
        // rounded clip.
        const QSizeF filled = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(box.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), m_picture);
        painter.restore();
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(m_selected ? QPen(themeColor(ColorToken::brand), 2) : QPen(themeColor(ColorToken::line), 1));
    painter.drawPath(shape);
}

StudioShotsPanel::StudioShotsPanel(StudioState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_heading = new SectionLabel(u"Captures produit"_s);
    layout->addWidget(m_heading);

    auto *address = new QHBoxLayout;
    address->setSpacing(8);
    m_address = new QLineEdit;
    m_address->setPlaceholderText(u"monapp.fr"_s);
    m_address->setAccessibleName(u"Adresse du site"_s);
    m_address->setFont(Theme::font(FontToken::appBody));
    m_address->setFrame(false);
    // The rounded well draws the field's background and outline.
    auto *well = new FieldWell;
    auto *wellLayout = new QHBoxLayout(well);
    wellLayout->setContentsMargins(10, 7, 10, 7);
    wellLayout->addWidget(m_address);
    address->addWidget(well, 1);
    m_capture = new ThemedButton(u"Capturer"_s, ButtonKind::secondary, true);
    m_captureBusy = std::make_unique<StudioBusyButton>(m_capture, u"camera.viewfinder"_s,
                                                       [](bool) { return themeColor(ColorToken::ink); });
    address->addWidget(m_capture);
    layout->addLayout(address);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    // The tile height plus the row's 2 px top and bottom margins.
    m_scroll->setFixedHeight(62 + 4);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_strip = new QWidget;
    m_strip->setAutoFillBackground(false);
    // Drops are enabled on the strip, the viewport and the scroll area, and eventFilter handles
    // them on the strip and the scroll area, so a drop anywhere over the strip is accepted.
    m_strip->setAcceptDrops(true);
    m_strip->installEventFilter(this);
    m_scroll->viewport()->setAcceptDrops(true);
    m_scroll->setAcceptDrops(true);
    m_scroll->installEventFilter(this);
    m_row = new QHBoxLayout(m_strip);
    m_row->setContentsMargins(0, 2, 0, 2);
    m_row->setSpacing(8);
    m_import = new StudioImportTile;
    m_row->addWidget(m_import);
    // The stretch keeps the tiles packed to the left. Screenshot tiles are inserted before the
    // import tile.
    m_row->addStretch(1);
    m_scroll->setWidget(m_strip);
    // Three screenshots and the "Importer" tile are wider than the column: the strip scrolls with the wheel and
    // fades at an end where more lies beyond.
    new SidewaysScroll(m_scroll, [] { return themeColor(ColorToken::canvas); });
    layout->addWidget(m_scroll);

    // textEdited, unlike textChanged, does not fire for the setText in refresh, so filling the
    // field from state does not write back to it.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString &text) { m_state.setSiteURL(text); });
    // Return starts a capture only when the button could.
    connect(m_address, &QLineEdit::returnPressed, this, [this] {
        if (m_state.canCapture())
            Q_EMIT captureRequested();
    });
    connect(m_capture, &QAbstractButton::clicked, this, &StudioShotsPanel::captureRequested);
    connect(m_import, &QAbstractButton::clicked, this, &StudioShotsPanel::importRequested);
    connect(&m_state, &StudioState::changed, this, [this](StudioState::Fields fields) {
        // Tiles are rebuilt only when the screenshots field changed; every other change just
        // refreshes the controls.
        if (fields & StudioState::Field::screenshots)
            rebuildTiles();
        refresh();
    });
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        m_captureBusy->restyle();
        refresh();
    });
    rebuildTiles();
    refresh();
}

StudioShotsPanel::~StudioShotsPanel() = default;

void StudioShotsPanel::refresh()
{
    // Setting the text only when it differs keeps the cursor still while typing.
    if (m_address->text() != m_state.siteURL())
        m_address->setText(m_state.siteURL());
    m_capture->setEnabled(m_state.canCapture());
    m_captureBusy->setBusy(m_state.working() == StudioState::Working::capturing);
    const qsizetype count = m_state.screenshots().size();
    // The heading shows a count only when there is at least one screenshot.
    m_heading->setTrailing(count > 0 ? std::optional(QString::number(count)) : std::nullopt);
    // The field's palette is rebuilt on each refresh, so its text colour follows a theme change.
    QPalette palette = m_address->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, themeColor(ColorToken::ink));
    m_address->setPalette(palette);
}

void StudioShotsPanel::rebuildTiles()
{
    const QList<QByteArray> &shots = m_state.screenshots();
    // Pictures are decoded again only for bytes that changed place.
    QList<QImage> pictures;
    for (qsizetype i = 0; i < shots.size(); ++i) {
        // Matches by the bytes themselves. Duplicate screenshots all reuse the picture of the
        // first match.
        const qsizetype known = m_shown.indexOf(shots.at(i));
        pictures.append(known >= 0 ? m_pictures.at(known) : studioShotPicture(shots.at(i)));
    }
    // Screenshots that went away shrink out of their place; new ones grow in. The others stay still.
    for (qsizetype i = 0; i < m_tiles.size() && i < m_shown.size(); ++i) {
        if (!shots.contains(m_shown.at(i)))
            leaveWithSpring(m_tiles.at(i), kShotAway, Spring::app);
    }
    const QList<QByteArray> before = m_shown;
    m_shown = shots;
    m_pictures = pictures;
    // Every old tile is deleted and a new tile is made for each screenshot, so indices, selection
    // and click handlers always match the current list.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    StudioShotTile *selected = nullptr;
    bool added = false;
    for (int i = 0; i < shots.size(); ++i) {
        auto *tile = new StudioShotTile(i, m_pictures.at(i), i == m_state.selectedShot());
        connect(tile, &QAbstractButton::clicked, this, [this, i] { m_state.selectShot(i); });
        connect(tile, &StudioShotTile::removeRequested, this, [this](int index) { m_state.removeScreenshot(index); });
        m_row->insertWidget(i, tile);
        m_tiles.append(tile);
        if (tile->isSelected())
            selected = tile;
        // Only bytes that were not shown before count as new. They animate in only while the panel
        // is visible; otherwise they appear with the next show.
        if (!before.contains(shots.at(i))) {
            added = true;
            if (isVisible()) {
                tile->show();
                enterAsOne(tile, kShotAway, Spring::gentle);
            }
        }
    }
    // New screenshots come in selected: bring the selected one into view once the strip is laid out.
    if (added && selected) {
        // Deferred until the row has placed the new tile. Using the tile as the context drops the
        // call if the tile is deleted first.
        QTimer::singleShot(0, selected, [this, selected] { m_scroll->ensureWidgetVisible(selected, 8, 0); });
    }
}

bool StudioShotsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_strip || watched == m_scroll) {
        // Only drags that carry URLs are accepted, so other drags are refused over the strip.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *drag = static_cast<QDropEvent *>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        }
        if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            QStringList paths;
            for (const QUrl &url : drop->mimeData()->urls()) {
                // Only local files are passed on; other URLs are ignored.
                if (url.isLocalFile())
                    paths.append(url.toLocalFile());
            }
            // The drop is accepted even when no local file remains, but the signal goes out only
            // with at least one path.
            drop->acceptProposedAction();
            if (!paths.isEmpty())
                Q_EMIT filesDropped(paths);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vesko
