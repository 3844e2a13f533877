#include "SettingsFixture.h"
#include "assistant/CalendarContext.h"
#include "backend/UserSession.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "ui/onboarding/AccountFixture.h"
#include "ui/onboarding/AccountFormView.h"
#include "ui/settings/AccountSettingsRules.h"
#include "ui/settings/AccountSettingsSection.h"
#include "ui/theme/Motion.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include "support/TestMain.h"
#include "ui/common/SeenInWindow.h"
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// A cloud whose withdrawal ends when the test releases it, with the failures it is given.
class WithdrawingCloud : public CloudPublishingService {
public:
    using CloudPublishingService::CloudPublishingService;
    int withdrawals = 0;
    int failures = 0;
    QStringList titles;
    QTimer gate;
    QStringList unconfirmedWithdrawals() const override { return titles; }
    QCoro::Task<int> withdrawMirrored(ModelContext &) override
    {
        ++withdrawals;
        // The first waits for the test; those the sign-out asks again answer at once.
        if (!released) {
            gate.start(std::chrono::hours(1));
            co_await qCoro(gate).waitForTimeout();
        }
        co_return failures;
    }
    void release()
    {
        released = true;
        gate.start(0);
    }
    bool released = false;
};

} // namespace

class tst_AccountSettingsSection : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<AccountFixture> m_account;

    SettingsServices services()
    {
        SettingsServices made = m_fixture->services();
        made.account = m_account->account.get();
        return made;
    }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<SettingsFixture>(); }
    void cleanup()
    {
        m_account.reset();
        m_fixture.reset();
    }

    void rules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("canChange");
        QTest::newRow("7 matching") << u"1234567"_s << u"1234567"_s << false;
        QTest::newRow("8 matching") << u"12345678"_s << u"12345678"_s << true;
        QTest::newRow("8 differing") << u"12345678"_s << u"12345679"_s << false;
        QTest::newRow("confirmation with a space") << u"12345678"_s << u"12345678 "_s << false;
    }
    void rules()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(bool, canChange);
        QCOMPARE(AccountSettingsRules::canChangePassword(password, confirmation, false), canChange);
        QVERIFY(!AccountSettingsRules::canChangePassword(password, confirmation, true));
    }

    void deletionMatch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << u"lea@example.fr"_s << true;
        QTest::newRow("capitals") << u"Lea@Example.FR"_s << true;
        QTest::newRow("trailing space") << u"lea@example.fr "_s << false;
        QTest::newRow("leading space") << u" lea@example.fr"_s << false;
        QTest::newRow("another") << u"leo@example.fr"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void deletionMatch()
    {
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        UserSession session{u"u1"_s, u"lea@example.fr"_s, u"Léa"_s, QDateTime::currentDateTimeUtc()};
        QCOMPARE(AccountSettingsRules::confirmsDeletion(typed, session), matches);
    }

    void headerTexts()
    {
        UserSession unnamed{u"u1"_s, u"zoe@example.fr"_s, QString(), QDateTime::currentDateTimeUtc()};
        QCOMPARE(AccountSettingsRules::shownName(unnamed), u"zoe@example.fr"_s);
        QCOMPARE(AccountSettingsRules::avatarLetter(unnamed), u"Z"_s);
        UserSession named{u"u1"_s, u"zoe@example.fr"_s, u"élodie"_s, QDateTime::currentDateTimeUtc()};
        QCOMPARE(AccountSettingsRules::avatarLetter(named), u"É"_s);
        QVERIFY(AccountSettingsRules::canSaveName(u"élodie!"_s, named, false));
        QVERIFY(!AccountSettingsRules::canSaveName(u"élodie"_s, named, false));
        QVERIFY(!AccountSettingsRules::canSaveName(QString(), named, false));
        const CalendarContext paris(u"Europe/Paris"_s, u"fr_FR"_s);
        QCOMPARE(AccountSettingsRules::memberSince(QDateTime(QDate(2026, 3, 5), QTime(23, 30), Qt::UTC), paris),
                 u"Membre depuis le 6 mars 2026"_s); // the local day, no weekday
    }

    void deletionPanelSlidesButAnswersAtOnce()
    {
        m_account = std::make_unique<AccountFixture>(false);
        QVERIFY(m_account->signInElsewhere(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s));
        AccountSettingsSection section(services());
        section.resize(680, 900);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QWidget *panel = section.deletePanel();

        // Opening: the panel is there and typable at once while its picture slides.
        QTest::mouseClick(section.showDeleteButton(), Qt::LeftButton);
        QVERIFY(!panel->isHidden());
        QVERIFY(section.showDeleteButton()->isHidden());
        QVERIFY(isInMotion(panel));
        QTest::keyClicks(section.deleteField(), u"lea@"_s);
        QCOMPARE(section.deleteField()->text(), u"lea@"_s);

        // Cancelling and opening again before the slide ends: the last change holds, nothing is left drawn.
        QTest::mouseClick(section.cancelDeleteButton(), Qt::LeftButton);
        QVERIFY(panel->isHidden());
        QVERIFY(section.deleteField()->text().isEmpty());
        QVERIFY(isInMotion(panel));
        QTest::mouseClick(section.showDeleteButton(), Qt::LeftButton);
        QVERIFY(!panel->isHidden());
        QTRY_VERIFY(!isInMotion(panel));
        QVERIFY(panel->isVisible());
        QVERIFY(movingPictures(&section) == 0);

        QTest::mouseClick(section.cancelDeleteButton(), Qt::LeftButton);
        QTRY_VERIFY(!isInMotion(panel));
        QVERIFY(panel->isHidden());
        QVERIFY(!section.showDeleteButton()->isHidden());
        QVERIFY(movingPictures(&section) == 0);
    }

    void statusRowSaysWhetherAServerIsConfigured_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("text");
        QTest::newRow("local") << false << u"Mode local : serveur VeskoDesk non configuré"_s;
        QTest::newRow("server") << true << u"Serveur VeskoDesk connecté"_s;
    }
    void statusRowSaysWhetherAServerIsConfigured()
    {
        QFETCH(bool, remote);
        QFETCH(QString, text);
        m_account = std::make_unique<AccountFixture>(remote);
        AccountSettingsSection section(services());
        QCOMPARE(section.statusRow()->isRemote(), remote);
        QCOMPARE(section.statusRow()->text(), text);
        QVERIFY(!section.isSignedIn());
        QVERIFY(section.form()->isVisibleTo(&section));
        // A sign-in made elsewhere brings the signed-in layout.
        if (remote)
            m_account->backend->addUser(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s);
        QVERIFY(m_account->signInElsewhere(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s));
        QTRY_VERIFY(section.isSignedIn());
        QVERIFY(!section.form()->isVisibleTo(&section));
        QVERIFY(section.signOutButton()->isVisibleTo(&section));
    }

    void profilePasswordAndDeletion()
    {
        m_account = std::make_unique<AccountFixture>(false);
        QVERIFY(m_account->signInElsewhere(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s));
        AccountSettingsSection section(services());
        QCOMPARE(section.nameField()->text(), u"Léa"_s);
        QCOMPARE(section.headerName()->text(), u"Léa"_s);
        QCOMPARE(section.avatarLabel()->text(), u"L"_s);
        QVERIFY(!section.saveNameButton()->isEnabled());
        section.nameField()->setText(u"Léa M."_s);
        QVERIFY(section.saveNameButton()->isEnabled());
        QTest::mouseClick(section.saveNameButton(), Qt::LeftButton);
        QTRY_COMPARE(m_account->account->session()->displayName, u"Léa M."_s);
        QTRY_VERIFY(!section.messageBanner()->isHidden());
        QCOMPARE(section.messageBanner()->text(), u"Profil mis à jour."_s);
        QVERIFY(!section.saveNameButton()->isEnabled());

        section.passwordField()->setText(u"nouveau-pass"_s);
        section.confirmationField()->setText(u"nouveau-pas"_s);
        QVERIFY(!section.changePasswordButton()->isEnabled());
        section.confirmationField()->setText(u"nouveau-pass"_s);
        QVERIFY(section.changePasswordButton()->isEnabled());
        QTest::mouseClick(section.changePasswordButton(), Qt::LeftButton);
        QTRY_VERIFY(section.passwordField()->text().isEmpty());
        QVERIFY(section.confirmationField()->text().isEmpty());

        QVERIFY(section.deletePanel()->isHidden());
        QTest::mouseClick(section.showDeleteButton(), Qt::LeftButton);
        QVERIFY(!section.deletePanel()->isHidden());
        QCOMPARE(section.deleteField()->placeholderText(), u"lea@example.fr"_s);
        section.deleteField()->setText(u"LEA@example.fr "_s);
        QVERIFY(!section.deleteButton()->isEnabled());
        QTest::mouseClick(section.cancelDeleteButton(), Qt::LeftButton);
        QVERIFY(section.deletePanel()->isHidden());
        QVERIFY(section.deleteField()->text().isEmpty());
        QTest::mouseClick(section.showDeleteButton(), Qt::LeftButton);
        section.deleteField()->setText(u"LEA@example.fr"_s);
        QVERIFY(section.deleteButton()->isEnabled());
        QTest::mouseClick(section.deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(!section.isSignedIn());
        QVERIFY(section.form()->isVisibleTo(&section));
    }

    void signOutTakesMirroredPostsBackFirst_data()
    {
        QTest::addColumn<int>("failures");
        QTest::newRow("all taken back") << 0;
        QTest::newRow("one left") << 1;
    }
    // In a window of the settings' detail, scrolled down to « Se déconnecter »: the page says what it does while the
    // posts are taken back, and the banner naming those left on the server is seen on the signed-out page the user
    // is left on.
    void signOutTakesMirroredPostsBackFirst()
    {
        QFETCH(int, failures);
        m_account = std::make_unique<AccountFixture>(false);
        QVERIFY(m_account->signInElsewhere(u"lea@example.fr"_s, u"secret-pass"_s, u"Léa"_s));
        WithdrawingCloud cloud(m_fixture->settings, m_fixture->secrets);
        cloud.failures = failures;
        if (failures)
            cloud.titles = {u"« Lancement »"_s};
        SettingsServices withCloud = services();
        withCloud.cloud = &cloud;
        QScrollArea window;
        window.setWidgetResizable(true);
        auto *section = new AccountSettingsSection(withCloud);
        window.setWidget(section);
        window.resize(720, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.ensureWidgetVisible(section->signOutButton());
        QVERIFY(isSeen(section->signOutButton()));
        QVERIFY(!seenShowing(section, u"Retrait de tes publications du serveur VeskoDesk…"_s));

        QTest::mouseClick(section->signOutButton(), Qt::LeftButton);
        QCOMPARE(cloud.withdrawals, 1);
        QVERIFY(!section->signOutButton()->isEnabled());
        QTest::mouseClick(section->signOutButton(), Qt::LeftButton);
        QCOMPARE(cloud.withdrawals, 1);
        QVERIFY(section->isSignedIn()); // not before the posts are back
        QTRY_VERIFY(seenShowing(section, u"Retrait de tes publications du serveur VeskoDesk…"_s));

        cloud.release();
        // Unconfirmed, the withdrawal is asked again for a few seconds before the session ends.
        QTRY_VERIFY_WITH_TIMEOUT(!section->isSignedIn(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!section->isSigningOut(), 60000);
        QVERIFY(section->form()->isVisibleTo(&window));
        QCOMPARE(cloud.withdrawals > 1, failures > 0);
        QVERIFY(!seenShowing(section, u"Retrait de tes publications"_s));
        const QString banner =
            u"Le serveur VeskoDesk n'a pas confirmé le retrait de 1 publication(s) : il peut encore les publier. "
            u"Aucune "
            u"ne partira de cet ordinateur avant que tu te reconnectes : VeskoDesk lui redemandera alors leur "
            u"retrait. Concernées : « Lancement »."_s;
        if (failures)
            QTRY_VERIFY(seenShowing(section, banner));
        else
            QVERIFY(!seenShowing(section, u"Le serveur VeskoDesk"_s));

        // Signed in again, the withdrawals are asked again: the banner goes.
        StartedTask<bool> signIn(m_account->account->signIn(u"lea@example.fr"_s, u"secret-pass"_s));
        QVERIFY(signIn.wait() && signIn.value());
        QTRY_VERIFY(section->isSignedIn());
        QVERIFY(!seenShowing(section, u"Le serveur VeskoDesk"_s));
    }
};

VESKO_GUI_TEST_MAIN(tst_AccountSettingsSection)
#include "tst_AccountSettingsSection.moc"
