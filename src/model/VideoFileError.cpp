/*
 * Holds which videos-folder operation failed, the file's name and the file system's reason. It
 * joins them into one French sentence through withReason.
 */
#include "model/VideoFileError.h"

#include "model/store/ReasonSentence.h"

using namespace Qt::StringLiterals;

namespace vesko {

VideoFileError::VideoFileError(Kind kind, QString fileName, QString reason)
    : m_kind(kind)
    , m_fileName(std::move(fileName))
    , m_reason(std::move(reason))
{
}

QString VideoFileError::message() const
{
    switch (m_kind) {
    case Kind::removeFailed:
        return withReason(u"Impossible de supprimer le fichier vidéo « %1 » : "_s.arg(m_fileName), m_reason);
    case Kind::storeFailed:
        // storeFailed breaks out to the shared return after the switch. That return also covers
        // any value outside the enumerators.
        break;
    }
    return withReason(u"Impossible de ranger la vidéo « %1 » dans le dossier des vidéos : "_s.arg(m_fileName),
                      m_reason);
}

} // namespace vesko
