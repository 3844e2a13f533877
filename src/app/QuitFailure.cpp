#include "app/QuitFailure.h"

#include "model/store/Error.h"
#include "model/store/ReasonSentence.h"

#include <new>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The reason as the user can read it: our own errors carry their French text, the rest is named as well as it can be.
QString reasonOf(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const Error &e) {
        return e.message();
    } catch (const std::bad_alloc &) {
        return u"la mémoire disponible ne suffit pas"_s;
    } catch (const std::exception &e) {
        return u"erreur inattendue (%1)"_s.arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
    }
    return u"erreur inattendue"_s;
}

} // namespace

QString quitFailureSentence(const std::exception_ptr &failure)
{
    return withReason(u"VeskoDesk n'a pas pu terminer ce qu'il avait à faire avant de se fermer : "_s,
                      reasonOf(failure), u"Il se ferme quand même."_s);
}

QString unsavedSentence(const std::exception_ptr &failure)
{
    return withReason(u"Tes dernières modifications n'ont pas pu être enregistrées : "_s, reasonOf(failure));
}

} // namespace vesko
