// The settings sections' controls against a settings file that refuses writes: the control returns to the stored
// value, its section's red banner says the file's French reason, and the file on disk is as it was; once the file
// can be written again, the same move is kept.
#include "SettingsFixture.h"
#include "ai/AIService.h"
#include "assistant/AssistantStore.h"
#include "publishing/AutoVisualSetting.h"
#include "publishing/PublishScheduler.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "ui/common/SegmentedControl.h"
#include "ui/common/Stepper.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/settings/AIProviderCard.h"
#include "ui/settings/AISettingsSection.h"
#include "ui/settings/AppearanceSettingsSection.h"
#include "ui/settings/PublishingSettingsSection.h"
#include "ui/theme/StatusBanner.h"

#include "support/TestMain.h"
#include <QLineEdit>
#include <QTest>

#include <functional>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// One control of a section: how the section is made, what the user does to the control, what the control shows,
// and which banner speaks for it.
struct SettingsControl {
    std::function<QWidget *(const SettingsServices &)> make;
    std::function<void(QWidget *)> act;
    std::function<QString(QWidget *)> shown;
    std::function<StatusBanner *(QWidget *)> banner;
};

// Wraps three typed callbacks into a SettingsControl whose members take a plain QWidget. Each
// wrapper casts the widget back to Section with static_cast, so it may only be given a widget
// built by the same control's make. The callbacks are captured by value, so the control stays
// usable after the row's temporaries are gone.
template <typename Section>
SettingsControl control(std::function<void(Section &)> act, std::function<QString(Section &)> shown,
                        std::function<StatusBanner *(Section &)> banner)
{
    return {[](const SettingsServices &services) { return new Section(services); },
            [act](QWidget *w) { act(*static_cast<Section *>(w)); },
            [shown](QWidget *w) { return shown(*static_cast<Section *>(w)); },
            [banner](QWidget *w) { return banner(*static_cast<Section *>(w)); }};
}

// Reduces a switch to a word so that the before and after states can be compared as plain strings.
QString onOff(const ToggleSwitch *toggle)
{
    return toggle->isChecked() ? u"on"_s : u"off"_s;
}

// What every control says when a folder takes the place of the settings file at `path`.
QString folderInPlace(const QString &path)
{
    // Builds the exact banner text the test expects, with the settings file's path put in place of
    // %1.
    return u"Impossible d'enregistrer les réglages dans le fichier « %1 » : le chemin désigne un dossier, pas un "
           u"fichier. Les réglages déjà enregistrés sont intacts."_s.arg(path);
}

} // namespace

// Lets SettingsControl be stored in a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(SettingsControl)

class tst_SettingsFileRefusals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusedChoiceSpringsBackAndIsSaid_data();
    void refusedChoiceSpringsBackAndIsSaid();
};

