#include "app/StartFailure.h"

#include "model/store/ReasonSentence.h"

#include <new>
#include <system_error>

using namespace Qt::StringLiterals;

namespace vesko {

QString startFailureSentence(const std::exception &e)
{
    const QString lead = u"VeskoDesk n'a pas pu démarrer : "_s;
    if (const auto *system = dynamic_cast<const std::system_error *>(&e);
        system && system->code() == std::errc::resource_unavailable_try_again)
        return withReason(lead,
                          u"le système refuse de lui donner les tâches dont il a besoin (la limite de processus de "
                          u"ta session est atteinte)"_s,
                          u"Ferme d'autres applications ou relève cette limite, puis relance VeskoDesk."_s);
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return withReason(lead, u"la mémoire disponible ne suffit pas"_s,
                          u"Ferme d'autres applications, puis relance VeskoDesk."_s);
    return withReason(lead, u"erreur inattendue (%1)"_s.arg(QString::fromLocal8Bit(e.what())),
                      u"Relance l'application."_s);
}

} // namespace vesko
