// The guide's AI step and the local model's card: the provider chosen from the stored setting, the key saved to the
// keyring only (trimmed, the field emptied, the setting written, the step marked), a failed save that changes
// nothing, the three forms of the primary button, and the local card per status.
#include "ai/AIService.h"
#include "ai/LocalModelProvider.h"
#include "model/KeychainError.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/FakeResponse.h"
#include "support/FakeServer.h"
#include "support/InMemorySecretStore.h"
#include "support/TemporarySettings.h"
#include "ui/onboarding/AIStep.h"
#include "ui/onboarding/LocalModelCard.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/theme/Motion.h"

#include "support/TestMain.h"
#include <QJsonArray>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;
using namespace vesko;
using namespace vesko::test;

Q_DECLARE_METATYPE(vesko::AIProviderKind)
Q_DECLARE_METATYPE(vesko::LocalModelStatus::State)

class tst_AIStep : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ModelContext> m_store;
    std::unique_ptr<TemporarySettings> m_temp;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<OnboardingProgress> m_progress;
    InMemorySecretStore m_secrets;
    QNetworkAccessManager m_network;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AIService> m_ai;
    int m_moves = 0;
    int m_skips = 0;

    std::unique_ptr<AIStepView> step()
    {
        OnboardingServices services{*m_store, *m_progress};
        services.ai = m_ai.get();
        services.secrets = &m_secrets;
        services.settings = m_settings.get();
        auto view = std::make_unique<AIStepView>(
            services, [this] { ++m_moves; }, [this] { ++m_skips; }, [] {});
        view->resize(760, 600);
        view->show();
        return view;
    }
    // The local server answers with (or without) the configured model.
    void serveLocalModel(bool installed)
    {
        m_server->route("GET", u"/v1/models"_s)
            .reply(FakeResponse::json(
                QJsonObject{{u"data"_s, QJsonArray{QJsonObject{{u"id"_s, installed ? u"llama3.2"_s : u"other"_s}}}}}));
    }