// Each row pairs a control with the settings key that its move would write. The test checks that
// this key is absent while writes are refused and present once they are allowed again.
void tst_SettingsFileRefusals::refusedChoiceSpringsBackAndIsSaid_data()
{
    using Publishing = PublishingSettingsSection;
    QTest::addColumn<SettingsControl>("control");
    QTest::addColumn<QString>("key");

    // Shared by the first three publishing rows; the cloud row reports through the withdrawal
    // banner instead.
    const auto settingsBanner = [](Publishing &s) { return s.settingsErrorBanner(); };
    QTest::newRow("automatic publication")
        << control<Publishing>([](Publishing &s) { QTest::mouseClick(s.autoPublishSwitch(), Qt::LeftButton); },
                               [](Publishing &s) { return onOff(s.autoPublishSwitch()); }, settingsBanner)
        << PublishScheduler::autoPublishingKey;
    QTest::newRow("automatic visual") << control<Publishing>(
        [](Publishing &s) { QTest::mouseClick(s.autoVisualSwitch(), Qt::LeftButton); },
        [](Publishing &s) { return onOff(s.autoVisualSwitch()); }, settingsBanner)
                                      << autoVisualEnabledKey;
    // A single step up from the stored limit, shown as its number.
    QTest::newRow("assistant's limit") << control<Publishing>(
        [](Publishing &s) { s.maxPostsStepper()->stepBy(1); },
        [](Publishing &s) { return QString::number(s.maxPostsStepper()->value()); }, settingsBanner)
                                       << AssistantStore::maxPostsKey;
    // Without a cloud service nothing is withdrawn; the withdrawal's own order is tst_PublishingSettingsSection's.
    QTest::newRow("cloud switch") << control<Publishing>(
        [](Publishing &s) { QTest::mouseClick(s.cloudSwitch(), Qt::LeftButton); },
        [](Publishing &s) { return onOff(s.cloudSwitch()); }, [](Publishing &s) { return s.withdrawalBanner(); })
                                  << CloudPublishingService::enabledKey;

    QTest::newRow("news watch") << control<AISettingsSection>(
        [](AISettingsSection &s) { QTest::mouseClick(s.newsSwitch(), Qt::LeftButton); },
        [](AISettingsSection &s) { return onOff(s.newsSwitch()); },
        [](AISettingsSection &s) { return s.settingsErrorBanner(); })
                                << AssistantStore::newsEnabledKey;
    // Emits picked(2) directly rather than clicking the picker. The shown text joins the picker's
    // index with whether the Gemini card is marked default, so both must return to their stored
    // state.
    QTest::newRow("default provider") << control<AISettingsSection>(
        [](AISettingsSection &s) { Q_EMIT s.providerPicker()->picked(2); },
        [](AISettingsSection &s) {
            return QString::number(s.providerPicker()->currentIndex()) + u" "_s
                   + (s.card(AIProviderKind::gemini)->isDefault() ? u"gemini"_s : u"other"_s);
        },
        [](AISettingsSection &s) { return s.settingsErrorBanner(); })
                                      << AIService::defaultProviderKey;
    // Setting the text alone is not the move: emitting editingFinished is what stands for the user
    // leaving the field. The key differs per provider through textModelKey.
    QTest::newRow("provider's model") << control<AISettingsSection>(
        [](AISettingsSection &s) {
            QLineEdit *field = s.card(AIProviderKind::claude)->textModelField();
            field->setText(u"claude-opus-5"_s);
            Q_EMIT field->editingFinished();
        },
        [](AISettingsSection &s) { return s.card(AIProviderKind::claude)->textModelField()->text(); },
        [](AISettingsSection &s) { return s.card(AIProviderKind::claude)->resultBanner(); })
                                      << textModelKey(AIProviderKind::claude);

    // Joins the raw names of every checked tile. Springing back therefore means that exactly the
    // same tiles are checked as before the click.
    QTest::newRow("appearance") << control<AppearanceSettingsSection>(
        [](AppearanceSettingsSection &s) { QTest::mouseClick(s.tile(AppearanceMode::dark), Qt::LeftButton); },
        [](AppearanceSettingsSection &s) {
            QString checked;
            for (AppearanceMode mode : AppearanceModes::all())
                checked += s.tile(mode)->isChecked() ? AppearanceModes::raw(mode) : QString();
            return checked;
        },
        [](AppearanceSettingsSection &s) { return s.settingsErrorBanner(); })
                                << AppearanceModes::settingsKey;
}

// The order matters: the section and its first state are read with writes allowed, the refused
// move comes next, and the same move is then repeated with writes allowed to prove it can succeed.
void tst_SettingsFileRefusals::refusedChoiceSpringsBackAndIsSaid()
{
    QFETCH(SettingsControl, control);
    QFETCH(QString, key);
    SettingsFixture fixture;
    // The file exists, holding something else, before the writes are blocked.
    fixture.settings.setValueSynced(u"vesko.test.present"_s, true);
    // The section is owned here and destroyed before the fixture whose services it was given.
    std::unique_ptr<QWidget> section(control.make(fixture.services()));
    const QString before = control.shown(section.get());
    QVERIFY(control.banner(section.get())->isHidden());
    // A byte snapshot of the file as it stood before the refusal, compared again once writes are
    // allowed.
    const QByteArray onDisk = fixture.temporary.fileText();

    fixture.temporary.blockWrites();
    control.act(section.get());
    // The control must show the stored value again, not the value the user just picked.
    QCOMPARE(control.shown(section.get()), before);
    QVERIFY(!control.banner(section.get())->isHidden());
    // The reason names the file by its full path as the fixture reports it.
    QCOMPARE(control.banner(section.get())->text(), folderInPlace(fixture.temporary.fileName()));
    // Checks the in-memory settings object as well: the refused value must not be kept there
    // either.
    QVERIFY(!fixture.settings.contains(key));
    fixture.temporary.allowWrites();
    // The file is read only after writes are allowed again, and must match the earlier snapshot
    // byte for byte.
    QCOMPARE(fixture.temporary.fileText(), onDisk);
    // What a next start reads: a settings object of its own on the file.
    QVERIFY(!QSettings(fixture.temporary.fileName(), QSettings::IniFormat).contains(key));

    // The same move with writes allowed must now change what is shown and hide the banner again.
    // The key must then reach both the settings object and the file's text.
    control.act(section.get());
    QVERIFY(control.shown(section.get()) != before);
    QVERIFY(control.banner(section.get())->isHidden());
    QVERIFY(fixture.settings.contains(key));
    // On failure, the file's current text is printed as the message.
    QVERIFY2(fixture.temporary.fileText().contains(key.toUtf8()), fixture.temporary.fileText().constData());
}

VESKO_GUI_TEST_MAIN(tst_SettingsFileRefusals)
#include "tst_SettingsFileRefusals.moc"
