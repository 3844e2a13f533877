/*
 * Builds and drives one provider's settings card. The constructor assembles the header, then
 * either the key row and model fields or the local-model rows, then the action row and a hidden
 * outcome banner. loadState reads whether a key exists and fills unfocused fields, and refresh
 * maps that state onto the widgets. Saves, deletions, refusals and tests all go through
 * setTestState or refresh, so refresh alone decides what is enabled and shown. Tests are numbered
 * by m_testGeneration, and a completion is applied only while its number is still the latest.
 */
#include "ui/settings/AIProviderCard.h"

#include "ai/AIService.h"
#include "ai/LocalModelProvider.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/store/Error.h"
#include "ui/common/FieldRow.h"
#include "ui/onboarding/LocalModelCard.h"
#include "ui/settings/AISettingsRules.h"
#include "ui/settings/SettingsKit.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Pill.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/ThemedButton.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Prefers the message of the app's own Error type; any other exception falls back to its what()
// text, decoded from the local 8-bit encoding.
QString aiProviderCardErrorText(const std::exception &error)
{
    if (const auto *known = dynamic_cast<const Error *>(&error))
        return known->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

// Each branch returns a fresh qstrdup copy that the caller owns and frees with delete[]; the final
// return covers a value outside the four enumerators.
char *toString(AIProviderCard::TestState::Kind kind)
{
    switch (kind) {
    case AIProviderCard::TestState::Kind::success:
        return qstrdup("success");
    case AIProviderCard::TestState::Kind::failure:
        return qstrdup("failure");
    case AIProviderCard::TestState::Kind::idle:
        return qstrdup("idle");
    case AIProviderCard::TestState::Kind::running:
        return qstrdup("running");
    }
    return qstrdup("?");
}

AIProviderCard::AIProviderCard(AIProviderKind kind, bool isDefault, const SettingsServices &services, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_isDefault(isDefault)
    , m_services(services)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new CardFrame(18, false, this);
    outer->addWidget(card);
    QVBoxLayout *column = card->contentLayout();
    column->setSpacing(14);
    column->addWidget(buildHeader());
    if (m_kind == AIProviderKind::localModel) {
        column->addWidget(buildLocalModelRows());
    } else {
        column->addWidget(buildKeyRow());
        column->addWidget(buildModelRow());
    }
    column->addWidget(buildActionRow());
    // The banner starts hidden with a success look; refresh sets its text, symbol and tint before
    // any outcome shows it.
    m_result = new StatusBanner(QString(), u"checkmark.circle.fill"_s, ColorToken::success, card);
    m_result->hide();
    column->addWidget(m_result);
    // loadState must come before the first refresh, which reads m_hasKey to set the placeholder
    // and the buttons.
    loadState();
    // Only a local-model card with a service listens; each status change re-reads whether the kind
    // is configured and updates the buttons to match.
    if (m_services.ai && m_kind == AIProviderKind::localModel) {
        connect(m_services.ai, &AIService::localModelStatusChanged, this, [this] {
            loadState();
            refresh();
        });
    }
    refresh();
}

QWidget *AIProviderCard::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(
        SettingsKit::label(AISettingsRules::cardTitle(m_kind), 14, QFont::DemiBold, ColorToken::ink, header));
    m_defaultPill = new Pill(u"Par défaut"_s, themeColor(ColorToken::brand), header);
    row->addWidget(m_defaultPill);
    row->addStretch(1);
    // Every card shows all three capability pills; the object name records whether each one is
    // supported, so they can be found by name.
    for (AICapability capability : {AICapability::text, AICapability::image, AICapability::video}) {
        const bool supported = supports(m_kind, capability);
        auto *pill = new Pill(AISettingsRules::capabilityLabel(capability), QColor(), header);
        // Kept as a lambda so the tint is applied now and again on each theme change; with the
        // pill as context, the connection ends when the pill is destroyed.
        const auto tint = [pill, supported] {
            pill->setTint(supported ? themeColor(ColorToken::success)
                                    : withOpacity(themeColor(ColorToken::inkMuted), 0.4));
        };
        tint();
        connect(&Theme::instance(), &Theme::changed, pill, tint);
        pill->setObjectName(supported ? u"capabilitySupported"_s : u"capabilityMissing"_s);
        row->addWidget(pill);
    }
    // The default pill stays in the layout whatever m_isDefault is; refresh only toggles its
    // visibility.
    connect(&Theme::instance(), &Theme::changed, m_defaultPill,
            [this] { m_defaultPill->setTint(themeColor(ColorToken::brand)); });
    return header;
}

