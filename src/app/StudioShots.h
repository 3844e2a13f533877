#pragma once
// The visual studio's pictures for "--shot": "studio" (a brand kit with a logo and screenshots, announcement,
// portrait), "studio-product" (desktop product template with the screenshot strip), "studio-warning" (mobile
// template without a screenshot), "studio-working" (the brief being written), "studio-error", "studio-landscape"
// and "studio-empty" (no project), each also "-dark". Drawn with the real renderer.
#include <QStringList>

namespace vesko {

class AppContainer;

QStringList studioShotNames();
// Returns the process exit status; prints the file written.
int drawStudioShot(AppContainer &container, const QString &name);

} // namespace vesko
