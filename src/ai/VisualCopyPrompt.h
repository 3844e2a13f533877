#pragma once
// The texts of the visual-copy task (the five texts of a still visual, fitted to its template) and the reading of
// the model's answer. Pure functions; the task itself is AIService::writeVisualCopy.
#include "ai/AIRequests.h"
#include "ai/ReplyDecoding.h"
#include "render/visual/VisualContent.h"
#include "render/visual/VisualTemplate.h"

namespace vesko {

class Project;

namespace VisualCopyPrompt {

constexpr int maxTokens = 1500;

// What the copy of a template must respect, in French.
QString templateRule(VisualTemplate visualTemplate);
// The compact JSON schema of the five texts, all required, no other key.
QString schema();
// The request for the brief (as typed), the project's brand and the template, answered in `languageName`.
AITextRequest request(const QString &brief, const Project &project, VisualTemplate visualTemplate,
                      const QString &languageName);

} // namespace VisualCopyPrompt

// The five texts are required strings; other keys are ignored.
template <>
struct JsonDecoding<VisualContent> {
    static VisualContent decode(const QString &span);
};

} // namespace vesko
