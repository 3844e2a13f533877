#pragma once
// The history tab of the video studio: the project's rendered videos, newest first, one row each with its
// thumbnail, title, date, duration and format, "fichier supprimé" when its file is gone, the shown record
// highlighted, and a menu ("Lire", "Reprendre le storyboard", "Afficher dans le gestionnaire de fichiers",
// "Supprimer"). A tap opens the video, or reuses its storyboard when the file is gone. Every action but showing
// the file is handed to the studio through a signal carrying the record's identifier. Rebuilt when the store
// changes; files are checked on the file system each time a row is built or tapped.
#include "model/store/PersistentIdentifier.h"

#include <QWidget>

QT_BEGIN_NAMESPACE
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class EmptyStateView;
class ModelContext;
class VideoRender;

// Asks the desktop's file manager to show the file selected (org.freedesktop.FileManager1); when no file manager
// answers, opens the videos folder.
void revealVideoFile(const QString &path);

class VideoHistoryRow : public QWidget {
    Q_OBJECT
public:
    VideoHistoryRow(const VideoRender &record, bool current, QWidget *parent = nullptr);
    QString recordID() const { return m_id; }
    bool isCurrent() const { return m_current; }
    bool fileExists() const;
    QString titleText() const { return m_title; }
    QString detailsText() const;
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }
    QToolButton *menuButton() const { return m_menuButton; }
    // The row's menu as it would open now (the file checked at this moment).
    QMenu *buildMenu();
    QSize sizeHint() const override { return {380, 88}; }

Q_SIGNALS:
    void openRequested(const QString &id);
    void reuseRequested(const QString &id);
    void deleteRequested(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_id;
    QString m_path;
    QString m_title;
    QString m_date;
    QString m_duration;
    QString m_format;
    QImage m_thumbnail;
    bool m_current;
    QToolButton *m_menuButton;
};

class VideoHistoryList : public QWidget {
    Q_OBJECT
public:
    VideoHistoryList(ModelContext &context, PersistentIdentifier project, QWidget *parent = nullptr);

    void setCurrent(const QString &recordID);
    void refresh();
    QList<VideoHistoryRow *> rows() const { return m_rows; }
    bool showsEmptyState() const;

Q_SIGNALS:
    void openRequested(const QString &id);
    void reuseRequested(const QString &id);
    void deleteRequested(const QString &id);

private:
    ModelContext &m_context;
    PersistentIdentifier m_project;
    QString m_current;
    EmptyStateView *m_empty;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QList<VideoHistoryRow *> m_rows;
    bool m_filled = false;
};

} // namespace vesko
