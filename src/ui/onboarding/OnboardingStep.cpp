/*
 * Gives each first-run step its French title and its key name, moves between neighbouring steps
 * and writes the rail's count line. next and previous add or subtract one from the enum's integer
 * value, so they rely on the enumerators staying numbered 0 to 6 with no gaps. all and tracked
 * list the same values in that order.
 */
#include "ui/onboarding/OnboardingStep.h"

using namespace Qt::StringLiterals;

namespace vesko {

QList<OnboardingStep> OnboardingSteps::all()
{
    return {OnboardingStep::welcome,  OnboardingStep::account,   OnboardingStep::ai,  OnboardingStep::project,
            OnboardingStep::networks, OnboardingStep::firstPost, OnboardingStep::done};
}

const QList<OnboardingStep> &OnboardingSteps::tracked()
{
    // Built once on first use, and every caller gets a reference to that same list. all() builds a
    // new list on each call.
    static const QList<OnboardingStep> steps{OnboardingStep::account, OnboardingStep::ai, OnboardingStep::project,
                                             OnboardingStep::networks, OnboardingStep::firstPost};
    return steps;
}

QString OnboardingSteps::title(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome:
        return u"Bienvenue"_s;
    case OnboardingStep::account:
        return u"Ton compte"_s;
    case OnboardingStep::ai:
        return u"Ton IA"_s;
    case OnboardingStep::project:
        return u"Premier projet"_s;
    case OnboardingStep::networks:
        return u"Tes réseaux"_s;
    case OnboardingStep::firstPost:
        return u"Première publication"_s;
    case OnboardingStep::done:
        return u"Terminé"_s;
    }
    // Reached only for a value cast from an int outside 0 to 6, and the caller then gets an empty
    // string.
    return {};
}

QString OnboardingSteps::name(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome:
        return u"welcome"_s;
    case OnboardingStep::account:
        return u"account"_s;
    case OnboardingStep::ai:
        return u"ai"_s;
    case OnboardingStep::project:
        return u"project"_s;
    case OnboardingStep::networks:
        return u"networks"_s;
    case OnboardingStep::firstPost:
        return u"firstPost"_s;
    case OnboardingStep::done:
        return u"done"_s;
    }
    return {};
}

std::optional<OnboardingStep> OnboardingSteps::next(OnboardingStep step)
{
    if (step == OnboardingStep::done)
        return std::nullopt;
    // For example, firstPost (5) becomes done (6). Only done has no next, and only welcome has no
    // previous.
    return OnboardingStep(int(step) + 1);
}

std::optional<OnboardingStep> OnboardingSteps::previous(OnboardingStep step)
{
    if (step == OnboardingStep::welcome)
        return std::nullopt;
    return OnboardingStep(int(step) - 1);
}

QString OnboardingSteps::progressText(int completed)
{
    // Only counts above one take the plural: 0 gives "0 étape sur 5" and 3 gives "3 étapes sur 5".
    const QString unit = completed > 1 ? QStringLiteral("étapes") : QStringLiteral("étape");
    // The total of 5 is written in to match the five entries of tracked(), and it does not follow
    // that list if it changes.
    return QStringLiteral("%1 %2 sur 5").arg(completed).arg(unit);
}

} // namespace vesko
