#pragma once
// The project page's and the connection sheets' pictures for "--shot": "project-overview", "project-accounts",
// "project-posts", "project-posts-empty", "link-menu", "connect-meta", "connect-meta-choosing",
// "connect-linkedin-choosing", "connect-x", "connect-tiktok-linked", each also "-dark".
#include <QStringList>

namespace vesko {

class AppContainer;

QStringList projectShotNames();
// Returns the process exit status; prints the file written.
int drawProjectShot(AppContainer &container, const QString &name);

} // namespace vesko