QWidget *AIProviderCard::buildKeyRow()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_key = new QLineEdit(box);
    // loadState never writes into this field, so an existing key shows only through the
    // placeholder refresh sets.
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setAccessibleName(u"Clé API"_s);
    m_key->setClearButtonEnabled(false);
    row->addWidget(m_key, 1);
    m_save = new ThemedButton(u"Enregistrer"_s, ButtonKind::primary, true, box);
    row->addWidget(m_save);
    m_delete = new ThemedButton(u"Supprimer"_s, ButtonKind::ghost, true, box);
    row->addWidget(m_delete);
    // Each keystroke re-runs refresh, so Enregistrer stays enabled just while the trimmed text is
    // non-empty.
    connect(m_key, &QLineEdit::textChanged, this, &AIProviderCard::refresh);
    // Enter saves only when the button would, so blank input does nothing.
    connect(m_key, &QLineEdit::returnPressed, this, [this] {
        if (m_save->isEnabled())
            saveKey();
    });
    connect(m_save, &QAbstractButton::clicked, this, &AIProviderCard::saveKey);
    connect(m_delete, &QAbstractButton::clicked, this, &AIProviderCard::deleteKey);
    return box;
}

QLineEdit *AIProviderCard::addSettingField(const QString &title, const QString &placeholder, const QString &key,
                                           QLayout *into, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *cellColumn = new QVBoxLayout(cell);
    cellColumn->setContentsMargins(0, 0, 0, 0);
    cellColumn->setSpacing(4);
    auto *field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(title);
    cellColumn->addWidget(new FieldRow(title, field, cell));
    // The red line starts hidden and is recorded against its field in m_fieldErrors, which
    // fieldError reads.
    QLabel *error = SettingsKit::wrappingLabel(AISettingsRules::invalidSettingText, 11, QFont::Normal, ColorToken::ink,
                                               cell);
    const auto red = [error] {
        SettingsKit::setLabelColor(error,
                                   StatusBanner::statusColor(StatusBanner::Tint::red, Theme::instance().scheme()));
    };
    red();
    connect(&Theme::instance(), &Theme::changed, error, red);
    error->hide();
    cellColumn->addWidget(error);
    m_fieldErrors.insert(field, error);
    into->addWidget(cell);

    // The settings key is captured by value, so each field writes only its own setting.
    connect(field, &QLineEdit::editingFinished, this, [this, field, error, key] {
        // A refused text shows the red line and leaves both the field and the setting untouched; a
        // valid one hides the line and writes the trimmed text back into the field.
        const AISettingsRules::SettingEdit edit = AISettingsRules::checkSettingText(field->text());
        error->setVisible(!edit.valid);
        if (!edit.valid)
            return;
        if (field->text() != edit.value)
            field->setText(edit.value);
        // Nothing is written when the stored text already equals the edit and the key is present,
        // or the edit is empty. When the key is absent, a non-empty value equal to the text read
        // for it is still written.
        const QString stored = m_services.settings.text(key);
        if (stored == edit.value && (m_services.settings.contains(key) || edit.value.isEmpty()))
            return;
        // An empty edit passes nullopt, so the setting is removed; a returned string is the
        // settings file's reason for refusing.
        const std::optional<QString> refused = m_services.settings.keepChoice(
            key, edit.value.isEmpty() ? std::nullopt : std::optional<QVariant>(edit.value));
        if (refused) {
            // The field shows what AIService will use: the stored value.
            field->setText(m_services.settings.text(key));
            // The refusal is kept so a later accepted edit can tell whether the banner still shows
            // it, rather than a test's outcome.
            m_settingRefusal = TestState{TestState::Kind::failure, *refused};
            setTestState(*m_settingRefusal);
            return;
        }
        // A refusal still shown is over; a test's outcome stays.
        if (m_settingRefusal == m_testState)
            setTestState({});
        // After a kept setting, no refusal is pending any more.
        m_settingRefusal.reset();
        // A changed model or server address can change the local model's status, so the status is
        // read again.
        if (m_kind == AIProviderKind::localModel)
            refreshLocalModel();
    });
    return field;
}

