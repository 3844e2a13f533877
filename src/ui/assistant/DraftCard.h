#pragma once
// The card of one post the assistant proposed: project, status pill, date, visual, title, text and networks, with
// its actions (keep, schedule, back to draft, make the branded visual, delete) and a click that opens the post's
// detail sheet. It keeps the post's identifier and reads the post again at each refresh; a deleted post shows
// nothing. Every change is saved at once and its usage event recorded only after a successful save; a failure is
// reported through the error callback as a French line. A post being published cannot be switched or deleted.
#include "model/store/PersistentIdentifier.h"
#include "ui/assistant/AssistantServices.h"
#include "ui/theme/CardFrame.h"

#include <QImage>

#include <functional>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QHBoxLayout;
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class Pill;
class Post;
class ThemedButton;

class DraftCard : public CardFrame {
    Q_OBJECT
public:
    static constexpr int visualHeight = 150;

    DraftCard(const AssistantServices &services, PersistentIdentifier post,
              std::function<void(const QString &)> onError, QWidget *parent = nullptr);

    const PersistentIdentifier &postID() const { return m_postID; }
    Post *post() const;
    // Reads the post again; false when it is gone.
    bool refresh();

    // A decode of the image scaled to cover `size` (device pixels), cached per image and size for the process.
    static QImage coverImage(const QByteArray &data, QSize size);
    // Forgets every cached decode (benchmarks measure a first opening).
    static void clearVisualCache();
    // The French line of a schedule refused because no network is switched on.
    static QString noNetworkText();

    void keep();
    void schedule();
    void toggleStatus();
    void generateVisual();
    void remove();

    QString pillText() const;
    QAbstractButton *keepButton() const;
    QAbstractButton *scheduleButton() const;
    QAbstractButton *toggleButton() const;
    QAbstractButton *visualButton() const;
    QAbstractButton *trashButton() const;
    bool showsVisual() const { return m_hasVisual; }

    // The delete button's opacity: 1 while the pointer is over the card, 0.4 otherwise.
    qreal trashOpacity() const { return m_trashShown; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool save();
    void track(const QString &event);
    bool isInFlight() const;
    void refreshTrash(bool hovering);

    const AssistantServices &m_services;
    PersistentIdentifier m_postID;
    std::function<void(const QString &)> m_onError;
    bool m_hasVisual = false;
    qreal m_trashShown = 0.4;
    QLabel *m_projectTile;
    QLabel *m_projectName;
    Pill *m_pill;
    QLabel *m_date;
    QWidget *m_visualLabel;
    QLabel *m_title;
    QLabel *m_body;
    QHBoxLayout *m_platforms;
    QAbstractButton *m_visualButton;
    QAbstractButton *m_trash;
    ThemedButton *m_keep;
    ThemedButton *m_schedule;
    ThemedButton *m_toggle;
};

} // namespace vesko
