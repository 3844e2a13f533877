/*
 * Builds the logo picker: a tile painted by Tile, with a LogoPickerImage child laid over it for
 * the logo itself, beside a column of labels, buttons and a row of PaletteSwatch circles. Tile and
 * LogoPickerImage hold pointers into the view's own members (bytes, decoded image, emoji, tint,
 * drag flag), so a change to those members only needs an update() to show. A chosen or dropped
 * file goes through readFile: ImageIntake checks it, then logoPickerColors decodes it and takes
 * its colours on a worker thread. After each await, m_choice is compared so that only the latest
 * choice applies. refresh() rebuilds texts, buttons and swatches from the members after every
 * change.
 */
#include "ui/designsystem/LogoPickerView.h"

#include "model/Color.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QCoroFuture>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Side of the rounded square in logical pixels. The tile widget is 104 px, so the 1.04 drag
// enlargement (99.84 px) still fits inside it.
constexpr int kTile = 96;

// A logo taken or removed grows in from 80 % of its size as it fades in, and leaves the same way.
constexpr MotionStart kLogoPickerAway{0, 0, 0.8};

// Everything the worker thread derives from one file's bytes, handed back to the main thread in
// one piece.
struct LogoPickerColors {
    QImage image;
    QStringList swatches;
    std::optional<LogoPalette::BrandColors> brand;
};

// The line under the picker for a file above the caps; none for what is unreadable or no image (nothing changes).
QString logoPickerRefusal(ImageIntake::Refusal refusal)
{
    if (refusal == ImageIntake::Refusal::tooHeavy)
        return u"Ce fichier est trop lourd pour un logo (plus de 25 Mo)."_s;
    if (refusal == ImageIntake::Refusal::tooBig)
        return u"Cette image est trop grande pour un logo (plus de 32 mégapixels)."_s;
    // An empty line makes readFile keep whatever refusal line it already shows.
    return {};
}

// Decodes the whole logo: run off the main thread.
LogoPickerColors logoPickerColors(const QByteArray &bytes)
{
    // The image, the five swatches and the brand colours all come from the same bytes in this one
    // worker call. QImage, unlike QPixmap, may be built off the GUI thread.
    return LogoPickerColors{QImage::fromData(bytes), LogoPalette::topColors(bytes, 5), LogoPalette::extract(bytes)};
}

// Sets the painter of the tile, or of the logo over it, to draw about the tile's centre (a little larger while a
// file is dragged over it) and returns the rounded square's place.
QRectF logoPickerSquare(QPainter &painter, const QWidget *widget, bool targeted)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The returned rect is centred on the origin because the painter was first translated to the
    // widget's centre. While targeted, the painter scale grows it by 4 %.
    const qreal scale = targeted ? 1.04 : 1.0;
    painter.translate(widget->width() / 2.0, widget->height() / 2.0);
    painter.scale(scale, scale);
    return QRectF(-kTile / 2.0, -kTile / 2.0, kTile, kTile);
}

// Paints the square's fill, the emoji and drop arrow when nothing decoded, and the outline. It
// keeps no state of its own: every pointer is set by LogoPickerView's constructor before the first
// paint and is dereferenced without a check.
class Tile : public QWidget {
public:
    LogoPickerView *picker = nullptr;
    const std::optional<QByteArray> *logo = nullptr;
    const QImage *image = nullptr; // the logo decoded; null when there is none or it cannot be decoded
    const QString *emoji = nullptr;
    const QColor *tint = nullptr;
    const bool *targeted = nullptr;

