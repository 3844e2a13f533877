#pragma once
// The ten still templates, with their raw values (the case names) as the studio stores them.
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace vesko {

enum class VisualTemplate {
    announcement,
    productDesktop,
    productMobile,
    stat,
    quote,
    liquidGlass,
    dockIcon,
    notification,
    features,
    appStore,
};

// The ten templates in the order above.
QList<VisualTemplate> allVisualTemplates();
QString rawValue(VisualTemplate visualTemplate);
// Exact match, letter case included; nothing for any other text.
std::optional<VisualTemplate> visualTemplateFromRaw(QStringView raw);
// Whether the template shows the brand's product screenshot (so the canvas decodes it).
bool showsScreenshot(VisualTemplate visualTemplate);

} // namespace vesko
