#pragma once
// The media of an existing post in its detail sheet: one tile per medium in order (an image, or the dark video tile
// for videos and for images that no longer decode), "Image ou vidéo" to import files and, for a post with a
// project, "Studio vidéo". Imports go through MediaImporter (type from the bytes, MP4 or QuickTime only for videos,
// caps, off the main thread); refused files are named in a red line. Changes are written to the post at once.
#include "model/store/PersistentIdentifier.h"

#include <QCoroTask>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QHBoxLayout;
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class AddMediaTile;
class MediaTile;
class ModelContext;
class Post;

class PostMediaSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileSide = 84;

    // `context` must outlive the section.
    PostMediaSection(ModelContext &context, PersistentIdentifier post, QWidget *parent = nullptr);

    void refresh();
    void importFiles(const QStringList &paths);
    // The video studio's MP4, checked like an imported file, added as a video and saved at once.
    void addVideo(const QByteArray &bytes);
    void removeMedium(const PersistentIdentifier &medium);
    bool isImporting() const { return m_importing; }
    QString message() const;

    QList<MediaTile *> tiles() const { return m_tiles; }
    AddMediaTile *addTile() const { return m_add; }
    AddMediaTile *studioTile() const { return m_studio; }

Q_SIGNALS:
    void importFinished();
    // The video studio's tile.
    void studioRequested();

private:
    QCoro::Task<> runImport(QStringList paths, QList<QByteArray> data);
    void openImporter();
    void setMessage(const QString &message);

    ModelContext &m_context;
    PersistentIdentifier m_post;
    QList<PersistentIdentifier> m_shown;
    QList<MediaTile *> m_tiles;
    QHBoxLayout *m_row;
    AddMediaTile *m_add;
    AddMediaTile *m_studio;
    QLabel *m_message;
    bool m_importing = false;
};

} // namespace vesko
