#include "ui/settings/ConnectedAvatars.h"

#include "model/Color.h"
#include "model/SocialAccount.h"
#include "ui/networks/AvatarView.h"
#include "ui/settings/NetworksSettingsRules.h"

#include <QHBoxLayout>

namespace vesko {

ConnectedAvatars::ConnectedAvatars(const QList<SocialAccount *> &accounts, QNetworkAccessManager *network,
                                   QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(-10);
    for (const SocialAccount *account : accounts.mid(0, maximumShown)) {
        const SocialPlatform platform = account->platform();
        auto *avatar = new AvatarView(side, symbolName(platform),
                                      NetworksSettingsRules::readableTint(Color::fromHex(colorHex(platform))), 13,
                                      this);
        avatar->setAddress(account->avatarURL(), network);
        avatar->setToolTip(account->displayName());
        row->addWidget(avatar);
        m_avatars.append(avatar);
    }
    const int count = int(m_avatars.size());
    setFixedSize(count > 0 ? side + (count - 1) * (side - 10) : 0, side);
}

} // namespace vesko
