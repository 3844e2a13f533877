/*
 * Lists a project's video renders as painted rows and passes row actions outward.
 * `VideoHistoryList::refresh()` reads the project from `ModelContext` on every `didChange`. It
 * discards every existing row and builds one `VideoHistoryRow` per record, in the order
 * `sortedVideoRenders` returns, forwarding the three row signals unchanged. Each row copies what
 * it displays from its record at construction, draws itself, and checks its file on disk whenever
 * it paints, builds its menu or is clicked. `revealVideoFile` asks the desktop file manager over
 * D-Bus and falls back to opening the videos directory.
 */
#include "ui/videostudio/VideoHistoryList.h"

#include "model/Project.h"
#include "model/VideoRender.h"
#include "model/store/ModelContext.h"
#include "ui/theme/EmptyStateView.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/videostudio/VideoStudioLogic.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

// With no session bus the folder opens at once. Otherwise `ShowItems` is called asynchronously
// with the file's URI and an empty startup identifier, and the folder opens only if that call
// returns an error.
void revealVideoFile(const QString &path)
{
    const auto openFolder = [] { QDesktopServices::openUrl(QUrl::fromLocalFile(VideoRender::videosDirectory())); };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
                                                       u"/org/freedesktop/FileManager1"_s,
                                                       u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The watcher is parented to the application, not to a row. Rows are rebuilt on every refresh,
    // and this way the reply is still handled and the watcher still freed.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [openFolder](QDBusPendingCallWatcher *w) {
        if (w->isError())
            openFolder();
        w->deleteLater();
    });
}

// Every displayed string is computed here once. The date is in local time, formatted as day,
// abbreviated month and 24-hour time.
VideoHistoryRow::VideoHistoryRow(const VideoRender &record, bool current, QWidget *parent)
    : QWidget(parent)
    , m_id(record.id())
    , m_path(record.fileURL())
    , m_title(videoRowTitle(record))
    , m_date(QLocale().toString(record.createdAt().toLocalTime(), u"d MMM HH:mm"_s))
    , m_duration(videoDurationText(record.duration()))
    , m_format(videoFormatName(record.format()))
    , m_current(current)
    , m_menuButton(new QToolButton(this))
{
    // A missing or undecodable thumbnail leaves the image null, and the row then draws the film
    // placeholder.
    if (const std::optional<QByteArray> thumbnail = record.thumbnailData())
        m_thumbnail = QImage::fromData(*thumbnail);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_title);
    setMinimumHeight(88);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setIcon(Symbols::icon(u"ellipsis.circle"_s, themeColor(ColorToken::inkMuted)));
    m_menuButton->setIconSize(QSize(16, 16));
    m_menuButton->setAccessibleName(u"Actions"_s);
    // A new menu is built on each click so its enabled entries match the file as it is now.
    // `WA_DeleteOnClose` frees the menu, which pops up just below the button.
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        QMenu *menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
}

bool VideoHistoryRow::fileExists() const
{
    // An empty path, or a path that names a directory, counts as a missing file.
    return !m_path.isEmpty() && QFileInfo(m_path).isFile();
}

QString VideoHistoryRow::detailsText() const
{
    // Uses single-spaced separators, unlike the double-spaced text that `paintEvent` draws.
    QString text = m_duration + u" · "_s + m_format;
    if (!fileExists())
        text += u" · fichier supprimé"_s;
    return text;
}

QMenu *VideoHistoryRow::buildMenu()
{
    // "Lire" and the reveal entry need the file, while reusing the storyboard and deleting work
    // without it.
    const bool exists = fileExists();
    auto *menu = new QMenu(this);
    const QColor ink = themeColor(ColorToken::ink);
    QAction *play = menu->addAction(Symbols::icon(u"play"_s, ink), u"Lire"_s);
    play->setEnabled(exists);
    connect(play, &QAction::triggered, this, [this] { Q_EMIT openRequested(m_id); });
    QAction *reuse = menu->addAction(Symbols::icon(u"arrow.uturn.backward"_s, ink), u"Reprendre le storyboard"_s);
    connect(reuse, &QAction::triggered, this, [this] { Q_EMIT reuseRequested(m_id); });
    QAction *reveal = menu->addAction(Symbols::icon(u"folder"_s, ink), u"Afficher dans le gestionnaire de fichiers"_s);
    reveal->setEnabled(exists);
    const QString path = m_path;
    // The lambda captures the path by value rather than using the row's member.
    connect(reveal, &QAction::triggered, this, [path] { revealVideoFile(path); });
    menu->addSeparator();
    QAction *remove = menu->addAction(Symbols::icon(u"trash"_s, QColor(0xD7, 0x3A, 0x3A)), u"Supprimer"_s);
    connect(remove, &QAction::triggered, this, [this] { Q_EMIT deleteRequested(m_id); });
    return menu;
}

void VideoHistoryRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left-button release inside the row counts, so pressing and then dragging off cancels
    // the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (fileExists())
        Q_EMIT openRequested(m_id);
    else
        Q_EMIT reuseRequested(m_id);
}

void VideoHistoryRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half-pixel inset puts the 1 px border on whole device pixels instead of blurring it
    // across two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_current ? withOpacity(themeColor(ColorToken::brand), 0.5) : themeColor(ColorToken::line), 1));
    painter.setBrush(m_current ? withOpacity(themeColor(ColorToken::brandSoft), 0.5)
                               : withOpacity(themeColor(ColorToken::canvas), 0.6));
    painter.drawRoundedRect(box, 12, 12);

    const bool exists = fileExists();
    // A 54×72 slot 8 px from the left, centred vertically: in an 88 px row its top is at 8.
    const QRectF thumb(8, (height() - 72) / 2.0, 54, 72);
    QPainterPath clip;
    clip.addRoundedRect(thumb, 8, 8);
    painter.save();
    painter.setClipPath(clip);
    if (!m_thumbnail.isNull()) {
        // The image covers the slot and the rounded clip crops the rest. A 1920×1080 image scales
        // to 128×72, centred, so 37 px are cut from each side.
        const QSizeF filled = QSizeF(m_thumbnail.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(thumb.center() - QPointF(filled.width() / 2, filled.height() / 2), filled),
                          m_thumbnail);
    } else {
        painter.fillRect(thumb, themeColor(ColorToken::canvas));
        painter.drawPixmap(QPointF(thumb.center().x() - 9, thumb.center().y() - 9),
                           Symbols::pixmap(u"film"_s, 18, themeColor(ColorToken::inkMuted), devicePixelRatioF()));
    }
    painter.restore();
    // The play glyph appears only when the file exists.
    if (exists) {
        painter.setOpacity(0.9);
        painter.drawPixmap(QPointF(thumb.center().x() - 7, thumb.center().y() - 7),
                           Symbols::pixmap(u"play.fill"_s, 14, Qt::white, devicePixelRatioF()));
        painter.setOpacity(1);
    }

    const qreal x = thumb.right() + 12;
    // 40 px are reserved on the right for the menu button, which sits at width − 36 and is 28 px
    // wide.
    const qreal textWidth = width() - x - 40;
    const QFont titleFont = Theme::systemFont(13, QFont::DemiBold);
    const QFont dateFont = Theme::systemFont(11);
    const QFont kicker = Theme::font(FontToken::appKicker);
    const QFontMetricsF titleMetrics(titleFont);
    // The title wraps to at most two lines, with its height capped at two line spacings.
    QRectF titleRect = titleMetrics.boundingRect(QRectF(0, 0, textWidth, titleMetrics.lineSpacing() * 2),
                                                 Qt::TextWordWrap, m_title);
    titleRect.setHeight(std::min(titleRect.height(), titleMetrics.lineSpacing() * 2));
    const qreal dateHeight = QFontMetricsF(dateFont).height();
    const qreal detailsHeight = QFontMetricsF(kicker).height();
    const qreal total = titleRect.height() + 4 + dateHeight + 4 + detailsHeight;
    // The title, date and details block, with 4 px gaps, is centred vertically in the row.
    qreal y = (height() - total) / 2;
    painter.setPen(themeColor(ColorToken::ink));
    painter.setFont(titleFont);
    painter.drawText(QRectF(x, y, textWidth, titleRect.height()), Qt::TextWordWrap, m_title);
    y += titleRect.height() + 4;
    painter.setPen(themeColor(ColorToken::inkMuted));
    painter.setFont(dateFont);
    painter.drawText(QRectF(x, y, textWidth, dateHeight), Qt::AlignLeft | Qt::AlignVCenter, m_date);
    y += dateHeight + 4;
    painter.setFont(kicker);
    const QString plain = m_duration + u"  ·  "_s + m_format;
    painter.drawText(QRectF(x, y, textWidth, detailsHeight), Qt::AlignLeft | Qt::AlignVCenter, plain);
    // The separator is measured after the plain details, and "fichier supprimé" is drawn past it
    // in orange.
    if (!exists) {
        const qreal after = x + QFontMetricsF(kicker).horizontalAdvance(plain + u"  ·  "_s);
        painter.drawText(QRectF(x + QFontMetricsF(kicker).horizontalAdvance(plain), y, 30, detailsHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, u"  ·  "_s);
        painter.setPen(QColor(0xE0, 0x7A, 0x10));
        painter.drawText(QRectF(after, y, width() - after - 40, detailsHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         u"fichier supprimé"_s);
    }
    // The button is placed during painting, 28×28, 8 px from the right edge and centred
    // vertically.
    m_menuButton->setGeometry(width() - 36, (height() - 28) / 2, 28, 28);
}

namespace {

// The pose used both for rows leaving and for new rows entering.
const MotionStart kHistoryRowAway{0, 0, 0.95};

} // namespace

// The empty view and the scroll area share the layout, and each refresh shows exactly one of them.
// The trailing stretch keeps rows packed at the top.
VideoHistoryList::VideoHistoryList(ModelContext &context, PersistentIdentifier project, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_project(std::move(project))
    , m_empty(new EmptyStateView(u"film.stack"_s, u"Aucune vidéo pour l'instant"_s,
                                 u"Chaque vidéo générée est gardée ici avec son storyboard et ses animations."_s, this))
    , m_scroll(new QScrollArea(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_empty);
    layout->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(m_scroll);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 8);
    m_column->setSpacing(8);
    m_column->addStretch(1);
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    // Any store change rebuilds the whole list.
    connect(&m_context, &ModelContext::didChange, this, &VideoHistoryList::refresh);
    refresh();
}

void VideoHistoryList::setCurrent(const QString &recordID)
{
    // Setting the same record again skips the rebuild.
    if (m_current == recordID)
        return;
    m_current = recordID;
    refresh();
}

bool VideoHistoryList::showsEmptyState() const
{
    return !m_empty->isHidden();
}

void VideoHistoryList::refresh()
{
    const Project *project = m_context.model<Project>(m_project);
    const QList<VideoRender *> records = project ? sortedVideoRenders(*project) : QList<VideoRender *>();
    QStringList ids;
    for (const VideoRender *record : records)
        ids.append(record->id());
    // Collects the identifiers shown before this refresh, so that only truly new rows animate
    // below.
    QStringList before;
    for (VideoHistoryRow *row : std::as_const(m_rows)) {
        before.append(row->recordID());
        // A record that went away fades and shrinks out of its place.
        if (!ids.contains(row->recordID()))
            leaveWithSpring(row, kHistoryRowAway, Spring::app);
        m_column->removeWidget(row);
        row->hide();
        row->deleteLater(); // a menu action of the row may be the caller
    }
    m_rows.clear();
    for (const VideoRender *record : records) {
        // A row is marked current only when `m_current` is non-empty and matches its record.
        auto *row = new VideoHistoryRow(*record, !m_current.isEmpty() && record->id() == m_current,
                                        m_column->parentWidget());
        connect(row, &VideoHistoryRow::openRequested, this, &VideoHistoryList::openRequested);
        connect(row, &VideoHistoryRow::reuseRequested, this, &VideoHistoryList::reuseRequested);
        connect(row, &VideoHistoryRow::deleteRequested, this, &VideoHistoryList::deleteRequested);
        // Inserting at the row count keeps the stretch as the last item in the column.
        m_column->insertWidget(int(m_rows.size()), row);
        m_rows.append(row);
    }
    m_empty->setVisible(records.isEmpty());
    m_scroll->setVisible(!records.isEmpty());
    // A new record fades and grows into its place (nothing moves on a first filling or while hidden).
    if (m_filled) {
        for (VideoHistoryRow *row : std::as_const(m_rows)) {
            if (before.contains(row->recordID()) || !m_scroll->isVisible())
                continue;
            row->show();
            enterAsOne(row, kHistoryRowAway, Spring::app);
        }
    }
    m_filled = true;
}

} // namespace vesko
