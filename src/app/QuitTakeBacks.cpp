#include "app/QuitTakeBacks.h"

#include "model/store/ModelContext.h"
#include "publishing/cloud/CloudPublishingService.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// How an unlinked account is named among the titles: no post's title starts so (each is « quoted » or a sentence
// beginning "une publication").
const QString kAccountLine = u"le compte "_s;

QStringList unconfirmedAtQuit(CloudPublishingService &cloud, ModelContext &store)
{
    QStringList lines = cloud.unconfirmedTakeBacks(store);
    for (const QString &account : cloud.unconfirmedRemovals())
        lines.append(kAccountLine + account);
    return lines;
}

} // namespace

QStringList takeBacksBeforeQuit(CloudPublishingService &cloud, ModelContext &store, std::chrono::milliseconds bound)
{
    if (!cloud.isTakingBack()) {
        if (unconfirmedAtQuit(cloud, store).isEmpty())
            return {};
        // The removals of unlinked accounts leave first, then the withdrawals.
        QCoro::connect(cloud.withdrawTakenBack(store), &cloud, [] {});
    }
    QElapsedTimer clock;
    clock.start();
    while (cloud.isTakingBack() && clock.elapsed() < bound.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return unconfirmedAtQuit(cloud, store);
}

QString takeBacksUnconfirmedText(const QStringList &titles)
{
    QStringList posts;
    QStringList accounts;
    for (const QString &line : titles) {
        if (line.startsWith(kAccountLine))
            accounts.append(line.mid(kAccountLine.size()));
        else
            posts.append(line);
    }
    QStringList paragraphs;
    if (!posts.isEmpty())
        paragraphs.append(u"Le serveur VeskoDesk n'a pas confirmé le retrait de ces publications, que tu as retirées : "
                          u"il peut encore les publier à leur date.\n\n%1"_s.arg(posts.join(u'\n')));
    if (!accounts.isEmpty())
        paragraphs.append(u"Le serveur VeskoDesk n'a pas confirmé la déconnexion de ces comptes : il peut encore "
                          u"publier avec eux.\n\n%1"_s.arg(accounts.join(u'\n')));
    if (paragraphs.isEmpty())
        return {};
    QString reopen;
    if (accounts.isEmpty())
        reopen = u"Rouvre VeskoDesk, connecté à ton compte, avant leur date : il demandera leur retrait dès son "
                 u"ouverture."_s;
    else if (posts.isEmpty())
        reopen = u"Rouvre VeskoDesk, connecté à ton compte : il demandera leur déconnexion dès son ouverture."_s;
    else
        reopen = u"Rouvre VeskoDesk, connecté à ton compte, avant la date de ces publications : il demandera leur "
                 u"retrait et la déconnexion de ces comptes dès son ouverture."_s;
    return paragraphs.join(u"\n\n"_s) + u"\n\n"_s + reopen;
}

} // namespace vesko
