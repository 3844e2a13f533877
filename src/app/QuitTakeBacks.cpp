#include "app/QuitTakeBacks.h"

#include "model/store/ModelContext.h"
#include "publishing/cloud/CloudPublishingService.h"

#include <QCoroTimer>
#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace vesko {

QCoro::Task<QStringList> takeBacksBeforeQuit(CloudPublishingService &cloud, ModelContext &store,
                                             std::chrono::milliseconds bound)
{
    if (!cloud.isTakingBack()) {
        if (cloud.unconfirmedTakeBacks(store).isEmpty())
            co_return {};
        QCoro::connect(cloud.withdrawTakenBack(store), &cloud, [] {});
    }
    QElapsedTimer clock;
    clock.start();
    while (cloud.isTakingBack() && clock.elapsed() < bound.count())
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    co_return cloud.unconfirmedTakeBacks(store);
}

QString takeBacksUnconfirmedText(const QStringList &titles)
{
    if (titles.isEmpty())
        return {};
    return u"Le serveur VeskoDesk n'a pas confirmé le retrait de ces publications, que tu as retirées : il peut "
           u"encore les publier à leur date.\n\n%1\n\nRouvre VeskoDesk, connecté à ton compte, avant leur date : "
           u"il demandera leur retrait dès son ouverture."_s.arg(titles.join(u'\n'));
}

} // namespace vesko
