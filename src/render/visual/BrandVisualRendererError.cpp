/*
 * Maps each error kind to its French user message; encodingFailed, and any kind value the switch
 * does not list, falls through to the encoding message.
 */
#include "render/visual/BrandVisualRendererError.h"

using namespace Qt::StringLiterals;

namespace vesko {

BrandVisualRendererError::BrandVisualRendererError(Kind kind)
    : m_kind(kind)
{
}

QString BrandVisualRendererError::message() const
{
    switch (m_kind) {
    case Kind::contextCreationFailed:
        return u"Impossible de créer le contexte graphique."_s;
    case Kind::encodingFailed:
        break;
    }
    return u"Impossible d'encoder l'image."_s;
}

} // namespace vesko