QWidget *AIProviderCard::buildModelRow()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The text field is always made. The image field is made only where imageModelPlaceholder is
    // non-empty, which is OpenAI and Gemini, and the workspace field only for Claude. Fields not
    // made stay null, and loadState checks each one for null.
    m_textModel = addSettingField(u"Modèle texte"_s, AISettingsRules::textModelPlaceholder(m_kind),
                                  textModelKey(m_kind), row, box);
    if (!AISettingsRules::imageModelPlaceholder(m_kind).isEmpty())
        m_imageModel = addSettingField(u"Modèle image"_s, AISettingsRules::imageModelPlaceholder(m_kind),
                                       imageModelKey(m_kind), row, box);
    if (m_kind == AIProviderKind::claude) {
        m_workspace = addSettingField(u"Espace de travail"_s, u"wrkspc_… (facultatif)"_s, workspaceKey(m_kind), row,
                                      box);
        m_workspace->setToolTip(
            u"Nécessaire si ta clé n'a pas été créée dans un espace de travail de la console Anthropic."_s);
    }
    return box;
}

QWidget *AIProviderCard::buildLocalModelRows()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The card reads the status afresh each time it comes on screen.
    column->addWidget(new LocalModelCard(
        m_services.ai, [this](const QUrl &url) { m_services.open(url); }, box));
    // The row has no widget of its own; addLayout places it under the status card in the box's
    // column.
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_textModel = addSettingField(u"Modèle texte"_s, AISettingsRules::textModelPlaceholder(m_kind),
                                  textModelKey(m_kind), row, box);
    // This field stores under LocalModelProvider's base URL key, and its placeholder shows that
    // provider's default URL.
    m_address = addSettingField(u"Adresse du serveur"_s, LocalModelProvider::defaultBaseURL().toString(),
                                LocalModelProvider::baseURLKey, row, box);
    column->addLayout(row);
    return box;
}

QWidget *AIProviderCard::buildActionRow()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_test = new ThemedButton(u"Tester la connexion"_s, ButtonKind::secondary, true, box);
    connect(m_test, &QAbstractButton::clicked, this, &AIProviderCard::startTest);
    row->addWidget(m_test);
    // Only key providers get the link; it opens setupURL(kind) through the services' open
    // callback.
    if (m_kind != AIProviderKind::localModel) {
        auto *link = new ThemedButton(u"Obtenir une clé"_s, ButtonKind::ghost, true, box);
        link->setObjectName(u"getKeyLink"_s);
        link->setIcon(Symbols::icon(u"arrow.up.right.square", themeColor(ColorToken::brand)));
        connect(link, &QAbstractButton::clicked, this, [this] { m_services.open(setupURL(m_kind)); });
        row->addWidget(link);
    }
    row->addStretch(1);
    return box;
}

QLabel *AIProviderCard::fieldError(QLineEdit *field) const
{
    // QHash::value returns nullptr for a field never registered, as for a kind without that field.
    return m_fieldErrors.value(field);
}

void AIProviderCard::setDefault(bool isDefault)
{
    m_isDefault = isDefault;
    // refresh then shows or hides the default pill.
    refresh();
}

