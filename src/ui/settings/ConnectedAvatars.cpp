#include "ui/settings/ConnectedAvatars.h"

#include "model/Color.h"
#include "model/SocialAccount.h"
#include "ui/networks/AvatarView.h"
#include "ui/settings/NetworksSettingsRules.h"

namespace vesko {

namespace {
constexpr int kOverlap = 10;
} // namespace

ConnectedAvatars::ConnectedAvatars(const QList<SocialAccount *> &accounts, QNetworkAccessManager *network,
                                   QWidget *parent)
    : QWidget(parent)
{
    // Placed by hand, each 10 px over the one before: a layout takes a negative spacing for its style's default and
    // would push the last avatars past the widget's edge.
    for (const SocialAccount *account : accounts.mid(0, maximumShown)) {
        const SocialPlatform platform = account->platform();
        auto *avatar = new AvatarView(side, symbolName(platform),
                                      NetworksSettingsRules::readableTint(Color::fromHex(colorHex(platform))), 13,
                                      this);
        avatar->setAddress(account->avatarURL(), network);
        avatar->setToolTip(account->displayName());
        avatar->move(int(m_avatars.size()) * (side - kOverlap), 0);
        m_avatars.append(avatar);
    }
    const int count = int(m_avatars.size());
    setFixedSize(count > 0 ? side + (count - 1) * (side - kOverlap) : 0, side);
}

} // namespace vesko
