// « Se déconnecter » in Réglages › Compte over a slow network, against the real server: every answer comes 6 s late,
// yet each withdrawal is answered 2xx within the sign-out's bound, and the pull of states that would follow them comes
// after it. What the server confirmed is named nowhere (no banner on the page the user is left on, no sentence on the
// posts), and those posts are this computer's again. A withdrawal the server never answers is still named.
#include "CloudRaceTest.h"
#include "support/TestMain.h"
#include "ui/common/SeenInWindow.h"
#include "ui/common/SharedSignOut.h"
#include "ui/settings/AccountSettingsSection.h"
#include "ui/settings/SettingsServices.h"
#include "ui/theme/ThemedButton.h"

#include <QScrollArea>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// The text of what the user sees under `root` starting with `start`, or nothing.
QString seenText(const QWidget *root, const QString &start)
{
    const QWidget *shown = seenShowing(root, start);
    if (const auto *label = qobject_cast<const QLabel *>(shown))
        return label->text();
    if (const auto *banner = qobject_cast<const StatusBanner *>(shown))
        return banner->text();
    return QString();
}

} // namespace

class tst_CloudSignOutWindow : public CloudRaceTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addDrivers(); }
    void init() { setUpScheduler(); }
    void cleanup() { tearDownScheduler(); }
    void slowSignOutNamesOnlyWhatIsUnconfirmed_data();
    void slowSignOutNamesOnlyWhatIsUnconfirmed();
};

void tst_CloudSignOutWindow::slowSignOutNamesOnlyWhatIsUnconfirmed_data()
{
    QTest::addColumn<bool>("oneNeverAnswered");
    QTest::newRow("every withdrawal answered late") << false;
    QTest::newRow("one withdrawal never answered") << true;
}

void tst_CloudSignOutWindow::slowSignOutNamesOnlyWhatIsUnconfirmed()
{
    QFETCH(bool, oneNeverAnswered);
    const QList<Post *> made = mirroredPosts(3);
    for (const Post *post : std::as_const(made))
        QVERIFY(post->cloudSyncedAt());
    if (oneNeverAnswered)
        addFault("DELETE"_ba, u"/cloud-sync/posts"_s, FaultProxy::Fault::withholdAnswer, 0, 1);
    slowNetwork();

    // The process's sign-out, as the application hands it to the page, with the longer bound of a slow network.
    SharedSignOut signOut(*m_account, *m_context, m_cloud.get(), kSlowNetworkConfirmFor);
    SettingsServices services{*m_context, *m_settings, *m_keychain};
    services.account = m_account.get();
    services.scheduler = m_scheduler.get();
    services.cloud = m_cloud.get();
    services.signOut = &signOut;
    QScrollArea window;
    window.setWidgetResizable(true);
    auto *section = new AccountSettingsSection(services);
    window.setWidget(section);
    window.resize(720, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(section->isSignedIn());
    window.ensureWidgetVisible(section->signOutButton());
    QTest::mouseClick(section->signOutButton(), Qt::LeftButton);
    // The bound, then the server told of the sign-out (SharedSignOut::bound), with room for a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(!section->isSignedIn(), 5 * int(signOut.bound().count()));
    QTRY_VERIFY_WITH_TIMEOUT(!section->isSigningOut(), 5 * int(signOut.bound().count()));

    QStringList named;
    for (const Post *post : std::as_const(made)) {
        if (m_cloud->isLeftToBackend(*post))
            named.append(post->title());
    }
    const QString banner = u"Le serveur VeskoDesk n'a pas confirmé le retrait"_s;
    if (!oneNeverAnswered) {
        // Confirmed by their answers: nothing is said, and nothing waits for the server.
        QCOMPARE(named, QStringList());
        QVERIFY(!seenShowing(section, banner));
        for (const Post *post : std::as_const(made))
            QVERIFY2(!post->lastError(), qPrintable(post->lastError().value_or(QString())));
        return;
    }
    // The one the server never answered is named, on the page the user is left on and on its post; not the others.
    QCOMPARE(named.size(), 1);
    QTRY_VERIFY(seenShowing(section, banner));
    const QString said = seenText(section, banner);
    for (const Post *post : std::as_const(made)) {
        const bool unconfirmed = post->title() == named.constFirst();
        QCOMPARE(said.contains(u"« %1 »"_s.arg(post->title())), unconfirmed);
        QCOMPARE(post->lastError().has_value(), unconfirmed);
    }
}

VESKO_GUI_TEST_MAIN(tst_CloudSignOutWindow)
#include "tst_CloudSignOutWindow.moc"
