#pragma once
// Which connection sheet to present, and the sheet itself for a target.
#include "model/store/PersistentIdentifier.h"
#include "ui/networks/ConnectServices.h"

#include <QString>

#include <functional>
#include <optional>

namespace vesko {

class ConnectSheet;

enum class NetworkConnectTarget { meta, linkedin, x, tiktok };

namespace NetworkConnectTargets {
QString raw(NetworkConnectTarget target);
std::optional<NetworkConnectTarget> fromRaw(const QString &raw);
// The sheet for `target`, preselecting `project`; `onLinked` runs once the accounts are linked.
ConnectSheet *makeSheet(NetworkConnectTarget target, const ConnectServices &services,
                        std::optional<PersistentIdentifier> project, std::function<void()> onLinked, QWidget *parent);
// Presents the sheet through the services' presenter (window-modal on `parent` without one); false when refused.
bool present(NetworkConnectTarget target, const ConnectServices &services, std::optional<PersistentIdentifier> project,
             QWidget *parent, std::function<void()> onLinked = {});
} // namespace NetworkConnectTargets

} // namespace vesko
