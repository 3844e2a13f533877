#pragma once
// Whether the website reader's browser can isolate the pages it opens (Chromium's sandbox). Without it Chromium
// either refuses to start (as root) or would run remote pages with all of the user's rights; the analyzer then
// refuses with a French explanation instead of starting it. Someone who turned the sandbox off on purpose
// (QTWEBENGINE_DISABLE_SANDBOX=1 or --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS) is taken at their word.
#include <QString>

#include <optional>

namespace vesko {

enum class BrowserSandbox { usable, disabledOnPurpose, runningAsRoot, noUserNamespaces };

// Looks at the environment, the effective user and whether this process may create a user namespace (tried in a
// short-lived child, so this process is left as it was).
BrowserSandbox probeBrowserSandbox();
// The French text that refuses an analysis, none when the browser may run.
std::optional<QString> sandboxRefusal(BrowserSandbox sandbox);

} // namespace vesko
