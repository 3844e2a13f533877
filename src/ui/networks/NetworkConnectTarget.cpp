/*
 * Maps each connection target to its raw text and back, builds the sheet class for a target, and
 * presents it either through the services' presenter or as a window-modal sheet that deletes
 * itself on close.
 */
#include "ui/networks/NetworkConnectTarget.h"

#include "ui/networks/LinkedInConnectSheet.h"
#include "ui/networks/MetaConnectSheet.h"
#include "ui/networks/TikTokConnectSheet.h"
#include "ui/networks/XConnectSheet.h"

using namespace Qt::StringLiterals;

namespace vesko {

QString NetworkConnectTargets::raw(NetworkConnectTarget target)
{
    // Every enum value has a case. The empty string only comes from a value outside the enum.
    switch (target) {
    case NetworkConnectTarget::meta:
        return u"meta"_s;
    case NetworkConnectTarget::linkedin:
        return u"linkedin"_s;
    case NetworkConnectTarget::x:
        return u"x"_s;
    case NetworkConnectTarget::tiktok:
        return u"tiktok"_s;
    }
    return {};
}

std::optional<NetworkConnectTarget> NetworkConnectTargets::fromRaw(const QString &raw)
{
    // Each target's raw text is tried in turn, and comparison is case-sensitive. Example: "tiktok"
    // gives tiktok, while "TikTok" or "facebook" give nullopt.
    for (NetworkConnectTarget target : {NetworkConnectTarget::meta, NetworkConnectTarget::linkedin,
                                        NetworkConnectTarget::x, NetworkConnectTarget::tiktok}) {
        if (NetworkConnectTargets::raw(target) == raw)
            return target;
    }
    return std::nullopt;
}

ConnectSheet *NetworkConnectTargets::makeSheet(NetworkConnectTarget target, const ConnectServices &services,
                                               std::optional<PersistentIdentifier> project,
                                               std::function<void()> onLinked, QWidget *parent)
{
    // Each target gets its own sheet class, which is built with the same services, project,
    // callback and parent.
    switch (target) {
    case NetworkConnectTarget::meta:
        return new MetaConnectSheet(services, std::move(project), std::move(onLinked), parent);
    case NetworkConnectTarget::linkedin:
        return new LinkedInConnectSheet(services, std::move(project), std::move(onLinked), parent);
    case NetworkConnectTarget::x:
        return new XConnectSheet(services, std::move(project), std::move(onLinked), parent);
    case NetworkConnectTarget::tiktok:
        return new TikTokConnectSheet(services, std::move(project), std::move(onLinked), parent);
    }
    // Only a value outside the enum reaches here.
    return nullptr;
}

bool NetworkConnectTargets::present(NetworkConnectTarget target, const ConnectServices &services,
                                    std::optional<PersistentIdentifier> project, QWidget *parent,
                                    std::function<void()> onLinked)
{
    ConnectSheet *sheet = makeSheet(target, services, std::move(project), std::move(onLinked), parent);
    // With a presenter, the sheet is handed over and the presenter's answer is returned. Showing
    // it is then the presenter's job.
    if (services.presentSheet)
        return services.presentSheet(sheet);
    // Without a presenter, the sheet deletes itself when closed and is opened window-modal on its
    // parent. open() returns at once, so this path always reports true.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return true;
}

} // namespace vesko
