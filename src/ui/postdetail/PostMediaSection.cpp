/*
 * Shows a post's media as tiles and edits them. refresh() rebuilds the tiles only when the post's
 * list of media IDs has changed. removeMedium() and runImport() change the post first and then
 * call refresh(). The post is always looked up by its persistent ID, so a post or medium deleted
 * elsewhere is skipped rather than touched. m_importing allows one import at a time and keeps the
 * add tile disabled until the import ends.
 */
#include "ui/postdetail/PostMediaSection.h"

#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "ui/composer/ComposerStyle.h"
#include "ui/composer/MediaImporter.h"
#include "ui/composer/MediaTile.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

PostMediaSection::PostMediaSection(ModelContext &context, PersistentIdentifier post, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_post(std::move(post))
{
    // mediaRow fills m_add, m_studio and m_message through the pointers given and returns the row
    // the media tiles go into.
    m_row = ComposerStyle::mediaRow(
        this, tileSide,
        {{u"photo.badge.plus"_s, u"Image ou vidéo"_s, &m_add}, {u"film.stack"_s, u"Studio vidéo"_s, &m_studio}},
        &m_message);

    connect(m_add, &QAbstractButton::clicked, this, &PostMediaSection::openImporter);
    connect(m_studio, &QAbstractButton::clicked, this, &PostMediaSection::studioRequested);
    refresh();
}

void PostMediaSection::refresh()
{
    const Post *post = m_context.model<Post>(m_post);
    QList<PersistentIdentifier> ids;
    QList<const PostMedia *> media;
    if (post) {
        for (const PostMedia *medium : post->media()) {
            ids.append(medium->persistentModelID());
            media.append(medium);
        }
    }
    // The studio tile is for posts with a project only; adding is refused while an import runs or
    // once the post is gone.
    m_studio->setVisible(post && post->project());
    m_add->setEnabled(post && !m_importing);
    // Same IDs in the same order keep the existing tiles, so a repeated refresh() does not rebuild
    // them.
    if (ids == m_shown)
        return;
    m_shown = ids;
    for (MediaTile *tile : std::as_const(m_tiles)) {
        m_row->removeWidget(tile);
        tile->hide();
        tile->deleteLater(); // the click that removes a medium comes from inside its tile
    }
    m_tiles.clear();
    for (int i = 0; i < media.size(); ++i) {
        const PostMedia *medium = media.at(i);
        const bool image = medium->kind() == MediaKind::image;
        // Tiles share the add tiles' parent, so they sit in the same container as the row.
        auto *tile = new MediaTile(image ? MediaTile::Kind::image : MediaTile::Kind::video, medium->data(), tileSide,
                                   {}, m_add->parentWidget());
        const PersistentIdentifier id = ids.at(i);
        // The ID is captured rather than the medium, so a click looks the medium up again and does
        // nothing if it has been deleted.
        connect(tile, &MediaTile::removeRequested, this, [this, id] { removeMedium(id); });
        // Inserting at i puts the media at the start of the row, in the post's order.
        m_row->insertWidget(i, tile);
        m_tiles.append(tile);
    }
}

void PostMediaSection::removeMedium(const PersistentIdentifier &id)
{
    Post *post = m_context.model<Post>(m_post);
    auto *medium = m_context.model<PostMedia>(id);
    if (!post || !medium)
        return;
    // The medium leaves the post's list before it is deleted, so the post never holds a deleted
    // object.
    QList<PostMedia *> media = post->media();
    media.removeAll(medium);
    post->setMedia(media);
    m_context.deleteObject(medium);
    refresh();
}

void PostMediaSection::openImporter()
{
    if (m_importing)
        return;
    auto *dialog = new QFileDialog(this, u"Ajouter des images ou des vidéos"_s);
    // The dialog frees itself on close; open() returns at once and filesSelected fires only when
    // files are chosen.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters({u"Images et vidéos (*.png *.jpg *.jpeg *.heic *.heif *.webp *.gif *.tif *.tiff *.bmp "
                            u"*.mp4 *.m4v *.mov)"_s,
                            u"Tous les fichiers (*)"_s});
    connect(dialog, &QFileDialog::filesSelected, this, &PostMediaSection::importFiles);
    dialog->open();
}

void PostMediaSection::importFiles(const QStringList &paths)
{
    if (m_importing || paths.isEmpty())
        return;
    runImport(paths, {});
}

void PostMediaSection::addVideo(const QByteArray &bytes)
{
    if (m_importing || bytes.isEmpty())
        return;
    runImport({}, {bytes});
}

QCoro::Task<> PostMediaSection::runImport(QStringList paths, QList<QByteArray> data)
{
    // After the await the widget may be gone, so everything past it goes through `self`, checked
    // first.
    QPointer<PostMediaSection> self(this);
    // Set and shown before the await, so the add tile is already disabled while the files are
    // read.
    m_importing = true;
    setMessage({});
    refresh();
    const bool fromStudio = !data.isEmpty();
    QCoro::Task<QList<MediaImportResult>> task =
        fromStudio ? MediaImporter::importData(data, u"La vidéo du Studio"_s, MediaImporter::Accept::imagesAndVideos,
                                               MediaImporter::Limits{})
                   : MediaImporter::importFiles(paths, MediaImporter::Accept::imagesAndVideos, MediaImporter::Limits{});
    const QList<MediaImportResult> results = co_await std::move(task);
    if (!self)
        co_return;
    QStringList messages;
    // The post is fetched again: it may have gone while the files were read.
    Post *post = self->m_context.model<Post>(self->m_post);
    // Each refused result adds its error line; accepted ones are inserted, until the post is found
    // gone, which stops the loop.
    for (const MediaImportResult &result : results) {
        if (!result.ok()) {
            messages.append(result.error);
            continue;
        }
        if (!post)
            break;
        try {
            auto *medium = self->m_context.insert(
                std::make_unique<PostMedia>(result.media->data, result.media->mimeType, result.media->kind, QString()));
            post->addMedia(medium);
        } catch (const Error &e) {
            messages.append(e.message());
        }
    }
    // Only the studio's video is saved here, and only when nothing failed; file imports stay
    // unsaved in the context.
    if (fromStudio && post && messages.isEmpty()) {
        try {
            self->m_context.save();
        } catch (const Error &e) {
            messages.append(e.message());
        }
    }
    self->m_importing = false;
    // One line per problem; an empty join clears the line.
    self->setMessage(messages.join(u'\n'));
    self->refresh();
    Q_EMIT self->importFinished();
}

void PostMediaSection::setMessage(const QString &message)
{
    ComposerStyle::setErrorText(m_message, message);
}

QString PostMediaSection::message() const
{
    return m_message->accessibleName();
}

} // namespace vesko