void AIProviderCard::loadState()
{
    // For the local model, having a key means the service reports the kind configured; without a
    // service this is false, which keeps the test button disabled.
    if (m_kind == AIProviderKind::localModel) {
        m_hasKey = m_services.ai && m_services.ai->isConfigured(m_kind);
    } else {
        try {
            // Only the presence of a stored key is read here; its text never reaches the
            // interface.
            m_hasKey = m_services.secrets.read(apiKeyAccount(m_kind)).has_value();
        } catch (const Error &) {
            m_hasKey = false; // an unreadable keyring counts as no key
        }
    }
    // A focused field is skipped, so a reload driven by a status change never overwrites what the
    // user is typing.
    if (m_textModel && !m_textModel->hasFocus())
        m_textModel->setText(m_services.settings.text(textModelKey(m_kind)));
    if (m_imageModel && !m_imageModel->hasFocus())
        m_imageModel->setText(m_services.settings.text(imageModelKey(m_kind)));
    if (m_workspace && !m_workspace->hasFocus())
        m_workspace->setText(m_services.settings.text(workspaceKey(m_kind)));
    if (m_address && !m_address->hasFocus())
        m_address->setText(m_services.settings.text(LocalModelProvider::baseURLKey));
}

void AIProviderCard::refreshLocalModel()
{
    // m_refreshing points to a marker object that is deleted once the refresh task completes, so
    // the QPointer goes null and the next call may start a new reading. The marker is the
    // continuation's context and a child of the card, so destroying the card drops the
    // continuation too.
    if (!m_services.ai || m_refreshing)
        return;
    // One reading at a time; the status signal brings the result.
    auto *marker = new QObject(this);
    m_refreshing = marker;
    QCoro::connect(m_services.ai->refreshLocalModelStatus(), marker,
                   [marker](const LocalModelStatus &) { marker->deleteLater(); });
}

void AIProviderCard::saveKey()
{
    if (!m_key)
        return;
    // The key is trimmed first; an empty result returns silently, matching the disabled button.
    const QString key = AISettingsRules::cleanedKey(m_key->text());
    if (key.isEmpty())
        return;
    try {
        m_services.secrets.save(key, apiKeyAccount(m_kind));
    } catch (const std::exception &error) {
        setTestState({TestState::Kind::failure, aiProviderCardErrorText(error)});
        return;
    }
    // Once the key is saved, the field is emptied and m_hasKey is set before startTest, so the new
    // key is tested at once.
    m_key->clear();
    m_hasKey = true;
    startTest();
}

void AIProviderCard::deleteKey()
{
    const SecretRemoval removal = m_services.secrets.remove(apiKeyAccount(m_kind));
    // On a refused removal, m_hasKey and the Supprimer button stay as they are.
    if (!removal.succeeded()) {
        // The key is still there and still used: say so instead of showing it gone.
        setTestState({TestState::Kind::failure, removal.failureMessage()});
        return;
    }
    m_hasKey = false;
    ++m_testGeneration; // a test still running speaks of a key that is gone
    setTestState({});
}

void AIProviderCard::startTest()
{
    // Each test takes the next number. For example, if tests 1 and 2 are started and test 1
    // finishes last, it finds 1 ≠ 2 and is dropped.
    const quint64 generation = ++m_testGeneration;
    setTestState({TestState::Kind::running, {}});
    // The lambda is invoked at once: an injected testAIConnection takes precedence over the
    // service's testConnection.
    QCoro::Task<AIConnectionTestResult> task = [this]() -> QCoro::Task<AIConnectionTestResult> {
        if (m_services.testAIConnection)
            return m_services.testAIConnection(m_kind);
        return m_services.ai->testConnection(m_kind);
    }();
    // guarded turns any exception into a (false, message) pair, and a result into (true,
    // successMessage), so the continuation always receives an outcome.
    auto guarded = [](QCoro::Task<AIConnectionTestResult> test) -> QCoro::Task<std::pair<bool, QString>> {
        try {
            const AIConnectionTestResult result = co_await std::move(test);
            co_return std::pair{true, AISettingsRules::successMessage(result)};
        } catch (const std::exception &error) {
            co_return std::pair{false, aiProviderCardErrorText(error)};
        }
    };
    // With the card as context, a card destroyed before the test completes never runs the
    // continuation.
    QCoro::connect(guarded(std::move(task)), this, [this, generation](const std::pair<bool, QString> &outcome) {
        if (generation != m_testGeneration)
            return; // a later test or a deletion came since
        setTestState({outcome.first ? TestState::Kind::success : TestState::Kind::failure, outcome.second});
    });
}

