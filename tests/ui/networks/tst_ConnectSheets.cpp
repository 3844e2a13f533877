// The connection sheets against the fake backend's hand-off functions, the browser played by an opener that answers
// through the application's callback registry: each sheet links; a closed sheet, another state or a repeated
// callback change nothing; refusals and a deleted project are said; a keyring refusal leaves the project as it was.
#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "backend/SupabaseConfig.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/platforms/HandoffRegistry.h"
#include "publishing/platforms/OAuthHandoff.h"
#include "ui/networks/ConnectPieces.h"
#include "ui/networks/LinkedInConnectSheet.h"
#include "ui/networks/MetaConnectSheet.h"
#include "ui/networks/TikTokConnectSheet.h"
#include "ui/networks/XConnectSheet.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include "support/FakeBackend.h"
#include "support/FakeHandoffFunctions.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace vesko;
using namespace vesko::test;

namespace {

class RefusingKeyring : public InMemorySecretStore {
public:
    void save(const QString &value, const QString &key) override
    {
        if (key == refused)
            throw KeychainError(-25308, u"accès refusé"_s);
        InMemorySecretStore::save(value, key);
    }
    QString refused;
};

QJsonObject metaRecord()
{
    return QJsonObject{
        {u"user"_s, QJsonObject{{u"id"_s, u"u1"_s}, {u"name"_s, u"Léa"_s}}},
        {u"pages"_s,
         QJsonArray{QJsonObject{{u"id"_s, u"p1"_s},
                                {u"name"_s, u"Boulangerie"_s},
                                {u"access_token"_s, u"tok1"_s},
                                {u"instagram"_s, QJsonObject{{u"id"_s, u"ig1"_s}, {u"username"_s, u"boulange"_s}}}},
                    QJsonObject{{u"id"_s, u"p2"_s}, {u"name"_s, u"Atelier"_s}, {u"access_token"_s, u"tok2"_s}}}}};
}

QJsonObject xRecord()
{
    return QJsonObject{{u"accessToken"_s, u"xa"_s},
                       {u"refreshToken"_s, u"xr"_s},
                       {u"expiresIn"_s, 7200},
                       {u"user"_s, QJsonObject{{u"id"_s, u"99"_s}, {u"username"_s, u"lea"_s}, {u"name"_s, u"Léa"_s}}}};
}

QJsonObject linkedInRecord()
{
    return QJsonObject{
        {u"accessToken"_s, u"li"_s},
        {u"expiresIn"_s, 3600},
        {u"member"_s, QJsonObject{{u"id"_s, u"m1"_s}, {u"name"_s, u"Léa Roy"_s}}},
        {u"organizations"_s, QJsonArray{QJsonObject{{u"id"_s, u"42"_s}, {u"name"_s, u"Atelier SAS"_s}}}}};
}

QJsonObject tiktokRecord()
{
    return QJsonObject{{u"accessToken"_s, u"ta"_s},
                       {u"refreshToken"_s, u"tr"_s},
                       {u"expiresIn"_s, 86400},
                       {u"openId"_s, u"open1"_s},
                       {u"user"_s, QJsonObject{{u"displayName"_s, u"Léa R."_s}, {u"username"_s, u"lear"_s}}}};
}

} // namespace