    Tile()
    {
        setFixedSize(kTile + 8, kTile + 8);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRectF square = logoPickerSquare(painter, this, *targeted);
        QPainterPath shape;
        shape.addRoundedRect(square, 18, 18);
        // Held bytes get the raised surface even when they fail to decode. With no logo, the
        // square is washed with the tint at 10 % opacity.
        painter.fillPath(shape, *logo ? themeColor(ColorToken::surfaceRaised) : withOpacity(*tint, 0.10));
        // The emoji and arrow also show for held bytes that do not decode. A decoded logo is
        // painted by LogoPickerImage on top.
        if (image->isNull()) {
            painter.setFont(Theme::systemFont(26));
            painter.setPen(themeColor(ColorToken::ink));
            // The emoji sits in a 36 px band starting 18 px below the square's top. The 12 px
            // arrow at x −6 is centred, 60 px below the top.
            painter.drawText(QRectF(square.left(), square.top() + 18, kTile, 36), Qt::AlignCenter, *emoji);
            const QPixmap arrow = Symbols::pixmap(u"arrow.down.doc", 12, themeColor(ColorToken::inkMuted),
                                                  devicePixelRatioF());
            painter.drawPixmap(QPointF(-6, square.top() + 60), arrow);
        }
        // While dragged over, the outline is the tint at 2 px; otherwise it is the line colour at
        // 1 px, dashed when no bytes are held.
        QPen outline(*targeted ? *tint : themeColor(ColorToken::line), *targeted ? 2 : 1);
        if (!*logo)
            outline.setDashPattern({6, 4});
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        // Insetting by half the pen width keeps the whole stroke inside the square.
        // LogoPickerImage clips with the same 1 or 2 px so the logo meets the outline's inner
        // edge.
        const qreal inset = outline.widthF() / 2;
        painter.drawRoundedRect(square.adjusted(inset, inset, -inset, -inset), 18, 18);
    }
    // Any mouse button released over the tile opens the chooser.
    void mouseReleaseEvent(QMouseEvent *) override { picker->chooseFile(); }
};

// The logo itself, laid over the whole tile and drawn inside its outline: the logo's transition moves it alone, the
// tile and its outline stay in place.
class LogoPickerImage : public QWidget {
public:
    const QImage *image = nullptr;
    const bool *targeted = nullptr;

    explicit LogoPickerImage(QWidget *tile)
        : QWidget(tile)
    {
        // Clicks fall through to the Tile beneath, so they still open the chooser.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground); // a picture of it holds the logo alone
        setFixedSize(tile->size());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (image->isNull())
            return;
        QPainter painter(this);
        const QRectF square = logoPickerSquare(painter, this, *targeted);
        // Inside the tile's outline, which is drawn under it.
        const qreal inset = *targeted ? 2 : 1;
        QPainterPath shape;
        shape.addRoundedRect(square.adjusted(inset, inset, -inset, -inset), 18 - inset, 18 - inset);
        painter.setClipPath(shape);
        // Cover fit: the image fills the square with its aspect ratio kept and the overflow
        // clipped. For example, 200 × 100 becomes 192 × 96, with 48 px cut off each side.
        const QSizeF filled = QSizeF(image->size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(square.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), *image);
    }
};

class PaletteSwatch : public QWidget {
public:
    QColor color;
    explicit PaletteSwatch(QColor c)
        : color(c)
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(color);
        painter.setPen(QPen(themeColor(ColorToken::line), 1));
        // The 15 px ellipse at 0.5 keeps the 1 px stroke inside the 16 px widget.
        painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    }
};

} // namespace

