#pragma once
// The assistant page's rules that need no widget: which AI the page uses, its header's subtitle, the text an idea
// puts in the field, the answer text of a questions form, the words of the typewriter and the status pill of a
// draft card. Pure functions.
#include "ai/AIProviderKind.h"
#include "assistant/AssistantPlan.h"
#include "model/PostStatus.h"
#include "ui/theme/Theme.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesko {

namespace AssistantPageRules {

// The stored choice when usable, else the default provider when usable, else the first usable kind, else none.
std::optional<AIProviderKind> activeKind(std::optional<AIProviderKind> selected, AIProviderKind defaultKind,
                                         const QList<AIProviderKind> &available);
// "Connecte une IA pour commencer", or "Planifie en une phrase · N publications max par demande".
QString subtitle(bool hasAI, int maxPosts);
// The prompt, preceded by "<project> · " when a project is given that the prompt does not already name (names
// compared folded: case, accents and punctuation left out).
QString ideaText(const QString &prompt, const std::optional<QString> &projectName);
// The answers keyed by the question's position. One question: its answer alone; several: "question → answer"
// lines in the questions' order. Questions without options are left out.
QString answersText(const QList<AssistantPlan::Question> &questions, const QMap<int, QString> &answers);
// Whether every question that has options has an answer.
bool allAnswered(const QList<AssistantPlan::Question> &questions, const QMap<int, QString> &answers);
// The pieces between single spaces, empty ones kept; joined again with spaces they give the text back.
QStringList typewriterWords(const QString &text);

struct Pill {
    QString text;
    QColor tint;
    friend bool operator==(const Pill &, const Pill &) = default;
};
Pill statusPill(PostStatus status, bool isProposal);

} // namespace AssistantPageRules

} // namespace vesko
