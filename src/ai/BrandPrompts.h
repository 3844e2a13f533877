#pragma once
// Text builders that put a project's identity into AI prompts. Pure: they read the project and its brand kit on
// the main thread, change nothing and never fail.
#include "model/SocialPlatform.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

namespace vesko {

class Project;

// The French fact sheet of a brand: profile lines, then, with a brand kit, voice, palette, vocabulary and slogans.
// Lines are joined by single line feeds, without a final one. The target country is named in `locale`'s language.
QString brandBrief(const Project &project, const QLocale &locale = QLocale());
// Asks for one text per platform, raw values in the given order.
QString variantRequestPrompt(const QString &brief, const QList<SocialPlatform> &platforms);
// The prompt with the brand palette and art direction appended in English; unchanged without a brand kit.
QString imagePrompt(const QString &prompt, const Project &project);
// The name of a region code ("FR", "150") in `locale`'s language, or nothing when the code names no region.
std::optional<QString> regionDisplayName(const QString &code, const QLocale &locale);

} // namespace vesko
