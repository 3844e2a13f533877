#pragma once
// The look of what the prompt field recognises: each entity's colour and symbol, shared by the badges inside
// the text and the chips under it, and the prompt editor's own colour parser. Pure functions of their inputs and
// of the theme's scheme; main thread only (they read the theme).
#include "assistant/PromptEntity.h"

#include <QColor>
#include <QString>
#include <QTextFormat>

#include <optional>

namespace vesko {

namespace PromptFormat {
// User properties of the display formats the prompt field lays over its text.
constexpr int badgeColor = QTextFormat::UserProperty + 1; // QColor over an entity badge
constexpr int badgeIcon = QTextFormat::UserProperty + 2;  // symbol name on an entity badge's first character
constexpr int projectID = QTextFormat::UserProperty + 3;  // project id on a project badge's object character
// Object type of a project badge (QTextFormat::UserObject + 1).
constexpr int projectBadgeObject = QTextFormat::UserObject + 1;
} // namespace PromptFormat

// The hexadecimal digits of `text` (any case; everything else dropped), the first six read as RRGGBB; 5B5CF6
// when there are none. Fewer digits read as a smaller number ("abc" is 000ABC), never as a shorthand.
QColor promptColorFromHex(const QString &text);

// The system-like accent colours of days, periods and times, in the current scheme.
QColor promptOrange();
QColor promptTeal();
// The colour of an entity whose kind has one of its own: the brand colour for a count, orange for a day or a period,
// teal for a time; nothing for projects and platforms.
std::optional<QColor> promptKindColor(PromptEntity::Kind kind);

// The badge colour of a count, day, period, time or platform entity (brand, orange, teal, the network's colour
// for Facebook, Instagram, LinkedIn and TikTok, the ink colour for X, other platforms or none).
QColor badgeColor(const PromptEntity &entity);
// The symbol name of an entity, as the symbol table knows it.
QString badgeSymbol(const PromptEntity &entity);

} // namespace vesko
