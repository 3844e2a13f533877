/*
 * Builds the French message shown for each kind of video render failure. Only writerFailed adds
 * the detail text.
 */
#include "render/video/BrandVideoRendererError.h"

#include <utility>

namespace vesko {

BrandVideoRendererError::BrandVideoRendererError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
}

QString BrandVideoRendererError::message() const
{
    switch (m_kind) {
    case Kind::writerFailed:
        return QStringLiteral("Échec de l'encodage vidéo : ") + m_detail;
    case Kind::contextCreationFailed:
        return QStringLiteral("Impossible de créer le contexte graphique.");
    case Kind::pixelBufferUnavailable:
        return QStringLiteral("Impossible d'allouer une image vidéo.");
    }
    // Reached only for a value outside the enumerators, which gives an empty message.
    return {};
}

} // namespace vesko
