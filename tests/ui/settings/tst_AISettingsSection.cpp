#include "SettingsFixture.h"
#include "ai/AIService.h"
#include "model/KeychainError.h"
#include "ui/common/SegmentedControl.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/settings/AIProviderCard.h"
#include "ui/settings/AISettingsRules.h"
#include "ui/settings/AISettingsSection.h"
#include "ui/theme/Pill.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include "support/TestMain.h"
#include <QAbstractButton>
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Connection tests that end when the test says so, each with its own answer.
struct PendingTests {
    struct Call {
        std::shared_ptr<QTimer> gate = std::make_shared<QTimer>();
        AIConnectionTestResult result;
        std::optional<QString> failure;
    };
    QList<std::shared_ptr<Call>> calls;

    SettingsServices::AIConnectionTester tester()
    {
        return [this](AIProviderKind) -> QCoro::Task<AIConnectionTestResult> {
            auto call = std::make_shared<Call>();
            call->gate->setSingleShot(true);
            call->gate->start(std::chrono::hours(1));
            calls.append(call);
            return run(call);
        };
    }
    static QCoro::Task<AIConnectionTestResult> run(std::shared_ptr<Call> call)
    {
        co_await qCoro(*call->gate).waitForTimeout();
        if (call->failure)
            throw AIProviderError::missingAPIKey(AIProviderKind::openai);
        co_return call->result;
    }
    void finish(int index, QString model, double latency, QString reply)
    {
        calls[index]->result = {std::move(model), latency, std::move(reply)};
        calls[index]->gate->start(0);
    }
};

} // namespace

