#pragma once
// One platform family's tile of the networks section: its symbols and the avatars of its connected accounts, its
// title, the green line of their names (or what can be connected), and "Connecter" or "Ajouter un compte". The
// whole tile is one button; it reacts to hovering only while enabled, and disabled its symbols fade and its texts
// are muted.
#include "ui/settings/NetworksSettingsRules.h"

#include <QAbstractButton>

QT_BEGIN_NAMESPACE
class QLabel;
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class CardFrame;
class ConnectedAvatars;

class PlatformConnectTile : public QAbstractButton {
    Q_OBJECT
public:
    PlatformConnectTile(NetworkTile tile, QWidget *parent = nullptr);

    const NetworkTile &tile() const { return m_tile; }
    // The accounts the tile lists (their avatars and names).
    void setConnected(const QList<SocialAccount *> &accounts, QNetworkAccessManager *network);
    QString namesText() const;
    QString actionText() const;
    ConnectedAvatars *avatars() const { return m_avatars; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    void elideNames();
    void placeAvatars();

    NetworkTile m_tile;
    bool m_hasConnected = false;
    CardFrame *m_card;
    QWidget *m_symbolRow = nullptr;
    ConnectedAvatars *m_avatars = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_namesRow = nullptr;
    QLabel *m_names = nullptr;
    QString m_namesText;
    QLabel *m_detail = nullptr;
    QLabel *m_action = nullptr;
};

} // namespace vesko