LogoPickerView::LogoPickerView(QString fallbackEmoji, QColor tint, QWidget *parent)
    : QWidget(parent)
    , m_emoji(std::move(fallbackEmoji))
    , m_tint(tint)
{
    setAcceptDrops(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // The tile and its overlay read this view's members through these pointers, so each setter
    // below only needs to repaint them.
    auto *tile = new Tile;
    tile->picker = this;
    tile->logo = &m_logo;
    tile->image = &m_logoImage;
    tile->emoji = &m_emoji;
    tile->tint = &m_tint;
    tile->targeted = &m_targeted;
    tile->setAccessibleName(u"Logo"_s);
    m_tile = tile;
    // As a same-sized child of the tile, it paints above the tile's fill, emoji and outline.
    auto *image = new LogoPickerImage(tile);
    image->image = &m_logoImage;
    image->targeted = &m_targeted;
    m_image = image;
    row->addWidget(tile, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    m_kicker = new QLabel(u"LOGO"_s);
    QFont kicker = Theme::font(FontToken::appKicker);
    kicker.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    m_kicker->setFont(kicker);
    column->addWidget(m_kicker);
    m_help = new QLabel;
    m_help->setWordWrap(true);
    m_help->setFont(Theme::systemFont(12));
    column->addWidget(m_help);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_choose = new ThemedButton(u"Choisir un logo"_s, ButtonKind::secondary, true);
    connect(m_choose, &QPushButton::clicked, this, &LogoPickerView::chooseFile);
    m_remove = new ThemedButton(u"Retirer"_s, ButtonKind::ghost);
    connect(m_remove, &QPushButton::clicked, this, &LogoPickerView::removeLogo);
    buttons->addWidget(m_choose);
    buttons->addWidget(m_remove);
    // The swatch row sits in the button row after "Retirer"; refresh() fills it.
    m_swatchRow = new QWidget;
    auto *swatches = new QHBoxLayout(m_swatchRow);
    swatches->setContentsMargins(4, 0, 0, 0);
    swatches->setSpacing(5);
    buttons->addWidget(m_swatchRow);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();
    row->addLayout(column, 1);

    // Labels get their palette in refresh(), so a theme change reruns it to recolour them and
    // repaint.
    connect(&Theme::instance(), &Theme::changed, this, &LogoPickerView::refresh);
    refresh();
}

void LogoPickerView::setLogo(std::optional<QByteArray> logo)
{
    // Bumping the count makes any readFile still awaiting drop its result.
    ++m_choice;
    m_logo = std::move(logo);
    // Unlike readFile, a logo set here is decoded synchronously on the main thread. Nullopt clears
    // the image and swatches.
    m_logoImage = m_logo ? QImage::fromData(*m_logo) : QImage();
    m_swatches = m_logo ? LogoPalette::topColors(*m_logo, 5) : QStringList();
    settleMotion(m_image);
    refresh();
}

void LogoPickerView::setFallbackEmoji(const QString &emoji)
{
    m_emoji = emoji;
    m_tile->update();
}

void LogoPickerView::setTint(const QColor &tint)
{
    m_tint = tint;
    m_tile->update();
}

// The returned task is not awaited; the coroutine resumes on its own after each co_await.
void LogoPickerView::loadFile(const QString &path)
{
    readFile(path);
}

QCoro::Task<> LogoPickerView::readFile(QString path)
{
    // The QPointer detects deletion of the view across the awaits, and `choice` records this
    // call's place in the order of choices.
    QPointer<LogoPickerView> self(this);
    const quint64 choice = ++m_choice;
    // The size is checked before the file is read and the header's dimensions before anything is decoded: a huge
    // file or an image that would decode into gigabytes is refused at once.
    QList<ImageIntake::Source> sources;
    sources.append(ImageIntake::Source{path, {}});
    const QList<ImageIntake::Result> results = co_await ImageIntake::takeAll(std::move(sources));
    // A deleted view or a newer choice drops this result, with no fileChecked.
    if (!self || self->m_choice != choice)
        co_return;
    // One source went in, so the first result is this file's.
    const ImageIntake::Result &result = results.first();
    if (!result.ok()) {
        // Only the two size caps produce a line. Any other refusal leaves m_refusal as it was but
        // still reports fileChecked(false).
        const QString line = logoPickerRefusal(result.refusal);
        if (!line.isEmpty())
            m_refusal = line;
        refresh();
        Q_EMIT fileChecked(false);
        co_return;
    }
    const QByteArray bytes = *result.bytes;
    // Decoding and colour work run on Qt's global thread pool; the lambda-free call copies `bytes`
    // into the task.
    QFuture<LogoPickerColors> reading = QtConcurrent::run(&logoPickerColors, bytes);
    const LogoPickerColors colors = co_await reading;
    // Second guard: a choice made while the colours were being computed wins over this one.
    if (!self || self->m_choice != choice)
        co_return;
    m_refusal.clear();
    m_logo = bytes;
    m_logoImage = colors.image;
    m_swatches = colors.swatches;
    refresh();
    // The enter motion starts after refresh, so the overlay already paints the new picture.
    enterWithSpring(m_image, kLogoPickerAway, Spring::gentle);
    Q_EMIT logoChanged(m_logo);
    // `self` is checked again because a slot connected to logoChanged may have deleted the view.
    // paletteFound fires only when extract returned colours.
    if (colors.brand && self)
        Q_EMIT self->paletteFound(*colors.brand);
    if (self)
        Q_EMIT self->fileChecked(true);
}

void LogoPickerView::removeLogo()
{
    // A removal counts as a choice, so a pending file check cannot bring a logo back.
    ++m_choice;
    // The logo leaves as a picture over the tile, which shows its empty state at once.
    settleMotion(m_image);
    // The snapshot is grabbed before the members are cleared, while the overlay still paints the
    // old logo. With no logo, or a hidden overlay, it is a null pixmap.
    const QPixmap leaving = m_logo && m_image->isVisible() ? m_image->grab() : QPixmap();
    m_logo.reset();
    m_logoImage = QImage();
    m_swatches.clear();
    m_refusal.clear();
    refresh();
    leaveAsPicture(leaving, m_image->geometry(), m_tile, kLogoPickerAway, Spring::app, m_image);
    Q_EMIT logoChanged(m_logo);
}

void LogoPickerView::chooseFile()
{
    // The dialog deletes itself on close. open() returns at once, and the path arrives through
    // fileSelected.
    auto *dialog = new QFileDialog(window(), u"Choisir un logo"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(u"Images (*.png *.jpg *.jpeg *.heic *.tif *.tiff *.webp *.gif *.bmp *.svg)"_s);
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<LogoPickerView> self(this);
    // The view may be gone by the time the dialog reports a file.
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString &path) {
        if (self)
            self->loadFile(path);
    });
    dialog->open();
}

void LogoPickerView::dragEnterEvent(QDragEnterEvent *event)
{
    // Any drag that carries URLs is highlighted and accepted; what the file holds is judged only
    // after the drop.
    if (!event->mimeData()->hasUrls())
        return;
    m_targeted = true;
    m_tile->update();
    event->acceptProposedAction();
}

void LogoPickerView::dragLeaveEvent(QDragLeaveEvent *)
{
    m_targeted = false;
    m_tile->update();
}

void LogoPickerView::dropEvent(QDropEvent *event)
{
    // The highlight is cleared first, even when the drop then brings nothing.
    m_targeted = false;
    m_tile->update();
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    // Accepted whatever the file turns out to be; only the first item counts.
    event->acceptProposedAction();
    // A non-local first URL ends here: nothing is loaded and fileChecked is not emitted.
    if (urls.first().isLocalFile())
        loadFile(urls.first().toLocalFile());
}

void LogoPickerView::refresh()
{
    // A refusal line replaces the help text until a logo is taken or removed.
    if (!m_refusal.isEmpty())
        m_help->setText(m_refusal);
    else
        m_help->setText(m_logo ? u"Palette détectée à partir du logo. Tu pourras l'ajuster ensuite."_s
                               : u"Dépose une image (PNG, JPG) ou clique pour la choisir. VeskoDesk en déduit les "
                                 u"couleurs du design system."_s);
    m_choose->setText(m_logo ? u"Changer"_s : u"Choisir un logo"_s);
    m_remove->setVisible(m_logo.has_value());
    // Swatches are rebuilt on every refresh; deleting a child widget also removes it from the
    // row's layout.
    for (QWidget *old : m_swatchRow->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete old;
    for (const QString &hex : std::as_const(m_swatches)) {
        auto *swatch = new PaletteSwatch(Color::fromHex(hex));
        swatch->setToolTip(hex);
        m_swatchRow->layout()->addWidget(swatch);
    }
    m_swatchRow->setVisible(!m_swatches.isEmpty());
    // Set here rather than once, since refresh reruns on each theme change.
    for (QLabel *label : {m_kicker, m_help}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        label->setPalette(p);
    }
    m_tile->update();
    m_image->update();
}

} // namespace vesko
