/*
 * Holds the out-of-line parts of conversation turns and thinking steps: field-by-field equality of
 * messages, the ordered list of steps with their translated titles, and the folded key used to
 * match project names.
 */
#include "assistant/AssistantMessage.h"

#include "assistant/TextFolding.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace vesko {

bool operator==(const AssistantMessage &a, const AssistantMessage &b)
{
    // The constraints are compared as a whole, and their project names and period label are then
    // checked again one by one.
    return a.id == b.id && a.role == b.role && a.text == b.text && a.projectIDs == b.projectIDs
           && a.questions == b.questions && a.postIDs == b.postIDs && a.constraints == b.constraints
           && a.constraints.projectNames == b.constraints.projectNames
           && a.constraints.periodLabel == b.constraints.periodLabel && a.ignoredEntityKeys == b.ignoredEntityKeys
           && a.adjustments == b.adjustments && a.isError == b.isError && a.date == b.date;
}

QList<AssistantStep> AssistantSteps::allCases()
{
    // Listed in raw-value order, the order in which a request moves forward through the steps.
    return {AssistantStep::reading, AssistantStep::dates, AssistantStep::writing, AssistantStep::checking};
}

int rawValue(AssistantStep step)
{
    return int(step);
}

QString title(AssistantStep step)
{
    switch (step) {
    case AssistantStep::reading:
        return QCoreApplication::translate("AssistantStep", "Je lis ta demande");
    case AssistantStep::dates:
        return QCoreApplication::translate("AssistantStep", "Je choisis les meilleures dates");
    case AssistantStep::writing:
        return QCoreApplication::translate("AssistantStep", "J'écris les publications");
    case AssistantStep::checking:
        return QCoreApplication::translate("AssistantStep", "Je vérifie le calendrier");
    }
    // Reached only with a value outside the four enumerators, for example one cast from an int.
    return {};
}

QString projectNameKey(const QString &name)
{
    const QString folded = foldForSearch(name);
    QString out;
    out.reserve(folded.size());
    // Works on code points, so characters outside the Basic Multilingual Plane are tested whole
    // rather than as surrogate halves.
    for (const char32_t c : folded.toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace vesko
