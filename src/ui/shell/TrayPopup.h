#pragma once
// The small window of the tray entry: the automatic-publishing state (Auto or Pause), the number of scheduled
// posts and the five earliest of them, "Ouvrir VeskoDesk" and "Quitter". Follows the store live; its refresh
// costs what the changed posts cost, not the store's size.
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class ModelContext;
class SectionLabel;
class Settings;
class ThemedButton;
class UpcomingPosts;

class TrayPopup : public QWidget {
    Q_OBJECT
public:
    static inline const QString autoPublishingKey = QStringLiteral("vesko.publishing.auto");

    TrayPopup(ModelContext &store, Settings &settings, QWidget *parent = nullptr);

    // The row texts as shown (title, then the date line when there is one), for checks.
    QStringList rowTitles() const;
    QString countText() const;
    bool isAutoPublishing() const;
    QString stateText() const;
    static QString dateText(const QDateTime &at);

    void refresh();

Q_SIGNALS:
    void openRequested();
    void quitRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void restyle();

    ModelContext &m_store;
    Settings &m_settings;
    UpcomingPosts *m_upcoming;
    QLabel *m_title;
    QWidget *m_dot;
    QLabel *m_state;
    SectionLabel *m_section;
    QLabel *m_empty;
    QVBoxLayout *m_rows;
    QList<QWidget *> m_rowWidgets;
    QStringList m_rowTitles;
};

} // namespace vesko
