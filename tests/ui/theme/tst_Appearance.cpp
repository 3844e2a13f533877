// The appearance setting against the desktop's preference: the decision table, and a fake XDG portal on the
// session bus whose colour-scheme change switches the theme live.
#include "model/Settings.h"
#include "support/TemporarySettings.h"
#include "ui/theme/AppearanceController.h"
#include "ui/theme/DesktopColorScheme.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace vesko;

// Registers the optional type with the meta-type system so that QTest::addColumn and QFETCH can
// carry a desktop scheme that may be absent.
Q_DECLARE_METATYPE(std::optional<vesko::ColorScheme>)

namespace {

// Stands in for the desktop's settings portal: its public slots are exported on a private bus
// connection under the portal's interface name.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Raw number the fake reports for the colour scheme; in portalValues, 2 maps to light and 1 to
    // dark.
    uint value = 0;
public Q_SLOTS:
    // For the appearance namespace's color-scheme key, the reply is a variant that holds a second
    // QDBusVariant; any other key gets a plain 0 with no inner wrapper.
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        if (nameSpace == u"org.freedesktop.appearance" && key == u"color-scheme")
            return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
        return QDBusVariant(QVariant(0u));
    }
};

} // namespace

class tst_Appearance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Resets the shared Theme singleton after every test, so a switch to dark cannot leak into the
    // next test.
    void cleanup() { Theme::instance().setScheme(ColorScheme::light); }

    void resolve_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<std::optional<ColorScheme>>("desktop");
        QTest::addColumn<ColorScheme>("fallback");
        QTest::addColumn<ColorScheme>("expected");
        // An empty optional plays the desktop giving no answer, as when no portal runs.
        const std::optional<ColorScheme> none;
        QTest::newRow("dark forced") << u"dark"_s << std::optional(ColorScheme::light) << ColorScheme::light
                                     << ColorScheme::dark;
        QTest::newRow("light forced") << u"light"_s << std::optional(ColorScheme::dark) << ColorScheme::dark
                                      << ColorScheme::light;
        QTest::newRow("system follows the desktop")
            << u"system"_s << std::optional(ColorScheme::dark) << ColorScheme::light << ColorScheme::dark;
        // With no desktop value, "system" falls back to the given scheme: dark here.
        QTest::newRow("system without portal") << u"system"_s << none << ColorScheme::dark << ColorScheme::dark;
        // Matching is by exact text: this row expects the fallback (light), not dark.
        QTest::newRow("Dark is not dark") << u"Dark"_s << none << ColorScheme::light << ColorScheme::light;
        // An empty appearance acts like "system": the desktop's dark beats the light fallback.
        QTest::newRow("empty") << QString() << std::optional(ColorScheme::dark) << ColorScheme::light
                               << ColorScheme::dark;
        // An unknown value with no desktop answer gives the fallback.
        QTest::newRow("sepia") << u"sepia"_s << none << ColorScheme::light << ColorScheme::light;
    }
    void resolve()
    {
        QFETCH(QString, appearance);
        QFETCH(std::optional<ColorScheme>, desktop);
        QFETCH(ColorScheme, fallback);
        QFETCH(ColorScheme, expected);
        QCOMPARE(AppearanceController::resolve(appearance, desktop, fallback), expected);
    }

    void portalValues()
    {
        // Only 1 and 2 carry a scheme; both 0 and an out-of-range 7 give no scheme.
        QCOMPARE(DesktopColorScheme::fromPortalValue(1), std::optional(ColorScheme::dark));
        QCOMPARE(DesktopColorScheme::fromPortalValue(2), std::optional(ColorScheme::light));
        QCOMPARE(DesktopColorScheme::fromPortalValue(0), std::nullopt);
        QCOMPARE(DesktopColorScheme::fromPortalValue(7), std::nullopt);
    }

    void portalChangeSwitchesThePaletteLive()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus (run through ./dev test)");
        // Adding the process id keeps concurrent test runs from claiming the same bus name.
        const QString service = u"org.vesko.test.portal%1"_s.arg(QCoreApplication::applicationPid());
        // The portal lives in a thread and on a connection of its own, as another process would.
        QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-portal"_s);
        QThread portalThread;
        portalThread.start();
        FakePortal portal;
        // Set before the move, because after it the portal thread reads the field.
        portal.value = 2;
        portal.moveToThread(&portalThread);
        QVERIFY(portalBus.registerObject(DesktopColorScheme::portalPath, &portal, QDBusConnection::ExportAllSlots));
        QVERIFY(portalBus.registerService(service));

        TemporarySettings temp;
        Settings settings(temp.settings());
        DesktopColorScheme desktop(bus, service);
        // The fake's value 2 comes back through the bus as light.
        QCOMPARE(desktop.current(), std::optional(ColorScheme::light));
        AppearanceController controller(settings, &desktop, ColorScheme::light);
        QCOMPARE(Theme::instance().scheme(), ColorScheme::light);

        // The spy must exist before the signal is sent, or a fast delivery would be missed.
        QSignalSpy themeChanged(&Theme::instance(), &Theme::changed);
        QDBusMessage signal = QDBusMessage::createSignal(DesktopColorScheme::portalPath,
                                                         DesktopColorScheme::settingsInterface, u"SettingChanged"_s);
        // The arguments are namespace, key, and value 1 boxed in a QDBusVariant; 1 means dark.
        signal << u"org.freedesktop.appearance"_s << u"color-scheme"_s << QVariant::fromValue(QDBusVariant(1u));
        QVERIFY(portalBus.send(signal));
        // Lets the event loop run for up to 60 s until the bus delivers the change.
        QVERIFY(themeChanged.wait(60000));
        QCOMPARE(Theme::instance().scheme(), ColorScheme::dark);
        // Checks that the application palette was repainted for dark, not only that the scheme
        // flag changed.
        QCOMPARE(qApp->palette().color(QPalette::Window), Theme::colorIn(ColorToken::canvas, ColorScheme::dark));

        // A forced appearance wins over the desktop.
        settings.setValue(u"vesko.appearance"_s, u"light"_s);
        // Changing the setting alone does not re-resolve the theme; refresh re-reads it and the
        // forced light wins.
        controller.refresh();
        QCOMPARE(Theme::instance().scheme(), ColorScheme::light);

        portalBus.unregisterObject(DesktopColorScheme::portalPath);
        QDBusConnection::disconnectFromBus(u"fake-portal"_s);
        portalThread.quit();
        portalThread.wait();
        // The portal is a stack object destroyed on this thread, so it is moved back once its
        // thread has stopped.
        portal.moveToThread(thread());
    }

    void withoutPortalNothingIsKnown()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus (run through ./dev test)");
        DesktopColorScheme desktop(bus, u"org.vesko.test.nobody"_s);
        QCOMPARE(desktop.current(), std::nullopt);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Applies the theme before any test runs, so palette checks compare against a themed
    // application.
    Theme::instance().applyTo(app);
    tst_Appearance test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_Appearance.moc"