class tst_AISettingsSection : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    PendingTests m_tests;

    SettingsServices services()
    {
        SettingsServices made = m_fixture->services();
        made.testAIConnection = m_tests.tester();
        return made;
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        m_tests = {};
    }
    void cleanup() { m_fixture.reset(); }

    void settingTextIsCheckedBeforeItIsStored_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << u"gpt-5"_s << true << u"gpt-5"_s;
        QTest::newRow("trailing space") << u"gpt-5 "_s << true << u"gpt-5"_s;
        QTest::newRow("around, tabs and line breaks") << u"\t claude-opus-5\n"_s << true << u"claude-opus-5"_s;
        QTest::newRow("empty") << QString() << true << QString();
        QTest::newRow("spaces only") << u"   "_s << true << QString();
        QTest::newRow("inner space") << u"gpt 5"_s << false << u"gpt 5"_s;
        QTest::newRow("inner tab") << u"a\tb"_s << false << u"a\tb"_s;
        QTest::newRow("control character") << u"llama\u0007"_s << false << u"llama\u0007"_s;
        QTest::newRow("invisible format character") << u"gpt\u200B5"_s << false << u"gpt\u200B5"_s;
        QTest::newRow("no-break space inside") << u"gpt\u00A05"_s << false << u"gpt\u00A05"_s;
    }
    void settingTextIsCheckedBeforeItIsStored()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(QString, value);
        const AISettingsRules::SettingEdit edit = AISettingsRules::checkSettingText(typed);
        QCOMPARE(edit.valid, valid);
        QCOMPARE(edit.value, value);
    }

    void successMessageRoundsTheLatency()
    {
        QCOMPARE(AISettingsRules::successMessage({u"gpt-5"_s, 1.24, u"Bonjour"_s}),
                 u"Connexion réussie avec gpt-5 en 1.2 s. Réponse : Bonjour"_s);
        QCOMPARE(AISettingsRules::successMessage({u"le modèle embarqué"_s, 0.05, u"OK"_s}),
                 u"Connexion réussie avec le modèle embarqué en 0.1 s. Réponse : OK"_s);
    }

    void modelFieldsAreStoredTrimmedWhenEditingEnds()
    {
        AIProviderCard card(AIProviderKind::openai, false, services());
        QLineEdit *text = card.textModelField();
        QVERIFY(card.imageModelField());
        QVERIFY(!card.workspaceField());
        QCOMPARE(text->placeholderText(), u"gpt-5"_s);

        text->setText(u"gpt-5-mini "_s);
        QVERIFY(!m_fixture->settings.contains(textModelKey(AIProviderKind::openai))); // not at each keystroke
        Q_EMIT text->editingFinished();
        QCOMPARE(m_fixture->settings.text(textModelKey(AIProviderKind::openai)), u"gpt-5-mini"_s);
        QCOMPARE(text->text(), u"gpt-5-mini"_s);
        QVERIFY(card.fieldError(text)->isHidden());

        text->setText(u"gpt 5"_s);
        Q_EMIT text->editingFinished();
        QCOMPARE(m_fixture->settings.text(textModelKey(AIProviderKind::openai)), u"gpt-5-mini"_s);
        QVERIFY(!card.fieldError(text)->isHidden());
        QCOMPARE(card.fieldError(text)->text(), u"Sans espace ni caractère de contrôle."_s);

        text->setText(u"  "_s);
        Q_EMIT text->editingFinished();
        QVERIFY(!m_fixture->settings.contains(textModelKey(AIProviderKind::openai)));
        QVERIFY(card.fieldError(text)->isHidden());

        // Claude has a workspace instead of an image model.
        AIProviderCard claude(AIProviderKind::claude, true, services());
        QVERIFY(!claude.imageModelField());
        QVERIFY(claude.workspaceField());
        claude.workspaceField()->setText(u" wrkspc_01 "_s);
        Q_EMIT claude.workspaceField()->editingFinished();
        QCOMPARE(m_fixture->settings.text(workspaceKey(AIProviderKind::claude)), u"wrkspc_01"_s);
    }

    void savingAKeyStoresItTrimmedAndTestsIt()
    {
        AIProviderCard card(AIProviderKind::gemini, false, services());
        QVERIFY(!card.hasKey());
        QCOMPARE(card.keyField()->echoMode(), QLineEdit::Password);
        QCOMPARE(card.keyField()->placeholderText(), u"AIza…"_s);
        QVERIFY(card.deleteButton()->isHidden());
        QVERIFY(!card.testButton()->isEnabled());

        card.keyField()->setText(u"  \n "_s);
        QVERIFY(!card.saveButton()->isEnabled());

        card.keyField()->setText(u"  AIza-secret\n"_s);
        QVERIFY(card.saveButton()->isEnabled());
        QTest::mouseClick(card.saveButton(), Qt::LeftButton);
        QCOMPARE(m_fixture->secrets.items().value(apiKeyAccount(AIProviderKind::gemini)), u"AIza-secret"_s);
        QVERIFY(card.keyField()->text().isEmpty());
        QCOMPARE(card.keyField()->placeholderText(), u"••••••••  clé enregistrée"_s);
        QVERIFY(!card.deleteButton()->isHidden());
        QCOMPARE(card.testState().kind, AIProviderCard::TestState::Kind::running);
        QVERIFY(!card.testButton()->isEnabled());
        QCOMPARE(m_tests.calls.size(), 1);
        m_tests.finish(0, u"gemini-2.5-pro"_s, 0.84, u"Bonjour"_s);
        QTRY_COMPARE(card.testState().kind, AIProviderCard::TestState::Kind::success);
        QCOMPARE(card.resultBanner()->text(), u"Connexion réussie avec gemini-2.5-pro en 0.8 s. Réponse : Bonjour"_s);
        QVERIFY(card.testButton()->isEnabled());
    }

    void refusedSaveKeepsTheTypedKey()
    {
        AIProviderCard card(AIProviderKind::claude, false, services());
        m_fixture->secrets.setFailure(KeychainError(-25308, u"trousseau verrouillé"_s));
        card.keyField()->setText(u"sk-ant-1"_s);
        QTest::mouseClick(card.saveButton(), Qt::LeftButton);
        QCOMPARE(card.testState().kind, AIProviderCard::TestState::Kind::failure);
        QVERIFY(!card.resultBanner()->isHidden());
        QCOMPARE(card.resultBanner()->symbol(), u"xmark.octagon.fill"_s);
        QCOMPARE(card.keyField()->text(), u"sk-ant-1"_s);
        QVERIFY(!card.hasKey());
        QVERIFY(m_tests.calls.isEmpty());
    }

    void refusedRemovalKeepsTheKeyShown()
    {
        m_fixture->secrets.save(u"sk-1"_s, apiKeyAccount(AIProviderKind::openai));
        AIProviderCard card(AIProviderKind::openai, false, services());
        QVERIFY(card.hasKey());
        m_fixture->secrets.setRemoveFailure(KeychainError(-25308, u"trousseau verrouillé"_s));
        QTest::mouseClick(card.deleteButton(), Qt::LeftButton);
        QVERIFY(card.hasKey());
        QVERIFY(!card.deleteButton()->isHidden());
        QCOMPARE(card.keyField()->placeholderText(), u"••••••••  clé enregistrée"_s);
        QCOMPARE(card.testState().kind, AIProviderCard::TestState::Kind::failure);
        QCOMPARE(card.resultBanner()->text(), KeychainError(-25308, u"trousseau verrouillé"_s).message());

        m_fixture->secrets.setRemoveFailure(std::nullopt);
        QTest::mouseClick(card.deleteButton(), Qt::LeftButton);
        QVERIFY(!card.hasKey());
        QVERIFY(card.deleteButton()->isHidden());
        QCOMPARE(card.keyField()->placeholderText(), u"sk-…"_s);
        QCOMPARE(card.testState().kind, AIProviderCard::TestState::Kind::idle);
        QVERIFY(card.resultBanner()->isHidden());
        QVERIFY(!card.testButton()->isEnabled());
    }

    void onlyTheLatestTestIsShown()
    {
        m_fixture->secrets.save(u"sk-1"_s, apiKeyAccount(AIProviderKind::openai));
        AIProviderCard card(AIProviderKind::openai, false, services());
        card.startTest();
        card.keyField()->setText(u"sk-2"_s);
        card.saveKey(); // a save starts another test while the first runs
        QCOMPARE(m_tests.calls.size(), 2);
        m_tests.finish(1, u"gpt-5"_s, 0.5, u"nouvelle"_s);
        QTRY_COMPARE(card.testState().kind, AIProviderCard::TestState::Kind::success);
        m_tests.finish(0, u"gpt-5"_s, 3.0, u"ancienne"_s);
        QTest::qWait(20);
        QVERIFY(card.testState().message.endsWith(u"nouvelle"_s));

        // A test still running when its key is removed, or when its card is gone, changes nothing.
        card.startTest();
        QTest::mouseClick(card.deleteButton(), Qt::LeftButton);
        m_tests.finish(2, u"gpt-5"_s, 0.5, u"trop tard"_s);
        QTest::qWait(20);
        QCOMPARE(card.testState().kind, AIProviderCard::TestState::Kind::idle);
        m_fixture->secrets.save(u"sk-1"_s, apiKeyAccount(AIProviderKind::openai));
        auto gone = std::make_unique<AIProviderCard>(AIProviderKind::openai, false, services());
        gone->startTest();
        gone.reset();
        m_tests.finish(3, u"gpt-5"_s, 0.5, u"personne"_s);
        QTest::qWait(20);
    }

    void defaultProviderMovesThePill()
    {
        AISettingsSection section(services());
        SegmentedControl *picker = section.providerPicker();
        QCOMPARE(picker->titles(), (QStringList{u"Claude"_s, u"OpenAI"_s, u"Gemini"_s, u"Modèle local"_s}));
        QCOMPARE(picker->currentIndex(), 0);
        QVERIFY(!section.card(AIProviderKind::claude)->defaultPill()->isHidden());
        section.resize(800, 1200);
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center().toPoint());
        QCOMPARE(m_fixture->settings.text(AIService::defaultProviderKey), u"openai"_s);
        QVERIFY(section.card(AIProviderKind::openai)->isDefault());
        QVERIFY(!section.card(AIProviderKind::claude)->isDefault());
        QCOMPARE(picker->currentIndex(), 1);

        m_fixture->settings.setValue(AIService::defaultProviderKey, u"mistral"_s);
        AISettingsSection unknown(services());
        QCOMPARE(unknown.providerPicker()->currentIndex(), -1);
        for (AIProviderKind kind : AIProviderKinds::allCases())
            QVERIFY(!unknown.card(kind)->isDefault());
        // The local model has no key row, no image field and no key link.
        AIProviderCard *local = section.card(AIProviderKind::localModel);
        QVERIFY(!local->keyField());
        QVERIFY(local->addressField());
        QVERIFY(!local->findChild<QAbstractButton *>(u"getKeyLink"_s));
        QVERIFY(!local->testButton()->isEnabled()); // no AI service: no status read
    }

    // The section fits the column it has inside the main window at the window's smallest (1040 wide, less the
    // sidebars and the column's margins): nothing of it is pushed past the right edge.
    void fitsTheNarrowestWindow()
    {
        AISettingsSection section(services());
        constexpr int narrowestColumn = 1040 - 250 - 231 - 2 * 32;
        QVERIFY2(section.minimumSizeHint().width() <= narrowestColumn,
                 qPrintable(QString::number(section.minimumSizeHint().width())));
    }

    void newsSwitchWritesItsSetting()
    {
        AISettingsSection section(services());
        QVERIFY(section.newsSwitch()->isChecked());
        QTest::mouseClick(section.newsSwitch(), Qt::LeftButton);
        QCOMPARE(m_fixture->settings.value(u"vesko.news.enabled"_s).toBool(), false);
    }
};

VESKO_GUI_TEST_MAIN(tst_AISettingsSection)
#include "tst_AISettingsSection.moc"
