#include "backend/AccountStore.h"
#include "ui/onboarding/GuideSteps.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/onboarding/StepScaffold.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

QWidget *makeAccountStep(OnboardingServices services, GuideCallback onContinue, GuideCallback onSkip,
                         GuideCallback onBack)
{
    auto *scaffold = new StepScaffold(u"Étape 1 sur 5"_s, u"Crée ton compte"_s,
                                      u"Ton compte sert à retrouver tes réglages. Ni les données de tes réseaux ni "
                                      u"tes clés IA ne quittent cet ordinateur."_s);
    const std::optional<UserSession> session = services.account ? services.account->session() : std::nullopt;
    if (session) {
        // Signed in: the user's card, and the step is done.
        auto *card = new CardFrame(18, false, scaffold);
        auto *row = new QHBoxLayout;
        row->setSpacing(14);
        const QString name = session->displayName.isEmpty() ? session->email : session->displayName;
        row->addWidget(guideLabel(name, 14, QFont::DemiBold, ColorToken::ink, card));
        row->addWidget(guideLabel(session->email, 12, QFont::Normal, ColorToken::inkMuted, card));
        card->contentLayout()->addLayout(row);
        scaffold->contentLayout()->addWidget(card);
        services.progress.markCompleted(OnboardingStep::account);
    } else {
        scaffold->contentLayout()->addWidget(guideLabel(
            u"Tu peux continuer sans compte : tout reste sur cet ordinateur. Tu pourras te connecter plus tard "
            u"depuis les réglages."_s,
            13, QFont::Normal, ColorToken::inkMuted, scaffold));
    }
    auto *back = new ThemedButton(u"Retour"_s, ButtonKind::ghost, false, scaffold);
    QObject::connect(back, &QPushButton::clicked, scaffold, [onBack] { onBack(); });
    scaffold->footerLayout()->addWidget(back);
    scaffold->footerLayout()->addStretch(1);
    if (session) {
        auto *next = new ThemedButton(u"Continuer"_s, ButtonKind::primary, false, scaffold);
        QObject::connect(next, &QPushButton::clicked, scaffold, [onContinue] { onContinue(); });
        scaffold->footerLayout()->addWidget(next);
    } else {
        auto *skip = new ThemedButton(u"Continuer sans compte"_s, ButtonKind::ghost, false, scaffold);
        QObject::connect(skip, &QPushButton::clicked, scaffold, [onSkip] { onSkip(); });
        scaffold->footerLayout()->addWidget(skip);
    }
    return scaffold;
}
} // namespace vesko
