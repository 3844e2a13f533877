#pragma once
// The guide's AI step: the provider the application uses by default. Claude, OpenAI and Gemini take the user's API
// key, which goes to the keyring only (never to settings or logs) through a masked field that is emptied once the
// key is saved; the local model needs no key and is usable once its server answers with the model.
//
// Saving a key, or choosing the available local model, writes the default provider, marks the step and moves on.
// A settings file that refuses the provider keeps the step, its reason in the step's error line.
// "Continuer" (a stored provider, nothing typed) and "Plus tard" move on and write nothing.
#include "ai/AIProviderKind.h"
#include "ui/onboarding/GuideSteps.h"

#include <QAbstractButton>
#include <QSet>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QPushButton;
QT_END_NAMESPACE

namespace vesko {

class LocalModelCard;
class Pill;

// One provider to choose: its symbol, a check mark once usable, its name and a line about it; brand-tinted while
// chosen.
class ProviderCard : public QAbstractButton {
    Q_OBJECT
public:
    ProviderCard(AIProviderKind kind, QWidget *parent = nullptr);
    AIProviderKind kind() const { return m_kind; }
    bool isChosen() const { return m_chosen; }
    bool isStored() const { return m_stored; }
    void setState(bool chosen, bool stored);
    static QString subtitle(AIProviderKind kind);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AIProviderKind m_kind;
    bool m_chosen = false;
    bool m_stored = false;
};

class AIStepView : public QWidget {
    Q_OBJECT
public:
    AIStepView(OnboardingServices services, GuideCallback onContinue, GuideCallback onSkip, GuideCallback onBack,
               QWidget *parent = nullptr);

    AIProviderKind selected() const { return m_selected; }
    // A provider chosen by the user; the step then no longer follows the local model on its own.
    void select(AIProviderKind kind);
    // The providers usable now: a key in the keyring (an empty one counts), or the local model available.
    const QSet<AIProviderKind> &stored() const { return m_stored; }
    QString errorText() const;

    QLineEdit *keyField() const { return m_key; }
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *laterButton() const { return m_later; }
    ProviderCard *card(AIProviderKind kind) const;
    LocalModelCard *localModelCard() const { return m_local; }
    QWidget *keyCard() const { return m_keyCard; }
    bool isStoredPillShown() const;
    // What the primary button does now.
    void activatePrimary();

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Primary { useLocalModel, saveAndContinue, continueOnly };
    Primary primaryAction() const;
    void refreshStored();
    void refresh();
    void saveKey();
    void showError(const QString &message);
    // Writes the default provider, confirmed; refused, the error line says why and false comes back.
    bool keepDefaultProvider(AIProviderKind kind);
    // With nothing chosen yet (no stored default, no key, no click), the local model is selected once it answers.
    void followLocalModel();

    OnboardingServices m_services;
    GuideCallback m_onContinue;
    AIProviderKind m_selected = AIProviderKind::claude;
    bool m_followsLocalModel = false;
    QSet<AIProviderKind> m_stored;
    QList<ProviderCard *> m_cards;
    QWidget *m_keyCard;
    QLineEdit *m_key;
    QPushButton *m_getKey;
    Pill *m_storedPill;
    QWidget *m_error;
    QLabel *m_errorText;
    LocalModelCard *m_local;
    QPushButton *m_later;
    QPushButton *m_primary;
};

} // namespace vesko
