#pragma once
// The steps of the first-run guide, in order. Five of them are tracked (marked done, counted, stored); the welcome
// and the closing step never are.
#include <QList>
#include <QString>

#include <optional>

namespace vesko {

enum class OnboardingStep { welcome = 0, account = 1, ai = 2, project = 3, networks = 4, firstPost = 5, done = 6 };

struct OnboardingSteps {
    static QList<OnboardingStep> all();
    // account, ai, project, networks, firstPost.
    static const QList<OnboardingStep> &tracked();
    static QString title(OnboardingStep step);
    // The case name, as used in the settings keys ("firstPost").
    static QString name(OnboardingStep step);
    static std::optional<OnboardingStep> next(OnboardingStep step);
    static std::optional<OnboardingStep> previous(OnboardingStep step);
    // The rail's progress line: "1 étape sur 5", "3 étapes sur 5" (French counts 0 and 1 in the singular).
    static QString progressText(int completed);
};

} // namespace vesko