void AIProviderCard::setTestState(TestState state)
{
    // Only finished outcomes scroll the page; running and idle states just refresh the widgets.
    m_testState = std::move(state);
    refresh();
    if (m_testState.kind == TestState::Kind::failure || m_testState.kind == TestState::Kind::success)
        bringResultIntoView();
}

void AIProviderCard::refresh()
{
    m_defaultPill->setVisible(m_isDefault);
    const bool running = m_testState.kind == TestState::Kind::running;
    if (m_key) {
        m_key->setPlaceholderText(AISettingsRules::keyPlaceholder(m_kind, m_hasKey));
        // Uses the same trimming as saveKey, so the button is enabled exactly when saving would
        // store something.
        m_save->setEnabled(!AISettingsRules::cleanedKey(m_key->text()).isEmpty());
        m_delete->setVisible(m_hasKey);
    }
    // Testing needs a key (or a configured local model), no test already running, and some way to
    // run one: the service or the injected test function.
    m_test->setEnabled(m_hasKey && !running && (m_services.ai || m_services.testAIConnection));
    m_test->setIcon(Symbols::icon(running ? u"arrow.triangle.2.circlepath" : u"bolt.horizontal.circle",
                                  themeColor(ColorToken::ink)));
    // For idle and running the banner keeps its last text; only its visibility changes below.
    switch (m_testState.kind) {
    case TestState::Kind::failure:
        m_result->setText(m_testState.message);
        m_result->setSymbol(u"xmark.octagon.fill"_s);
        m_result->setTint(StatusBanner::Tint::red);
        break;
    case TestState::Kind::success:
        m_result->setText(m_testState.message);
        m_result->setSymbol(u"checkmark.circle.fill"_s);
        m_result->setTint(ColorToken::success);
        break;
    case TestState::Kind::idle:
    case TestState::Kind::running:
        break;
    }
    // The outcome slides in from above and fades; it goes the same way.
    const bool outcome = m_testState.kind == TestState::Kind::failure || m_testState.kind == TestState::Kind::success;
    // The banner is shown only for a success or a failure, so starting a test or returning to idle
    // hides it.
    setVisibleWithMotion(m_result, outcome, MotionStart::fromEdge(Qt::TopEdge), Spring::app);
}

void AIProviderCard::bringResultIntoView()
{
    // Below the fold of the page, the outcome of a test the user just asked for would go unseen.
    QScrollArea *page = nullptr;
    // The loop walks up the parent widgets to the nearest QScrollArea; a card outside one, or a
    // hidden card, scrolls nothing.
    for (QWidget *up = parentWidget(); up && !page; up = up->parentWidget())
        page = qobject_cast<QScrollArea *>(up);
    if (!page || !isVisible())
        return;
    // The scroll is deferred to the next turn of the event loop, once the banner's show has taken
    // effect. The QPointer and the banner as timer context cover a page or banner gone by then.
    QPointer<QScrollArea> guard(page);
    QTimer::singleShot(0, m_result, [this, guard] {
        if (!guard || !m_result->isVisible())
            return;
        // Activating the content's layout first updates the geometry, so ensureWidgetVisible
        // measures the banner where it now sits, keeping 16 pixels of vertical margin around it.
        if (QWidget *content = guard->widget(); content && content->layout())
            content->layout()->activate();
        guard->ensureWidgetVisible(m_result, 0, 16);
    });
}

} // namespace vesko
