// The feedback form against the fake backend: what can be sent, the body, the signed-in and anonymous requests,
// the rate-limit text, the phases and the thank-you closing the sheet.
#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "backend/SupabaseConfig.h"
#include "model/Settings.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"
#include "ui/shell/FeedbackSender.h"
#include "ui/shell/FeedbackSheet.h"
#include "ui/theme/ThemedButton.h"

#include "support/TestMain.h"
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;
using vesko::test::InMemorySecretStore;
using vesko::test::StartedTask;

// `init` builds a fresh fake backend, network manager and settings for every test, and `configure`
// adds the services and account store on top. `cleanup` tears it all down.
class tst_FeedbackSheet : public QObject {
    Q_OBJECT

private:
    // Holds the `backend.conf` written by `configure`. It lives as long as the test object, so the
    // file path stays valid across tests.
    QTemporaryDir m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QNetworkAccessManager> m_network;
    InMemorySecretStore m_secrets;
    std::unique_ptr<TemporarySettings> m_temp;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<BackendServices> m_services;
    std::unique_ptr<AccountStore> m_account;
    // Requests seen by the handler installed in `answer`, emptied in `init`.
    QList<FakeRequest> m_received;

    // Needs `init` to have run, because it uses `m_settings`, `m_network` and `m_backend`. It
    // writes or removes the config file, points the environment variable at it, then builds the
    // services and account store from what `SupabaseConfig::load` reads.
    void configure(bool withBackend)
    {
        const QString path = m_dir.filePath(u"backend.conf"_s);
        // Removing the file first means an earlier test's config cannot stay behind. With
        // `withBackend` false the variable then points at a missing file.
        QFile::remove(path);
        if (withBackend) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The key written here is the one `FakeBackend` expects, so tests can check that it
            // comes back in the `apikey` header.
            file.write(R"({"SupabaseProjectRef":"abcd","SupabasePublishableKey":")" + FakeBackend::publishableKey
                       + R"("})");
        }
        // Set before `SupabaseConfig::load()` runs in the next statement, which reads the path
        // from this variable.
        qputenv(SupabaseConfig::pathVariable, path.toUtf8());
        m_services = std::make_unique<BackendServices>(
            makeBackendServices(SupabaseConfig::load(), m_secrets, *m_settings, *m_network, m_backend->baseUrl()));
        m_account = std::make_unique<AccountStore>(*m_services, *m_settings);
    }
    // Records each feedback POST and replies with JSON whose `ok` is `status < 300`. For example,
    // 200 gives `ok: true`, and 429 gives `ok: false` with status 429.
    void answer(int status)
    {
        m_backend->server().route("POST", u"/functions/v1/feedback"_s).handle([this, status](const FakeRequest &r) {
            m_received.append(r);
            return FakeResponse::json(QJsonObject{{u"ok"_s, status < 300}}, status);
        });
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_network = std::make_unique<QNetworkAccessManager>();
        // Requests go straight to the local fake server and bypass any system proxy.
        m_network->setProxy(QNetworkProxy::NoProxy);
        m_temp = std::make_unique<TemporarySettings>();
        m_settings = std::make_unique<Settings>(m_temp->settings());
        m_received.clear();
        // With no thank-you delay, a successful send closes the sheet on the next event-loop turns
        // instead of after a pause.
        FeedbackSheet::setThankYouDelay(0);
    }
    // Resets run in reverse order of dependence. The account store uses the services and settings,
    // the services use the settings and network, and the settings come from `m_temp`.
    void cleanup()
    {
        m_account.reset();
        m_services.reset();
        m_settings.reset();
        m_temp.reset();
        m_network.reset();
        m_backend.reset();
        qunsetenv(SupabaseConfig::pathVariable);
    }

    void body()
    {
        const QJsonObject json = FeedbackSender::body(FeedbackSender::Kind::bug, u"  \n Ça plante \n"_s, 3,
                                                      u"  lea@example.fr "_s);
        QCOMPARE(json.value(u"source"_s).toString(), u"app"_s);
        QCOMPARE(json.value(u"kind"_s).toString(), u"bug"_s);
        QCOMPARE(json.value(u"message"_s).toString(), u"Ça plante"_s);
        QCOMPARE(json.value(u"rating"_s).toInt(), 3);
        QCOMPARE(json.value(u"email"_s).toString(), u"lea@example.fr"_s);
        // The expected prefix assumes the tests run on Linux.
        QVERIFY(json.value(u"osVersion"_s).toString().startsWith(u"Linux "_s));
        const QJsonObject bare = FeedbackSender::body(FeedbackSender::Kind::feedback, u"Bravo"_s, std::nullopt,
                                                      u"   "_s);
        // A missing rating and an email of only spaces both leave their keys out of the body, not
        // empty.
        QVERIFY(!bare.contains(u"rating"_s));
        QVERIFY(!bare.contains(u"email"_s));
    }

    void canSend()
    {
        configure(true);
        FeedbackSheet sheet(m_account.get());
        QVERIFY(!sheet.canSend());
        QVERIFY(!sheet.sendButton()->isEnabled());
        sheet.messageField()->setPlainText(u"  \n\t "_s);
        // A message of only whitespace does not count as content.
        QVERIFY(!sheet.canSend());
        sheet.clickStar(4);
        // A star rating alone is enough to send, even with a blank message.
        QVERIFY(sheet.canSend());
        // Clicking the chosen star clears the rating.
        sheet.clickStar(4);
        QCOMPARE(sheet.rating(), std::nullopt);
        QVERIFY(!sheet.canSend());
        sheet.setKind(FeedbackSender::Kind::bug);
        // Choosing the bug kind changes the message placeholder.
        QCOMPARE(sheet.messageField()->placeholderText(), u"Ce qui s'est passé, et comment le reproduire…"_s);
    }

    void notConfigured()
    {
        configure(false);
        // Without a backend config, `send` fails at once and no request reaches the server.
        FeedbackSheet sheet(m_account.get(), nullptr, m_network.get(), m_backend->baseUrl());
        sheet.messageField()->setPlainText(u"Bonjour"_s);
        sheet.send();
        QCOMPARE(sheet.phase(), FeedbackSheet::Phase::failed);
        QCOMPARE(sheet.errorText(), u"Le serveur VeskoDesk n'est pas configuré."_s);
        QVERIFY(m_backend->server().requests().isEmpty());
    }

    void anonymous_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("accepted") << 200 << QString();
        QTest::newRow("rate limited") << 429 << u"Beaucoup de messages en peu de temps : réessaie plus tard."_s;
        QTest::newRow("server error") << 500 << u"L'envoi a échoué. Réessaie dans un instant."_s;
    }
    void anonymous()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        configure(true);
        answer(status);
        // Heap-allocated with `WA_DeleteOnClose`, so on success the sheet deletes itself after
        // thanking. The `QPointer` then becomes null.
        auto *sheet = new FeedbackSheet(m_account.get(), nullptr, m_network.get(), m_backend->baseUrl());
        QPointer<FeedbackSheet> guard(sheet);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        sheet->clickStar(5);
        sheet->messageField()->setPlainText(u"Super appli"_s);
        sheet->emailField()->setText(u"camille@example.fr"_s);
        sheet->send();
        // The phase changes and the button is disabled as soon as `send` returns, before any
        // reply.
        QCOMPARE(sheet->phase(), FeedbackSheet::Phase::sending);
        QVERIFY(!sheet->sendButton()->isEnabled());
        if (error.isEmpty()) {
            QTRY_VERIFY(!guard); // thanked, then closed by itself
        } else {
            QTRY_COMPARE(sheet->phase(), FeedbackSheet::Phase::failed);
            QCOMPARE(sheet->errorText(), error);
            QCOMPARE(sheet->messageField()->toPlainText(), u"Super appli"_s); // kept for another try
            QVERIFY(sheet->sendButton()->isEnabled());
            // A failed send leaves the sheet open, so it is deleted by hand.
            delete sheet;
        }
        // Both outcomes make exactly one request.
        QCOMPARE(m_received.size(), 1);
        const FakeRequest &request = m_received.first();
        QCOMPARE(request.header("apikey"), FakeBackend::publishableKey);
        // Without a signed-in account only the publishable key is sent, with no `Authorization`
        // header.
        QVERIFY(request.header("Authorization").isEmpty());
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(sent.value(u"rating"_s).toInt(), 5);
        QCOMPARE(sent.value(u"email"_s).toString(), u"camille@example.fr"_s);
    }

    void signedIn()
    {
        configure(true);
        answer(200);
        m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
        // Signing in before building the sheet lets the sheet prefill the account's email.
        StartedTask<bool> signIn(m_account->signIn(u"lea@example.fr"_s, u"secret-pass"_s));
        QVERIFY(signIn.wait());
        QVERIFY(signIn.value());
        FeedbackSheet sheet(m_account.get(), nullptr, m_network.get(), m_backend->baseUrl());
        QCOMPARE(sheet.emailField()->text(), u"lea@example.fr"_s); // prefilled
        sheet.messageField()->setPlainText(u"Merci !"_s);
        // `finished` fires when the sheet closes itself after the thank-you.
        QSignalSpy closed(&sheet, &QDialog::finished);
        sheet.send();
        QTRY_COMPARE(sheet.phase(), FeedbackSheet::Phase::sent);
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(m_received.size(), 1);
        // A signed-in send adds a Bearer token on top of the `apikey` header.
        QVERIFY(m_received.first().header("Authorization").startsWith("Bearer "));
        QCOMPARE(m_received.first().header("apikey"), FakeBackend::publishableKey);
    }

    void signedInRateLimited()
    {
        configure(true);
        answer(429);
        m_backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s);
        StartedTask<bool> signIn(m_account->signIn(u"lea@example.fr"_s, u"secret-pass"_s));
        QVERIFY(signIn.wait());
        FeedbackSheet sheet(m_account.get(), nullptr, m_network.get(), m_backend->baseUrl());
        // Only a rating is given, which is enough to send.
        sheet.clickStar(2);
        sheet.send();
        QTRY_COMPARE(sheet.phase(), FeedbackSheet::Phase::failed);
        // The signed-in path shows the same rate-limit text as the anonymous one.
        QCOMPARE(sheet.errorText(), FeedbackSender::rateLimitedText);
    }

    void closingWhileSendingIsSafe()
    {
        configure(true);
        answer(200);
        // `hold` keeps the request unanswered, so the sheet can be deleted while it is still
        // sending.
        m_backend->server().route("POST", u"/functions/v1/feedback"_s).hold();
        auto *sheet = new FeedbackSheet(m_account.get(), nullptr, m_network.get(), m_backend->baseUrl());
        sheet->messageField()->setPlainText(u"Vite"_s);
        sheet->send();
        // Waiting until the server has the request makes sure the deletion happens with a reply
        // still outstanding.
        QTRY_COMPARE(m_backend->server().requests().size(), 1);
        delete sheet;
        m_backend->server().release();
        // After `release`, the reply is delivered with the sheet gone. The test passes as long as
        // nothing touches the deleted sheet.
        QTest::qWait(50); // the reply arrives with nobody to tell
    }
};

VESKO_GUI_TEST_MAIN(tst_FeedbackSheet)
#include "tst_FeedbackSheet.moc"
