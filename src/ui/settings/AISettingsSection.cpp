/*
 * Builds the AI settings page from top to bottom: the news switch card, the keyring banner, the
 * default-provider picker card, the error banner, and then one provider card for each kind in
 * AIProviderKinds::allCases() order. The picker's segments and the cards use that same order, so a
 * segment index maps straight to a kind. Choices are written through SettingsKit::keepChoice,
 * which reports a refused write in m_settingsError. refreshDefault then re-reads the stored
 * default, so the picker and each card's default mark show what the settings hold rather than what
 * was clicked.
 */
#include "ui/settings/AISettingsSection.h"

#include "ai/AIService.h"
#include "assistant/AssistantStore.h"
#include "model/Settings.h"
#include "ui/common/SegmentedControl.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/settings/AIProviderCard.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsKit.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/StatusBanner.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Gives each kind its segment title. The empty return after the switch covers only a value outside
// the listed cases.
QString aiSettingsSegmentTitle(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::claude:
        return u"Claude"_s;
    case AIProviderKind::openai:
        return u"OpenAI"_s;
    case AIProviderKind::gemini:
        return u"Gemini"_s;
    case AIProviderKind::localModel:
        return u"Modèle local"_s;
    }
    return {};
}

} // namespace

AISettingsSection::AISettingsSection(const SettingsServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    QVBoxLayout *column = SettingsKit::pageColumn(this);

    m_news = new ToggleSwitch;
    m_news->setAccessibleName(u"Veille d'actualité quotidienne"_s);
    // Reads the stored flag with true as the fallback, so a settings file without the key shows
    // the watch on. Values read from settings go through the silent setter, which keeps them apart
    // from the user-driven switchedByUser signal connected below.
    m_news->setCheckedSilently(m_services.settings.boolean(AssistantStore::newsEnabledKey, true));
    connect(m_news, &ToggleSwitch::switchedByUser, this, [this](bool on) {
        // keepChoice gets the error banner for a refused write and a callback that re-reads the
        // stored flag and puts the switch back. m_settingsError is only created further down the
        // constructor, but the lambda reads the member when the user flips the switch, and by then
        // it is set.
        SettingsKit::keepChoice(m_services.settings, AssistantStore::newsEnabledKey, on, m_settingsError, [this] {
            m_news->setCheckedSilently(m_services.settings.boolean(AssistantStore::newsEnabledKey, true));
        });
    });
    column->addWidget(SettingsKit::dividedCard(
        {new SettingRow(u"Veille d'actualité quotidienne"_s,
                        u"Chaque jour, Claude ou Gemini cherche sur le web l'actualité du secteur de tes projets pour "
                        u"inspirer l'assistant. Utilise quelques recherches web sur ta clé."_s,
                        m_news)},
        this));

    auto *keysStayHere = new StatusBanner(
        u"Tes clés restent dans le trousseau de clés de cet ordinateur. Les requêtes partent directement de cet "
        u"ordinateur vers le fournisseur : tu paies tes propres tokens et VeskoDesk ne voit rien passer."_s,
        u"lock.fill"_s, ColorToken::success, this);
    keysStayHere->alignWithCards();
    column->addWidget(keysStayHere);

    QStringList titles;
    // The titles follow allCases() order, and a picked index is turned back into a kind with the
    // same list, so the two must stay in step.
    for (AIProviderKind kind : AIProviderKinds::allCases())
        titles << aiSettingsSegmentTitle(kind);
    m_picker = new SegmentedControl(titles, SegmentedControl::Layout::filling);
    m_picker->setAccessibleName(u"Fournisseur par défaut"_s);
    // 350 wide where there is room; in a narrow window it gives up room down to its titles.
    m_picker->setMaximumWidth(350);
    // Example: picking the third segment chooses allCases().at(2).
    connect(m_picker, &SegmentedControl::picked, this,
            [this](int index) { chooseDefault(AIProviderKinds::allCases().at(index)); });
    column->addWidget(SettingsKit::dividedCard(
        {new SettingRow(u"Fournisseur par défaut"_s, u"Utilisé pour les textes, storyboards et design systems."_s,
                        m_picker)},
        this));
    // This banner sits right under the default card, and refused writes of both the switch and the
    // default show in it.
    m_settingsError = SettingsKit::errorBanner(this);
    m_settingsError->alignWithCards();
    column->addWidget(m_settingsError);

    // Read once here so each card is created with its default flag; refreshDefault at the end also
    // sets the picker's segment.
    const std::optional<AIProviderKind> chosen = storedDefault();
    for (AIProviderKind kind : AIProviderKinds::allCases()) {
        auto *card = new AIProviderCard(kind, chosen == kind, m_services, this);
        // The object name joins "aiProviderCard." with the kind's raw value, so each card has a
        // distinct name to be found by.
        card->setObjectName(u"aiProviderCard."_s + rawValue(kind));
        m_cards.append(card);
        column->addWidget(card);
    }
    // Sets the picker's segment from the stored default. Without this call the picker would not
    // reflect the stored choice at start.
    refreshDefault();
}

// Linear search over the cards, one per kind. Returns nullptr when no card has that kind.
AIProviderCard *AISettingsSection::card(AIProviderKind kind) const
{
    for (AIProviderCard *card : m_cards) {
        if (card->kind() == kind)
            return card;
    }
    return nullptr;
}

std::optional<AIProviderKind> AISettingsSection::storedDefault() const
{
    // Falls back to the text "claude" when no value is stored. fromRaw yields nothing for text
    // that names no kind, and refreshDefault then shows no segment (index -1).
    return AIProviderKinds::fromRaw(m_services.settings.text(AIService::defaultProviderKey, u"claude"_s));
}

void AISettingsSection::chooseDefault(AIProviderKind kind)
{
    // No undo callback is needed here. refreshDefault runs right after, whether or not the write
    // held, re-reads the stored value and moves the picker back if the write was refused.
    SettingsKit::keepChoice(m_services.settings, AIService::defaultProviderKey, rawValue(kind), m_settingsError, {});
    refreshDefault();
}

void AISettingsSection::refreshDefault()
{
    const std::optional<AIProviderKind> chosen = storedDefault();
    // A stored value naming no kind shows no choice (AIService then uses Claude).
    m_picker->setCurrentIndex(chosen ? int(AIProviderKinds::allCases().indexOf(*chosen)) : -1);
    // When the stored value names a kind, exactly one card is marked. Otherwise no card is marked.
    for (AIProviderCard *card : m_cards)
        card->setDefault(chosen == card->kind());
}

} // namespace vesko
