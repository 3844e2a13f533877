/*
 * Lists the ten still templates, prints and parses their raw names through one table, and tells
 * which templates show a product screenshot.
 */
#include "render/visual/VisualTemplate.h"

#include "model/RawEnum.h"

namespace vesko {

namespace {

// The order of this table is the order allVisualTemplates returns; text outside it parses to
// nothing.
constexpr std::pair<VisualTemplate, const char16_t *> rawTemplates[] = {
    {VisualTemplate::announcement, u"announcement"},
    {VisualTemplate::productDesktop, u"productDesktop"},
    {VisualTemplate::productMobile, u"productMobile"},
    {VisualTemplate::stat, u"stat"},
    {VisualTemplate::quote, u"quote"},
    {VisualTemplate::liquidGlass, u"liquidGlass"},
    {VisualTemplate::dockIcon, u"dockIcon"},
    {VisualTemplate::notification, u"notification"},
    {VisualTemplate::features, u"features"},
    {VisualTemplate::appStore, u"appStore"},
};

} // namespace

QList<VisualTemplate> allVisualTemplates()
{
    QList<VisualTemplate> all;
    // Built from the table, so a template added to the table also appears in this list, in the
    // same position.
    for (const auto &entry : rawTemplates)
        all.append(entry.first);
    return all;
}

QString rawValue(VisualTemplate visualTemplate)
{
    return enumToRaw(rawTemplates, visualTemplate);
}

std::optional<VisualTemplate> visualTemplateFromRaw(QStringView raw)
{
    return enumFromRaw(rawTemplates, raw);
}

bool showsScreenshot(VisualTemplate visualTemplate)
{
    // Only productDesktop, productMobile and appStore show a screenshot; the canvas decodes one
    // just for them.
    return visualTemplate == VisualTemplate::productDesktop || visualTemplate == VisualTemplate::productMobile
           || visualTemplate == VisualTemplate::appStore;
}

} // namespace vesko
