#pragma once
// The request that asks a model for a project's whole design system (DesignSystemDraft): the French system text
// and rules, the brand brief with the kit's current colours, fonts and slogans, the user's instructions, the logo
// and up to four stored images re-encoded as JPEG, and the fixed schema of the 24 keys. Also the strict decoding
// of the draft. Pure functions; attachments() is heavy and safe on any thread.
#include "ai/AIRequests.h"
#include "ai/ReplyDecoding.h"
#include "model/DesignSystemDraft.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesko {

class Project;

namespace DesignSystemPrompt {

inline constexpr int maxTokens = 8000;
inline constexpr int maxImagePixels = 1400;
inline constexpr double jpegQuality = 0.82;
inline constexpr qsizetype maxStoredImages = 4;

// What a request needs of the project, read on the main thread so the rest runs on values.
struct Inputs {
    QString brief;               // brandBrief of the project
    QStringList contextLines;    // the kit's current colours, fonts and slogans; empty without a kit
    QList<QByteArray> rawImages; // the logo when there is one, then the first four stored images
};

// The compact schema text, built once: 13 texts, 10 lists of texts and emojiStyle ("none", "light", "rich"),
// all required, no other key.
const QString &schema();
// The intro, the language name and the rules.
QString systemText(const QString &languageName);
Inputs inputs(const Project &project);
// `data` decoded at most 1400 px on its longest side (upright, sRGB) and encoded as JPEG at 0.82; nothing when it
// is no readable image or the encoding fails.
std::optional<QByteArray> attachmentJPEG(const QByteArray &data);
// The attachments of the raw images, in order, leaving out those that give nothing; at most five.
QList<AIImageInput> attachments(const QList<QByteArray> &rawImages);
AITextRequest request(const Inputs &inputs, const QList<AIImageInput> &images, const QString &instructions,
                      const QString &languageName);

} // namespace DesignSystemPrompt

// Every one of the 24 keys is required with its type; other keys are ignored.
template <>
struct JsonDecoding<DesignSystemDraft> {
    static DesignSystemDraft decode(const QString &span);
};

} // namespace vesko
