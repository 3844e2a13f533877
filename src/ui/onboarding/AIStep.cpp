#include "ui/onboarding/GuideSteps.h"
#include "ui/onboarding/StepScaffold.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

QWidget *makeAIStep(OnboardingServices services, GuideCallback onContinue, GuideCallback onSkip, GuideCallback onBack)
{
    Q_UNUSED(services);
    Q_UNUSED(onContinue);
    auto *scaffold = new StepScaffold(
        u"Étape 2 sur 5"_s, u"Branche ton IA"_s,
        u"Choisis l'IA qui générera tes textes, ton design system et tes vidéos. Un modèle local "
        u"tourne gratuitement sur cet ordinateur ; pour Claude, OpenAI ou Gemini, colle ta clé API, "
        u"elle reste dans le trousseau de clés de cet ordinateur."_s);
    scaffold->contentLayout()->addWidget(
        guideLabel(u"Tu pourras faire cette étape plus tard depuis la barre latérale."_s, 13, QFont::Normal,
                   ColorToken::inkMuted, scaffold));
    auto *back = new ThemedButton(u"Retour"_s, ButtonKind::ghost, false, scaffold);
    QObject::connect(back, &QPushButton::clicked, scaffold, [onBack] { onBack(); });
    auto *later = new ThemedButton(u"Plus tard"_s, ButtonKind::secondary, false, scaffold);
    QObject::connect(later, &QPushButton::clicked, scaffold, [onSkip] { onSkip(); });
    scaffold->footerLayout()->addWidget(back);
    scaffold->footerLayout()->addStretch(1);
    scaffold->footerLayout()->addWidget(later);
    return scaffold;
}

} // namespace vesko