private Q_SLOTS:
    void init()
    {
        m_network.setProxy(QNetworkProxy::NoProxy);
        m_store = ModelContext::openInMemory(veskoSchema());
        m_temp = std::make_unique<TemporarySettings>();
        m_settings = std::make_unique<Settings>(m_temp->settings());
        m_progress = std::make_unique<OnboardingProgress>(*m_settings);
        m_secrets = InMemorySecretStore();
        m_server = std::make_unique<FakeServer>();
        m_settings->setValue(LocalModelProvider::baseURLKey, m_server->url(u"/v1"_s).toString());
        m_settings->setValue(textModelKey(AIProviderKind::localModel), u"llama3.2"_s);
        m_ai = std::make_unique<AIService>(m_secrets, *m_settings, m_network);
        m_moves = 0;
        m_skips = 0;
    }
    void cleanup()
    {
        m_ai.reset();
        m_server.reset();
        m_progress.reset();
        m_settings.reset();
        m_temp.reset();
        m_store.reset();
    }

    void selectionFollowsTheSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<AIProviderKind>("selected");
        QTest::newRow("none") << QString() << AIProviderKind::claude;
        QTest::newRow("gemini") << u"gemini"_s << AIProviderKind::gemini;
        QTest::newRow("local model") << u"apple"_s << AIProviderKind::localModel;
        QTest::newRow("unknown") << u"mistral"_s << AIProviderKind::claude;
    }
    void selectionFollowsTheSetting()
    {
        QFETCH(QString, setting);
        QFETCH(AIProviderKind, selected);
        if (!setting.isNull())
            m_settings->setValue(AIService::defaultProviderKey, setting);
        auto view = step();
        QCOMPARE(view->selected(), selected);
        QVERIFY(view->card(selected)->isChosen());
        const bool local = selected == AIProviderKind::localModel;
        QCOMPARE(view->localModelCard()->isVisible(), local);
        QCOMPARE(view->keyCard()->isVisible(), !local);
    }

    // A change of provider shows its content at once; the spring only draws it in, and a change back mid-way ends
    // with the right card at rest.
    void switchingProviderIsImmediate()
    {
        auto view = step();
        view->select(AIProviderKind::claude);
        view->select(AIProviderKind::localModel);
        QVERIFY(view->localModelCard()->isVisible());
        QVERIFY(!view->keyCard()->isVisible());
        QVERIFY(qobject_cast<MotionEffect *>(view->localModelCard()->graphicsEffect()));
        view->select(AIProviderKind::gemini);
        QVERIFY(view->keyCard()->isVisible());
        QVERIFY(!view->localModelCard()->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(!view->localModelCard()->graphicsEffect());
        auto *enter = view->keyCard()->graphicsEffect()->findChild<QVariantAnimation *>();
        QVERIFY(enter);
        enter->setCurrentTime(enter->duration());
        QCoreApplication::processEvents();
        QVERIFY(!view->keyCard()->graphicsEffect());
        QCOMPARE(view->selected(), AIProviderKind::gemini);
    }

    void savingAKeyKeepsItInTheKeyringOnly()
    {
        auto view = step();
        view->select(AIProviderKind::openai);
        QTest::keyClicks(view->keyField(), u"  \t "_s);
        QVERIFY(!view->primaryButton()->isEnabled());
        view->keyField()->setText(u"  sk-test-123 \n"_s);
        QCOMPARE(view->keyField()->echoMode(), QLineEdit::Password);
        QCOMPARE(view->primaryButton()->text(), u"Enregistrer et continuer"_s);
        QTest::keyClick(view->keyField(), Qt::Key_Return);
        QCOMPARE(m_secrets.items().value(u"ai.apikey.openai"_s), u"sk-test-123"_s);
        QCOMPARE(m_settings->text(AIService::defaultProviderKey), u"openai"_s);
        QVERIFY(view->keyField()->text().isEmpty());
        QVERIFY(m_progress->completed().contains(OnboardingStep::ai));
        QCOMPARE(m_moves, 1);
        // The key is nowhere in the settings.
        for (const QString &key : m_settings->backing().allKeys())
            QVERIFY(!m_settings->value(key).toString().contains(u"sk-test"_s));

        // Back on the step: stored, with the pill, and "Continuer" while nothing is typed.
        view = step();
        QCOMPARE(view->selected(), AIProviderKind::openai);
        QVERIFY(view->stored().contains(AIProviderKind::openai));
        QVERIFY(view->card(AIProviderKind::openai)->isStored());
        QVERIFY(view->isStoredPillShown());
        QCOMPARE(view->primaryButton()->text(), u"Continuer"_s);
        QTest::keyClicks(view->keyField(), u"x"_s);
        QCOMPARE(view->primaryButton()->text(), u"Enregistrer et continuer"_s);
        view->keyField()->clear();

        // "Continuer" writes nothing and marks nothing more.
        m_settings->setValue(AIService::defaultProviderKey, u"claude"_s);
        m_progress->reset();
        view->select(AIProviderKind::openai);
        view->primaryButton()->click();
        QCOMPARE(m_moves, 2);
        QCOMPARE(m_settings->text(AIService::defaultProviderKey), u"claude"_s);
        QVERIFY(!m_progress->completed().contains(OnboardingStep::ai));
    }

    void failedSaveChangesNothing()
    {
        auto view = step();
        m_secrets.setFailure(KeychainError(-2, u"Le trousseau est verrouillé"_s));
        view->keyField()->setText(u"sk-ant-abc"_s);
        view->primaryButton()->click();
        QVERIFY(!view->errorText().isEmpty());
        QCOMPARE(view->keyField()->text(), u"sk-ant-abc"_s);
        QVERIFY(!m_settings->contains(AIService::defaultProviderKey));
        QVERIFY(!m_progress->completed().contains(OnboardingStep::ai));
        QCOMPARE(m_moves, 0);
        // Another card clears the error and keeps the key.
        view->card(AIProviderKind::gemini)->click();
        QCOMPARE(view->errorText(), QString());
        QCOMPARE(view->keyField()->text(), u"sk-ant-abc"_s);
        // Stored keys that cannot be read show as not stored, silently.
        QVERIFY(view->stored().isEmpty());
    }

    void laterMovesWithoutMarking()
    {
        auto view = step();
        view->laterButton()->click();
        QCOMPARE(m_skips, 1);
        QCOMPARE(m_moves, 0);
        QVERIFY(!m_progress->completed().contains(OnboardingStep::ai));
        QVERIFY(!m_settings->contains(AIService::defaultProviderKey));
    }

    void localModelWhenItAnswers()
    {
        serveLocalModel(false);
        m_settings->setValue(AIService::defaultProviderKey, u"apple"_s);
        auto view = step();
        QCOMPARE(view->primaryButton()->text(), u"Utiliser le modèle local"_s);
        // The card's first look starts once it is shown: wait for its answer, not for a look not yet begun.
        QTRY_COMPARE(toString(view->localModelCard()->status().state()), u"modelNotReady"_s);
        QVERIFY(!view->primaryButton()->isEnabled());

        serveLocalModel(true);
        view = step(); // shown again: read afresh
        QTRY_VERIFY(view->localModelCard()->status().isAvailable());
        QVERIFY(view->stored().contains(AIProviderKind::localModel));
        QVERIFY(view->primaryButton()->isEnabled());
        view->primaryButton()->click();
        QCOMPARE(m_settings->text(AIService::defaultProviderKey), u"apple"_s);
        QVERIFY(m_progress->completed().contains(OnboardingStep::ai));
        QCOMPARE(m_moves, 1);
        QVERIFY(m_secrets.items().isEmpty());
    }

    // Nothing chosen yet: the local model is selected once it answers; a stored choice or a key keeps the step on
    // what the user has.
    void localModelPreselectedWhenItAnswers_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("claudeKey");
        QTest::addColumn<AIProviderKind>("selected");
        QTest::newRow("nothing chosen") << QString() << false << AIProviderKind::localModel;
        QTest::newRow("Claude chosen") << u"claude"_s << false << AIProviderKind::claude;
        QTest::newRow("a key kept") << QString() << true << AIProviderKind::claude;
    }
    void localModelPreselectedWhenItAnswers()
    {
        QFETCH(QString, setting);
        QFETCH(bool, claudeKey);
        QFETCH(AIProviderKind, selected);
        serveLocalModel(true);
        if (!setting.isEmpty())
            m_settings->setValue(AIService::defaultProviderKey, setting);
        if (claudeKey)
            m_secrets.save(u"sk-ant-1"_s, apiKeyAccount(AIProviderKind::claude));
        auto view = step();
        QTRY_VERIFY(view->localModelCard()->status().isAvailable());
        QCOMPARE(view->selected(), selected);
        QCOMPARE(view->localModelCard()->isVisible(), selected == AIProviderKind::localModel);
    }

    // A server started while the card is shown is seen without leaving the step: on a click, and on its own.
    void localCardLooksAgainWhileShown()
    {
        serveLocalModel(false);
        m_settings->setValue(AIService::defaultProviderKey, u"apple"_s);
        auto view = step();
        LocalModelCard *card = view->localModelCard();
        card->setRecheckInterval(60'000);
        QTRY_COMPARE(toString(card->status().state()), u"modelNotReady"_s);
        QVERIFY(!view->primaryButton()->isEnabled());
        serveLocalModel(true);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_VERIFY(card->status().isAvailable());
        QVERIFY(view->primaryButton()->isEnabled());

        serveLocalModel(false);
        card->setRecheckInterval(20);
        QTRY_COMPARE(toString(card->status().state()), u"modelNotReady"_s);
        QVERIFY(!view->primaryButton()->isEnabled());
        // Hidden, it stops asking.
        QVERIFY(card->isRechecking());
        view->select(AIProviderKind::openai);
        QVERIFY(!card->isRechecking());
    }

    void localCardPerState_data()
    {
        QTest::addColumn<LocalModelStatus::State>("state");
        QTest::addColumn<bool>("setup");
        QTest::newRow("available") << LocalModelStatus::State::available << false;
        QTest::newRow("address off this computer") << LocalModelStatus::State::deviceNotEligible << false;
        QTest::newRow("no server") << LocalModelStatus::State::notEnabled << true;
        QTest::newRow("model missing") << LocalModelStatus::State::modelNotReady << true;
        QTest::newRow("unknown") << LocalModelStatus::State::unknown << true;
    }
    void localCardPerState()
    {
        QFETCH(LocalModelStatus::State, state);
        QFETCH(bool, setup);
        QList<QUrl> opened;
        LocalModelCard card(nullptr, [&opened](const QUrl &url) { opened.append(url); });
        card.show();
        const LocalModelStatus status(state, u"llama3.2"_s, u"http://127.0.0.1:11434/v1"_s);
        card.setStatus(status);
        QCOMPARE(card.messageText(), status.message());
        QCOMPARE(card.setupButton()->isVisible(), setup);
        // The model's symbol pulses only while the model is available, and never while the card is hidden.
        QCOMPARE(card.isSymbolPulsing(), state == LocalModelStatus::State::available);
        card.hide();
        QVERIFY(!card.isSymbolPulsing());
        card.show();
        QCOMPARE(card.isSymbolPulsing(), state == LocalModelStatus::State::available);
        if (setup) {
            card.setupButton()->click();
            QCOMPARE(opened, QList<QUrl>{setupURL(AIProviderKind::localModel)});
        }
    }
};

VESKO_GUI_TEST_MAIN(tst_AIStep)
#include "tst_AIStep.moc"
