/*
 * Pure rules for the assistant page: which AI provider is active, the subtitle, the idea text, the
 * question answers, typewriter word splitting and post status pills.
 */
#include "ui/assistant/AssistantPageRules.h"

#include "assistant/AssistantMessage.h"
#include "ui/assistant/PromptBadges.h"

using namespace Qt::StringLiterals;

namespace vesko::AssistantPageRules {

// Preference order: the selected provider if it is available, then the default, then the first
// available, else none.
std::optional<AIProviderKind> activeKind(std::optional<AIProviderKind> selected, AIProviderKind defaultKind,
                                         const QList<AIProviderKind> &available)
{
    if (selected && available.contains(*selected))
        return selected;
    if (available.contains(defaultKind))
        return defaultKind;
    if (!available.isEmpty())
        return available.first();
    return std::nullopt;
}

QString subtitle(bool hasAI, int maxPosts)
{
    if (!hasAI)
        return u"Connecte une IA pour commencer"_s;
    // A limit below 1 is shown as 10; for example 0 gives "… · 10 publications max par demande".
    return u"Planifie en une phrase · "_s + QString::number(maxPosts < 1 ? 10 : maxPosts)
           + u" publications max par demande"_s;
}

QString ideaText(const QString &prompt, const std::optional<QString> &projectName)
{
    // The project name is prefixed only when the folded prompt does not already contain it: a
    // project "Petalcourt" with the prompt "post demain" gives "Petalcourt · post demain".
    if (!projectName || projectNameKey(prompt).contains(projectNameKey(*projectName)))
        return prompt;
    return *projectName + u" · "_s + prompt;
}

bool allAnswered(const QList<AssistantPlan::Question> &questions, const QMap<int, QString> &answers)
{
    for (qsizetype i = 0; i < questions.size(); ++i) {
        // Questions with no options need no answer; answers are keyed by question index.
        if (!questions[i].options.isEmpty() && !answers.contains(int(i)))
            return false;
    }
    return true;
}

QString answersText(const QList<AssistantPlan::Question> &questions, const QMap<int, QString> &answers)
{
    QList<qsizetype> answerable;
    for (qsizetype i = 0; i < questions.size(); ++i) {
        if (!questions[i].options.isEmpty())
            answerable.append(i);
    }
    // A single answerable question gives its bare answer. Otherwise each becomes a "question →
    // answer" line, a missing answer leaves the part after the arrow empty, and no answerable
    // questions give an empty string.
    if (answerable.size() == 1)
        return answers.value(int(answerable.first()));
    QStringList lines;
    for (const qsizetype i : std::as_const(answerable))
        lines.append(questions[i].question + u" → "_s + answers.value(int(i)));
    return lines.join(u'\n');
}

QStringList typewriterWords(const QString &text)
{
    // Splits on single spaces, so two spaces in a row yield an empty word.
    return text.split(u' ');
}

Pill statusPill(PostStatus status, bool isProposal)
{
    switch (status) {
    case PostStatus::scheduled:
        return {u"Planifié"_s, themeColor(ColorToken::success)};
    case PostStatus::publishing:
        return {u"Publication…"_s, themeColor(ColorToken::brand)};
    case PostStatus::published:
        return {u"Publié"_s, themeColor(ColorToken::success)};
    case PostStatus::partial:
        return {u"Publié en partie"_s, promptOrange()};
    case PostStatus::failed:
        return {u"Échec"_s, QColor(0xE5, 0x48, 0x4D)};
    case PostStatus::draft:
        break;
    }
    // A draft is labelled "Proposition" when it is a proposal and "Brouillon" otherwise.
    if (isProposal)
        return {u"Proposition"_s, themeColor(ColorToken::brand)};
    return {u"Brouillon"_s, themeColor(ColorToken::inkMuted)};
}

} // namespace vesko::AssistantPageRules