class tst_ConnectSheets : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<FakeHandoffFunctions> m_functions;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<TemporarySettings> m_temp;
    std::unique_ptr<Settings> m_settings;
    InMemorySecretStore m_sessionSecrets;
    std::unique_ptr<BackendServices> m_services;
    std::unique_ptr<AccountStore> m_account;
    std::unique_ptr<ModelContext> m_store;
    std::unique_ptr<HandoffRegistry> m_registry;
    RefusingKeyring m_tokens;
    Project *m_project = nullptr;

    // What the browser does with a start address: authorise the state with this record, then call back.
    QString m_function;
    QJsonObject m_record;
    QString m_status = u"ok"_s;
    bool m_answer = true;
    QList<QUrl> m_opened;

    ConnectServices services()
    {
        ConnectServices s{*m_store, m_tokens};
        s.account = m_account.get();
        s.handoffs = m_registry.get();
        s.openBrowser = [this](const QUrl &url) {
            m_opened.append(url);
            const QString state =
                OAuthHandoff::queryItemValue(u"state"_s, OAuthHandoff::queryItems(url)).value_or(QString());
            if (m_answer) {
                m_functions->authorise(m_function, state, m_record);
                const QUrl callback = FakeHandoffFunctions::callback(state, m_status, u"Refusé par le réseau"_s);
                QTimer::singleShot(0, m_registry.get(), [this, callback]() { m_registry->deliver(callback); });
            }
            return true;
        };
        return s;
    }

    QString lastState() const
    {
        return m_opened.isEmpty() ? QString()
                                  : OAuthHandoff::queryItemValue(u"state"_s, OAuthHandoff::queryItems(m_opened.last()))
                                        .value_or(QString());
    }

    QStringList accountsOf(const Project *project) const
    {
        QStringList out;
        for (const SocialAccount *a : project->accounts())
            out.append(rawValue(a->platform()) + u':' + a->displayName() + u':' + a->externalID());
        out.sort();
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_functions = std::make_unique<FakeHandoffFunctions>(*m_backend);
        m_network = std::make_unique<QNetworkAccessManager>();
        m_network->setProxy(QNetworkProxy::NoProxy);
        m_temp = std::make_unique<TemporarySettings>();
        m_settings = std::make_unique<Settings>(m_temp->settings());
        const QString path = m_dir.filePath(u"backend.conf"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"SupabaseProjectRef":"abcd","SupabasePublishableKey":")" + FakeBackend::publishableKey
                   + R"("})");
        file.close();
        qputenv(SupabaseConfig::pathVariable, path.toUtf8());
        m_services = std::make_unique<BackendServices>(makeBackendServices(
            SupabaseConfig::load(), m_sessionSecrets, *m_settings, *m_network, m_backend->baseUrl()));
        m_account = std::make_unique<AccountStore>(*m_services, *m_settings);
        m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
        StartedTask<bool> signIn(m_account->signIn(u"lea@example.fr"_s, u"secret-pass"_s));
        QVERIFY(signIn.wait());
        QVERIFY(signIn.value());
        m_store = ModelContext::openInMemory(veskoSchema());
        m_project = m_store->insert(std::make_unique<Project>(u"Atelier"_s, u""_s, u""_s, u"5B5CF6"_s));
        m_registry = std::make_unique<HandoffRegistry>();
        m_tokens = RefusingKeyring();
        m_opened.clear();
        m_status = u"ok"_s;
        m_answer = true;
    }
    void cleanup()
    {
        m_registry.reset();
        m_store.reset();
        m_account.reset();
        m_services.reset();
    }

    void xLinksAtOnce()
    {
        m_function = u"x-oauth"_s;
        m_record = xRecord();
        int linkedCalls = 0;
        XConnectSheet sheet(services(), m_project->persistentModelID(), [&linkedCalls]() { ++linkedCalls; });
        QVERIFY(sheet.primaryButton()->isEnabled());
        sheet.primaryButton()->click();
        QVERIFY(!sheet.primaryButton()->isEnabled()); // off before anything is awaited
        QTRY_COMPARE(linkedCalls, 1);
        QCOMPARE(accountsOf(m_project), QStringList{u"x:@lea:99"_s});
        QVERIFY(m_tokens.items().value(u"social.x.99"_s).contains(u"xa"_s));
        QCOMPARE(sheet.closeButton()->text(), u"Fermer"_s);
        QVERIFY(sheet.errorBanner()->isHidden());
    }

    void aClosedSheetLinksNothing()
    {
        m_function = u"x-oauth"_s;
        m_record = xRecord();
        m_answer = false;
        auto *sheet = new XConnectSheet(services(), m_project->persistentModelID());
        sheet->primaryButton()->click();
        const QString state = lastState();
        QVERIFY(m_registry->isWaiting(state));
        delete sheet;
        m_functions->authorise(m_function, state, m_record);
        QVERIFY(!m_registry->deliver(FakeHandoffFunctions::callback(state)));
        QTest::qWait(50);
        QVERIFY(m_project->accounts().isEmpty());
        QVERIFY(m_tokens.items().isEmpty());
    }

    void anotherStateOrARepeatChangesNothing()
    {
        m_function = u"x-oauth"_s;
        m_record = xRecord();
        m_answer = false;
        XConnectSheet sheet(services(), m_project->persistentModelID());
        sheet.primaryButton()->click();
        const QString state = lastState();
        QVERIFY(!m_registry->deliver(FakeHandoffFunctions::callback(u"forged"_s)));
        m_functions->authorise(m_function, state, m_record);
        QVERIFY(m_registry->deliver(FakeHandoffFunctions::callback(state)));
        QTRY_COMPARE(m_project->accounts().size(), 1);
        QVERIFY(!m_registry->deliver(FakeHandoffFunctions::callback(state)));
        QCOMPARE(m_functions->claims(m_function).size(), 1);
    }

    void anExpiredLoginCanBeStartedAgain_data()
    {
        QTest::addColumn<QString>("network");
        QTest::newRow("x") << u"x"_s;
        QTest::newRow("facebook") << u"facebook"_s;
    }
    void anExpiredLoginCanBeStartedAgain()
    {
        QFETCH(QString, network);
        m_answer = false;
        ConnectServices quick = services();
        quick.handoffTimeout = std::chrono::milliseconds(60);
        std::unique_ptr<ConnectSheet> sheet;
        if (network == u"x"_s)
            sheet = std::make_unique<XConnectSheet>(quick, m_project->persistentModelID());
        else
            sheet = std::make_unique<MetaConnectSheet>(quick, m_project->persistentModelID());
        sheet->show();
        sheet->primaryButton()->click();
        // While the browser is out the button is off and turns its spinner.
        QVERIFY(!sheet->primaryButton()->isEnabled());
        QVERIFY(!sheet->primaryButton()->icon().isNull());
        QTRY_VERIFY(sheet->primaryButton()->isEnabled());
        QVERIFY(sheet->primaryButton()->icon().isNull());
        QVERIFY(!sheet->errorBanner()->isHidden());
        QVERIFY(isInMotion(sheet->errorBanner())); // it fades in
        QCOMPARE(sheet->errorBanner()->text(), u"La connexion dans le navigateur a expiré. Tu peux la relancer."_s);
        // Started again, the new login clears the notice (its picture fades out) and waits once more.
        sheet->primaryButton()->click();
        QCOMPARE(m_opened.size(), 2);
        QVERIFY(sheet->errorBanner()->isHidden());
        QVERIFY(!leavingPictures(sheet.get()).isEmpty());
        QVERIFY(m_registry->isWaiting(lastState()));
        QVERIFY(m_project->accounts().isEmpty());
    }

    void aRefusedHandoffIsSaidAndLinksNothing()
    {
        m_function = u"x-oauth"_s;
        m_record = xRecord();
        m_status = u"error"_s;
        XConnectSheet sheet(services(), m_project->persistentModelID());
        sheet.primaryButton()->click();
        QTRY_VERIFY(!sheet.errorBanner()->isHidden());
        QVERIFY(sheet.primaryButton()->isEnabled());
        QVERIFY(m_project->accounts().isEmpty());
    }

    void aProjectDeletedDuringTheLoginGetsNothing()
    {
        m_function = u"tiktok-oauth"_s;
        m_record = tiktokRecord();
        m_answer = false;
        TikTokConnectSheet sheet(services(), m_project->persistentModelID());
        sheet.primaryButton()->click();
        const QString state = lastState();
        m_store->deleteObject(m_project);
        m_functions->authorise(m_function, state, m_record);
        QVERIFY(m_registry->deliver(FakeHandoffFunctions::callback(state)));
        QTRY_VERIFY(!sheet.errorBanner()->isHidden());
        QCOMPARE(sheet.errorBanner()->text(), u"Le projet a été supprimé entre-temps : aucun compte n'a été relié."_s);
        QVERIFY(m_tokens.items().isEmpty());
        QCOMPARE(m_store->fetchCount<SocialAccount>(), 0);
    }

    void tiktokSaysWhenTheCloudDoesNotHoldIt()
    {
        m_function = u"tiktok-oauth"_s;
        m_record = tiktokRecord();
        TikTokConnectSheet sheet(services(), m_project->persistentModelID());
        sheet.primaryButton()->click();
        QTRY_VERIFY(sheet.success());
        QCOMPARE(accountsOf(m_project), QStringList{u"tiktok:@lear:open1"_s});
        // No cloud: the account is not registered, and the sheet says so beside the unaudited-app notice.
        QTRY_COMPARE(sheet.success()->findChildren<StatusBanner *>().size(), 2);
    }

    void metaLinksWhatIsChosen()
    {
        m_function = u"meta-oauth"_s;
        m_record = metaRecord();
        MetaConnectSheet sheet(services(), m_project->persistentModelID());
        sheet.primaryButton()->click();
        QTRY_COMPARE(sheet.choiceRows().size(), 3);
        QCOMPARE(sheet.primaryButton()->text(), u"Relier au projet"_s);
        const QList<ChoiceRow *> rows = sheet.choiceRows(); // Boulangerie, @boulange, Atelier
        // A Page shares its card with its Instagram account.
        QCOMPARE(rows[0]->parentWidget(), rows[1]->parentWidget());
        QVERIFY(rows[0]->parentWidget() != rows[2]->parentWidget());
        // The cards' faces, not their shadows, start where the heading does and stand 10 apart.
        sheet.show();
        const QWidget *first = rows[0]->parentWidget();
        const QWidget *second = rows[2]->parentWidget();
        const QMargins room = CardFrame::shadowRoom();
        QTRY_COMPARE(first->geometry().left() + room.left(), 0);
        QCOMPARE(first->geometry().right() - room.right(), first->parentWidget()->width() - 1);
        QCOMPARE((second->geometry().top() + room.top()) - (first->geometry().bottom() + 1 - room.bottom()), 10);
        // The project takes one Page: the first is chosen, and choosing the other unchooses it.
        QVERIFY(rows[0]->isChecked() && rows[1]->isChecked() && !rows[2]->isChecked());
        rows[2]->click();
        QVERIFY(!rows[0]->isChecked() && rows[1]->isChecked() && rows[2]->isChecked());
        QCOMPARE(sheet.selectedPage(), std::optional<QString>(u"p2"_s));
        sheet.primaryButton()->click();
        QCOMPARE(accountsOf(m_project), (QStringList{u"facebook:Atelier:p2"_s, u"instagram:@boulange:ig1"_s}));
        QStringList keys = m_tokens.items().keys();
        keys.sort();
        QCOMPARE(keys, (QStringList{u"social.meta.page.p1"_s, u"social.meta.page.p2"_s}));
        QVERIFY(!sheet.primaryButton()->isVisible());
    }

    void metaKeyringRefusalLeavesTheProject()
    {
        m_function = u"meta-oauth"_s;
        m_record = metaRecord();
        m_tokens.refused = u"social.meta.page.p2"_s;
        MetaConnectSheet sheet(services(), m_project->persistentModelID());
        sheet.primaryButton()->click();
        QTRY_COMPARE(sheet.choiceRows().size(), 3);
        sheet.choiceRows()[2]->click(); // the second Page, whose token is refused
        sheet.primaryButton()->click();
        QVERIFY(!sheet.errorBanner()->isHidden());
        QVERIFY(sheet.errorBanner()->text().contains(u"accès refusé"_s));
        QVERIFY(m_project->accounts().isEmpty());
        QVERIFY(m_tokens.items().isEmpty());
    }

    void linkedInPublishesAsTheChosenAuthor()
    {
        m_function = u"linkedin-oauth"_s;
        m_record = linkedInRecord();
        LinkedInConnectSheet sheet(services(), m_project->persistentModelID());
        sheet.primaryButton()->click();
        QTRY_COMPARE(sheet.choiceRows().size(), 2);
        QCOMPARE(sheet.authorURN(), std::optional<QString>(u"urn:li:organization:42"_s));
        sheet.choiceRows()[0]->click();
        QCOMPARE(sheet.authorURN(), std::optional<QString>(u"urn:li:person:m1"_s));
        sheet.primaryButton()->click();
        QCOMPARE(accountsOf(m_project), QStringList{u"linkedin:Léa Roy:urn:li:person:m1"_s});
        QCOMPARE(m_tokens.items().value(u"social.linkedin.m1"_s), u"li"_s);
    }

    void withoutSignInNothingStarts()
    {
        StartedTask<> signOut(m_account->signOut());
        QVERIFY(signOut.wait());
        XConnectSheet sheet(services(), m_project->persistentModelID());
        QVERIFY(!sheet.primaryButton()->isEnabled());
        QVERIFY(!sheet.signInBanner()->isHidden());
        QCOMPARE(sheet.signInBanner()->text(), u"Connecte-toi à ton compte VeskoDesk pour relier tes réseaux."_s);
    }
};

VESKO_GUI_TEST_MAIN(tst_ConnectSheets)
#include "tst_ConnectSheets.moc"
