#pragma once
// A row of small overlapping avatars for at most the first four accounts of a list: each its picture, or its
// platform's symbol in the platform's colour while the picture loads, when it fails or when there is none.
#include <QList>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

class AvatarView;
class SocialAccount;

class ConnectedAvatars : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumShown = 4;
    static constexpr int side = 20;

    // `network` null: symbols only.
    ConnectedAvatars(const QList<SocialAccount *> &accounts, QNetworkAccessManager *network, QWidget *parent = nullptr);

    QList<AvatarView *> avatars() const { return m_avatars; }

private:
    QList<AvatarView *> m_avatars;
};

} // namespace vesko
