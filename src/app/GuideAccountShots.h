#pragma once
// The guide's account and AI pictures for "--shot": "onboarding-account" (the form), "onboarding-account-signed-in"
// (the user's card), "onboarding-account-confirm" (the confirmation card), "onboarding-ai" (a key to paste, one
// provider already stored) and "onboarding-ai-local" (the local model's card), each also "-dark". They use an
// account back end and a keyring of their own, so the user's are never touched.
#include <QStringList>

namespace vesko {

class AppContainer;

QStringList guideAccountShotNames();
// Returns the process exit status; prints the file written.
int drawGuideAccountShot(AppContainer &container, const QString &name);

} // namespace vesko
