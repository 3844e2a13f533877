/*
 * Opens an address with the injected opener when one is set, else the desktop's.
 */
#include "ui/networks/ConnectServices.h"

#include <QDesktopServices>

namespace vesko {

bool ConnectServices::openInBrowser(const QUrl &url) const
{
    if (openBrowser)
        return openBrowser(url);
    return QDesktopServices::openUrl(url);
}

} // namespace vesko
