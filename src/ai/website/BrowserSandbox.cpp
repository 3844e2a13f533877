/*
 * Decides whether Chromium's sandbox can run. It checks, in order, an opt-out in the environment,
 * an effective user of root, and a trial user namespace in a forked child. sandboxRefusal() turns
 * the result into a French refusal text, or none.
 */
#include "ai/website/BrowserSandbox.h"

#include <QByteArray>

#include <cerrno>
#include <sched.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

bool sandboxDisabledOnPurpose()
{
    // "1" must match exactly. The flags are split on single spaces, so "--no-sandbox" counts only
    // as a whole word.
    return qgetenv("QTWEBENGINE_DISABLE_SANDBOX") == "1"
           || qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--no-sandbox");
}

// Chromium's sandbox puts each renderer in new user, PID and network namespaces; a child process tries the first.
bool canCreateUserNamespace()
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    // An interrupted wait is retried; any other wait error counts as no user namespace.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

BrowserSandbox probeBrowserSandbox()
{
    // The opt-out is checked first, so a root user who disabled the sandbox is still allowed to
    // run.
    if (sandboxDisabledOnPurpose())
        return BrowserSandbox::disabledOnPurpose;
    if (::geteuid() == 0)
        return BrowserSandbox::runningAsRoot;
    if (!canCreateUserNamespace())
        return BrowserSandbox::noUserNamespaces;
    return BrowserSandbox::usable;
}

std::optional<QString> sandboxRefusal(BrowserSandbox sandbox)
{
    switch (sandbox) {
    case BrowserSandbox::usable:
    case BrowserSandbox::disabledOnPurpose:
        return std::nullopt;
    case BrowserSandbox::runningAsRoot:
        return u"VeskoDesk ne peut pas ouvrir de site quand il tourne en administrateur (root) : le navigateur "
               u"intégré ne peut pas y isoler les pages qu'il ouvre. Relance VeskoDesk avec ton compte habituel."_s;
    case BrowserSandbox::noUserNamespaces:
        break;
    }
    // Reached for noUserNamespaces and for any value outside the enumeration.
    return u"VeskoDesk ne peut pas ouvrir de site sur ce système : il ne laisse pas le navigateur intégré isoler "
           u"les pages qu'il ouvre (espaces de noms utilisateur désactivés)."_s;
}

} // namespace vesko
