#pragma once
// The suggestion made of a site's own colours, fonts, title and description, for when no AI provider can be used
// or the AI failed: a pure computation from the snapshot. Never fails; a snapshot without any colour gets the
// neutral ink "1F1B16" as its primary.
#include <QString>

namespace vesko {

struct BrandSuggestion;
struct WebsiteSnapshot;

BrandSuggestion colorsOnlySuggestion(const WebsiteSnapshot &snapshot);
// A site's title up to its first "|", "–", "—", "-" or ":", without the spaces and tabs at either end.
QString projectNameFromTitle(const QString &title);

} // namespace vesko
