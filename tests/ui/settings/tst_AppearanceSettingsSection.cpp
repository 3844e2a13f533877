#include "SettingsFixture.h"
#include "backend/BuildVersion.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/settings/AppearanceSettingsSection.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include "support/TestMain.h"
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_AppearanceSettingsSection : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;

    static QImage preview(AppearanceMode mode)
    {
        QImage image(200, 96, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ThemePreview::paint(painter, QRectF(0, 0, 200, 96), mode);
        return image;
    }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<SettingsFixture>(); }
    void cleanup()
    {
        Theme::instance().setScheme(ColorScheme::light);
        m_fixture.reset();
    }

    void tilesFollowTheStoredSetting()
    {
        AppearanceSettingsSection section(m_fixture->services());
        QVERIFY(section.tile(AppearanceMode::system)->isChecked()); // missing: system
        QTest::mouseClick(section.tile(AppearanceMode::dark), Qt::LeftButton);
        QCOMPARE(m_fixture->settings.text(u"vesko.appearance"_s), u"dark"_s);
        QVERIFY(section.tile(AppearanceMode::dark)->isChecked());
        QVERIFY(!section.tile(AppearanceMode::system)->isChecked());
        QTest::mouseClick(section.tile(AppearanceMode::dark), Qt::LeftButton); // again: still chosen
        QVERIFY(section.tile(AppearanceMode::dark)->isChecked());

        m_fixture->settings.setValue(u"vesko.appearance"_s, u"bleu"_s);
        AppearanceSettingsSection unknown(m_fixture->services());
        for (AppearanceMode mode : AppearanceModes::all())
            QVERIFY(!unknown.tile(mode)->isChecked());
        QTest::mouseClick(unknown.tile(AppearanceMode::light), Qt::LeftButton);
        QCOMPARE(m_fixture->settings.text(u"vesko.appearance"_s), u"light"_s);
    }

    void previewsIgnoreTheSchemeInForce()
    {
        Theme::instance().setScheme(ColorScheme::light);
        const QImage systemLight = preview(AppearanceMode::system);
        const QImage darkLight = preview(AppearanceMode::dark);
        Theme::instance().setScheme(ColorScheme::dark);
        QCOMPARE(preview(AppearanceMode::system), systemLight);
        QCOMPARE(preview(AppearanceMode::dark), darkLight);
        // "Système": a light pane on the left, a dark one on the right.
        QCOMPARE(systemLight.pixelColor(5, 90), QColor(0xF6, 0xF2, 0xEB));
        QCOMPARE(systemLight.pixelColor(195, 90), QColor(0x14, 0x12, 0x10));
        QCOMPARE(preview(AppearanceMode::light).pixelColor(195, 90), QColor(0xF6, 0xF2, 0xEB));
    }

    void openStartsTheDesktopsRegionSettings_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("started");
        QTest::newRow("none") << QStringList() << QStringList();
        QTest::newRow("GNOME") << QStringList{u"gnome-control-center"_s}
                               << QStringList{u"/usr/bin/gnome-control-center"_s, u"region"_s};
        QTest::newRow("Plasma") << QStringList{u"systemsettings"_s}
                                << QStringList{u"/usr/bin/systemsettings"_s, u"kcm_regionandlang"_s};
        QTest::newRow("both") << QStringList{u"systemsettings"_s, u"gnome-control-center"_s}
                              << QStringList{u"/usr/bin/gnome-control-center"_s, u"region"_s};
    }
    void openStartsTheDesktopsRegionSettings()
    {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, started);
        m_fixture->programs = installed;
        AppearanceSettingsSection section(m_fixture->services());
        QCOMPARE(section.openButton()->isHidden(), started.isEmpty());
        if (started.isEmpty())
            return;
        QTest::mouseClick(section.openButton(), Qt::LeftButton);
        QCOMPARE(m_fixture->started, QList<QStringList>{started});
    }

    void versionText_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << u"1.4"_s << u"27"_s << u"1.4 (27)"_s;
        QTest::newRow("no build") << u"2.0"_s << QString() << u"2.0"_s;
        QTest::newRow("blank build") << u"2.0"_s << u" "_s << u"2.0"_s;
    }
    void versionText()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, expected);
        QCOMPARE(AdvancedSettingsSection::versionText(version, build), expected);
    }

    void replayResetsTheGuide()
    {
        OnboardingProgress progress(m_fixture->settings);
        progress.markCompleted(OnboardingStep::account);
        progress.setFlowFinished(true);
        SettingsServices services = m_fixture->services();
        services.onboarding = &progress;
        AdvancedSettingsSection section(services);
        QVERIFY(section.shownVersion().startsWith(QString::fromUtf8(buildVersion)));
        QVERIFY(!section.shownVersion().contains(u"()"_s));
        QTest::mouseClick(section.replayButton(), Qt::LeftButton);
        QVERIFY(!progress.flowFinished());
        QCOMPARE(progress.completedCount(), 0);
        QCOMPARE(m_fixture->settings.value(OnboardingProgress::finishedKey).toBool(), false);
    }
};

VESKO_GUI_TEST_MAIN(tst_AppearanceSettingsSection)
#include "tst_AppearanceSettingsSection.moc"
