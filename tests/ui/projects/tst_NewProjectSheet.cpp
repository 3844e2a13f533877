// Creating a brand: the sheet writes nothing before "Créer", then the project and its kit with the sheet's values,
// the usage event and the new project's identifier; the profile form's completeness and import; applying a
// website suggestion to a kit, colours included.
#include "ai/BrandSuggestion.h"
#include "ai/WebsiteSnapshot.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/BrandKitImport.h"
#include "ui/designsystem/ImageChecks.h"
#include "ui/designsystem/LogoPickerView.h"
#include "ui/projects/NewProjectSheet.h"
#include "ui/projects/ProjectProfileCard.h"
#include "ui/projects/ProjectProfileEditor.h"
#include "ui/theme/Motion.h"
#include "ui/theme/ThemedButton.h"

#include "support/TestMain.h"
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace vesko;

// Checks the brand-creation flow with each case opening its own in-memory store from veskoSchema,
// so nothing carries over between tests. NewProjectSheet collects a name, tagline, emoji, colour,
// logo and profile, writes nothing until creation, then inserts a Project with its linked BrandKit
// and reports the new identifier through the callback given at construction. ProjectProfileEditor
// is shared by the sheet and by ProjectProfileCard; the card writes each edit straight to a stored
// project. Website suggestions reach the kit and project through applyImport or applySuggestion,
// which normalise colours and keep values already written. The metatype declaration lets
// completeness_data carry std::optional<QString> as a column type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Every field is filled, with colours and hashtags in mixed spellings (with and without '#', lower
// and upper case), so the tests can see them normalised: kitColours expects "C2417F" and hashtags
// stored as "beaute" and "salon".
BrandSuggestion fullSuggestion()
{
    BrandSuggestion s;
    s.projectName = u"Petal Court"_s;
    s.summary = u"Logiciel de réservation pour instituts de beauté."_s;
    s.offering = u"Réservation en ligne ; rappels SMS"_s;
    s.tagline = u"La gestion de salon, sans friction."_s;
    s.primaryColor = u"#c2417f"_s;
    s.secondaryColor = u"1f1b16"_s;
    s.accentColor = u"#E0A21B"_s;
    s.backgroundColor = u"FAF8F4"_s;
    s.headlineFont = u"Fraunces"_s;
    s.bodyFont = u"Inter"_s;
    s.toneOfVoice = u"Douce et précise."_s;
    s.audience = u"Gérantes d'instituts"_s;
    s.hashtags = {u"#beaute"_s, u"salon"_s};
    return s;
}

// One flat 64x64 colour saved as PNG, so any palette drawn from it is that single colour, as the
// "logo" row of kitColours_data expects. The file lives only as long as `dir`.
QString writeLogo(const QTemporaryDir &dir, QColor color)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(u"logo.png"_s);
    image.save(path);
    return path;
}

} // namespace

class tst_NewProjectSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The create button stays disabled for an empty or whitespace-only name. processPendingChanges
    // runs before counting so that any insert made while typing would show, and reject must
    // neither call the callback nor leave a project behind.
    void nothingBeforeCreate()
    {
        auto store = ModelContext::openInMemory(veskoSchema());
        bool called = false;
        NewProjectSheet sheet(*store, nullptr, [&](PersistentIdentifier) { called = true; });
        QVERIFY(!sheet.createButton()->isEnabled());
        sheet.nameField()->setText(u" \t "_s);
        QVERIFY(!sheet.createButton()->isEnabled());
        sheet.nameField()->setText(u"Atelier"_s);
        sheet.taglineField()->setText(u"Du pain"_s);
        sheet.profileEditor()->summaryField()->setPlainText(u"Une boulangerie de quartier"_s);
        QVERIFY(sheet.createButton()->isEnabled());
        store->processPendingChanges();
        QCOMPARE(store->fetchCount<Project>(), 0);
        QCOMPARE(store->fetchCount<BrandKit>(), 0);
        sheet.reject();
        QVERIFY(!called);
        QCOMPARE(store->fetchCount<Project>(), 0);
    }

    // The stored name is trimmed of spaces and tabs. Only the primary kit colour comes from the
    // sheet; the other three kit colours and the tone are the defaults. No logo was chosen, so
    // logoData stays empty.
    void createsProjectAndKitTogether()
    {
        auto store = ModelContext::openInMemory(veskoSchema());
        std::optional<PersistentIdentifier> created;
        NewProjectSheet sheet(*store, nullptr, [&](PersistentIdentifier id) { created = id; });
        QSignalSpy accepted(&sheet, &QDialog::accepted);
        sheet.nameField()->setText(u"  Boulangerie Lumen \t"_s);
        sheet.taglineField()->setText(u"Le pain du matin"_s);
        sheet.emojiField()->setText(u"🥐🇫🇷🍞"_s);
        sheet.setColor(u"D2461B"_s);
        ProjectProfileEditor *profile = sheet.profileEditor();
        profile->summaryField()->setPlainText(u"Boulangerie artisanale au levain"_s);
        profile->offeringField()->setPlainText(u"Pains, viennoiseries"_s);
        profile->audienceField()->setPlainText(u"Voisins du quartier"_s);
        profile->websiteField()->setText(u"lumen.fr"_s);
        // Index 1 of the market list gives the market "BE" checked below, so this test depends on
        // the list's order.
        profile->marketField()->setCurrentIndex(1);
        QTest::mouseClick(sheet.createButton(), Qt::LeftButton);

        QVERIFY(created);
        QCOMPARE(accepted.count(), 1);
        Project *project = store->model<Project>(*created);
        QVERIFY(project);
        QCOMPARE(project->name(), u"Boulangerie Lumen"_s);
        QCOMPARE(project->tagline(), u"Le pain du matin"_s);
        QCOMPARE(project->emoji(), u"🥐🇫🇷"_s); // two user-perceived characters; a flag is one
        QCOMPARE(project->colorHex(), u"D2461B"_s);
        QCOMPARE(project->summary(), u"Boulangerie artisanale au levain"_s);
        QCOMPARE(project->offering(), u"Pains, viennoiseries"_s);
        QCOMPARE(project->market(), u"BE"_s);
        QCOMPARE(project->websiteURL(), u"lumen.fr"_s);
        const BrandKit *kit = project->brandKit();
        QVERIFY(kit);
        QCOMPARE((QStringList{kit->primaryColorHex(), kit->secondaryColorHex(), kit->accentColorHex(),
                              kit->backgroundColorHex()}),
                 (QStringList{u"D2461B"_s, u"FF7A59"_s, u"FFD166"_s, u"0F0F14"_s}));
        QCOMPARE(kit->toneOfVoice(), u"Chaleureux, direct, sans jargon."_s);
        QCOMPARE(kit->audienceDescription(), u"Voisins du quartier"_s);
        QCOMPARE(kit->emojiStyle(), u"light"_s);
        QVERIFY(!kit->logoData());
    }

    // An empty field falls back to a default emoji, and longer input is cut to two user-perceived
    // characters. A joined family sequence counts as one, so "family, a, b" keeps the family and
    // "a".
    void emoji_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << QString() << u"✨"_s;
        QTest::newRow("one") << u"🌿"_s << u"🌿"_s;
        QTest::newRow("three") << u"🌿🌷🌻"_s << u"🌿🌷"_s;
        QTest::newRow("family and text") << u"👨‍👩‍👧ab"_s << u"👨‍👩‍👧a"_s;
    }
    void emoji()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(NewProjectSheet::projectEmoji(typed), stored);
    }

    // When both a logo and a website are given, the website's colours win: the "website" and
    // "both" rows expect the same kit. In every row the project colour equals the kit's primary
    // colour.
    void kitColours_data()
    {
        QTest::addColumn<bool>("logo");
        QTest::addColumn<bool>("website");
        QTest::addColumn<QStringList>("kit");
        QTest::addColumn<QString>("project");
        // The logo is a flat teal square: its palette is teal everywhere, on a light background.
        QTest::newRow("neither") << false << false << QStringList{u"5B5CF6"_s, u"FF7A59"_s, u"FFD166"_s, u"0F0F14"_s}
                                 << u"5B5CF6"_s;
        QTest::newRow("logo") << true << false << QStringList{u"0EA5A4"_s, u"0EA5A4"_s, u"0EA5A4"_s, u"FAF8F4"_s}
                              << u"0EA5A4"_s;
        QTest::newRow("website") << false << true << QStringList{u"C2417F"_s, u"1F1B16"_s, u"E0A21B"_s, u"FAF8F4"_s}
                                 << u"C2417F"_s;
        QTest::newRow("both") << true << true << QStringList{u"C2417F"_s, u"1F1B16"_s, u"E0A21B"_s, u"FAF8F4"_s}
                              << u"C2417F"_s;
    }
    void kitColours()
    {
        QFETCH(bool, logo);
        QFETCH(bool, website);
        QFETCH(QStringList, kit);
        QFETCH(QString, project);
        auto store = ModelContext::openInMemory(veskoSchema());
        QTemporaryDir dir;
        std::optional<PersistentIdentifier> created;
        NewProjectSheet sheet(*store, nullptr, [&](PersistentIdentifier id) { created = id; });
        sheet.nameField()->setText(u"Marque"_s);
        if (logo) {
            // Choosing a logo sets the draft colour at once, before anything is created.
            QVERIFY(test::chooseLogo(*sheet.logoPicker(), writeLogo(dir, QColor(0x0E, 0xA5, 0xA4))));
            QCOMPARE(sheet.draft().colorHex, u"0EA5A4"_s);
        }
        if (website) {
            WebsiteSnapshot snapshot;
            snapshot.url = QUrl(u"https://petalcourt.fr/"_s);
            sheet.profileEditor()->applyImport(fullSuggestion(), snapshot);
            QCOMPARE(sheet.nameField()->text(), u"Marque"_s); // typed before: kept
            QCOMPARE(sheet.taglineField()->text(), u"La gestion de salon, sans friction."_s);
            QCOMPARE(sheet.taglineField()->cursorPosition(), 0); // a long description shows its start
            QCOMPARE(sheet.profileEditor()->websiteField()->text(), u"https://petalcourt.fr/"_s);
        }
        // createProject is called directly, so this path runs without a button click or an
        // accepted signal.
        sheet.createProject();
        QVERIFY(created);
        const Project *made = store->model<Project>(*created);
        const BrandKit *k = made->brandKit();
        QCOMPARE(
            (QStringList{k->primaryColorHex(), k->secondaryColorHex(), k->accentColorHex(), k->backgroundColorHex()}),
            kit);
        QCOMPARE(made->colorHex(), project);
        QCOMPARE(k->logoData().has_value(), logo);
        if (website) {
            QCOMPARE(k->headlineFont(), u"Fraunces"_s);
            QCOMPARE(k->hashtags(), (QStringList{u"beaute"_s, u"salon"_s}));
            QCOMPARE(made->summary(), u"Logiciel de réservation pour instituts de beauté."_s);
        }
    }

    // While the current colour is one of the fixed swatches, the row shows exactly the swatches. A
    // colour outside them is added at the end, giving nine entries.
    void colourRowShowsAForeignColourLast()
    {
        ColorDots dots;
        dots.setCurrent(u"5B5CF6"_s);
        QCOMPARE(dots.shown(), NewProjectSheet::swatches());
        dots.setCurrent(u"123456"_s);
        QCOMPARE(dots.shown().size(), 9);
        QCOMPARE(dots.shown().last(), u"123456"_s);
    }

    // The '#' is dropped and letters are upper-cased. Too short or empty input keeps the kit's
    // colour. Longer text keeps its first six hex digits: in "rgb(255, 0, 0)" the 'r' and 'g' are
    // skipped, giving b,2,5,5,0,0, which is "B25500".
    void applySuggestion_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hash and lower case") << u"#c2417f"_s << u"C2417F"_s;
        QTest::newRow("short form keeps the colour") << u"#fff"_s << u"ABCDEF"_s;
        QTest::newRow("empty keeps the colour") << QString() << u"ABCDEF"_s;
        QTest::newRow("longer text, first six digits") << u"rgb(255, 0, 0)"_s << u"B25500"_s;
    }
    // Only suggested values change the kit, and a project field is filled only when it was empty:
    // the summary is written, while "Déjà écrit" survives. Applying the suggestion must also leave
    // the kit's updatedAt untouched.
    void applySuggestion()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, expected);
        auto store = ModelContext::openInMemory(veskoSchema());
        auto *project = store->insert(std::make_unique<Project>(u"P"_s, QString(), u"⭐"_s, u"ABCDEF"_s));
        auto *kit = store->insert(BrandKit::makeDefault(u"ABCDEF"_s));
        project->setBrandKit(kit);
        project->setOffering(u"Déjà écrit"_s);
        const QDateTime updated = kit->updatedAt();
        BrandSuggestion s;
        s.primaryColor = suggested;
        s.summary = u"Résumé proposé"_s;
        s.offering = u"Offre proposée"_s;
        vesko::applySuggestion(*kit, s);
        QCOMPARE(kit->primaryColorHex(), expected);
        QCOMPARE(kit->secondaryColorHex(), u"FF7A59"_s); // none suggested: unchanged
        QCOMPARE(kit->headlineFont(), u"SF Pro Display"_s);
        QCOMPARE(kit->toneOfVoice(), u"Chaleureux, direct, sans jargon."_s);
        QCOMPARE(project->summary(), u"Résumé proposé"_s); // was empty
        QCOMPARE(project->offering(), u"Déjà écrit"_s);    // kept
        QCOMPARE(kit->updatedAt(), updated);
    }

    // Up to four parts count: the summary once it reaches 20 characters (spaces included), the
    // offering, the market and the audience. A nullopt audience removes that part. The first row
    // scores 2 of 4 (the 19-character summary and the empty audience fail), giving 0.5; the last
    // scores only the spaced summary, giving 1 of 3.
    void completeness_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("offering");
        QTest::addColumn<QString>("market");
        QTest::addColumn<std::optional<QString>>("audience");
        QTest::addColumn<double>("expected");
        const QString twenty = u"Vingt caractères pil"_s;
        QTest::newRow("19 characters, audience empty")
            << twenty.left(19) << u"x"_s << u"FR"_s << std::optional<QString>(QString()) << 0.5;
        QTest::newRow("all four") << twenty << u"x"_s << u"FR"_s << std::optional<QString>(u"y"_s) << 1.0;
        QTest::newRow("no audience row") << twenty << u"x"_s << u"FR"_s << std::optional<QString>() << 1.0;
        QTest::newRow("twenty spaces count")
            << QString(20, u' ') << QString() << QString() << std::optional<QString>() << 1.0 / 3;
    }
    void completeness()
    {
        QFETCH(QString, summary);
        QFETCH(QString, offering);
        QFETCH(QString, market);
        QFETCH(std::optional<QString>, audience);
        QFETCH(double, expected);
        QCOMPARE(ProjectProfileEditor::completeness({summary, offering, market, QString(), audience}), expected);
    }

    // The card writes each edit straight into the project or its kit, with no save step, and
    // stores a default market just by being shown.
    void cardWritesThroughAndFillsTheMarket()
    {
        auto store = ModelContext::openInMemory(veskoSchema());
        auto *project = store->insert(std::make_unique<Project>(u"P"_s, QString(), u"⭐"_s, u"ABCDEF"_s));
        project->setBrandKit(store->insert(BrandKit::makeDefault(u"ABCDEF"_s)));
        ProjectProfileCard card(*store, *project);
        QTRY_VERIFY(!project->market().isEmpty()); // the default market is stored by showing the card
        card.editor()->summaryField()->setPlainText(u"Ce que fait le projet, en détail"_s);
        card.editor()->audienceField()->setPlainText(u"Des gens"_s);
        QCOMPARE(project->summary(), u"Ce que fait le projet, en détail"_s);
        QCOMPARE(project->brandKit()->audienceDescription(), u"Des gens"_s);

        WebsiteSnapshot snapshot;
        snapshot.url = QUrl(u"https://petalcourt.fr/accueil"_s);
        BrandSuggestion s = fullSuggestion();
        s.summary.clear();
        // From an import, the summary is kept because the suggested one is empty. The website, the
        // project colour (the suggestion's primary colour, normalised) and the tagline are taken,
        // while the name already set is kept.
        card.editor()->applyImport(s, snapshot);
        QCOMPARE(project->summary(), u"Ce que fait le projet, en détail"_s); // an empty suggestion keeps it
        QCOMPARE(project->websiteURL(), u"https://petalcourt.fr/accueil"_s);
        QCOMPARE(project->colorHex(), u"C2417F"_s);
        QCOMPARE(project->tagline(), u"La gestion de salon, sans friction."_s);
        QCOMPARE(project->name(), u"P"_s);

        // Deleted meanwhile: the card writes nothing.
        store->deleteObject(project);
        card.editor()->offeringField()->setPlainText(u"trop tard"_s);
        QVERIFY(project->offering() != u"trop tard"_s);
    }

    // Country labels follow the default locale: a flag, then the localised name. The scope guard
    // restores the previous locale even when a failing QCOMPARE returns early.
    void countriesAreNamedInTheUsersLanguage()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
        QCOMPARE(ProjectProfileEditor::countryLabel(u"US"_s), u"🇺🇸 États-Unis"_s);
        QCOMPARE(ProjectProfileEditor::countryLabel(u"GB"_s), u"🇬🇧 Royaume-Uni"_s);
        QCOMPARE(ProjectProfileEditor::countryLabel(u"CH"_s), u"🇨🇭 Suisse"_s);
        ProjectProfileEditor editor({QString(), QString(), u"BE"_s, QString(), std::nullopt});
        QCOMPARE(editor.marketField()->currentText(), u"🇧🇪 Belgique"_s);
    }

    // On screen, the website import panel slides in from above with a fade and leaves the same way, and a new
    // status line cross-fades over the old one; each ends at rest, drawn as it is laid out.
    void importPanelAndStatusMoveThenRest()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *editor = new ProjectProfileEditor({u""_s, u""_s, u"FR"_s, u""_s, std::nullopt});
        layout->addWidget(editor);
        QPointer<QWidget> panel;
        editor->setImportPanelFactory([&panel](QString, ProjectProfileEditor::ApplyImport) -> QWidget * {
            panel = new QLabel(u"Analyse du site"_s);
            panel->setMinimumHeight(60);
            return panel;
        });
        window.resize(560, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The first click opens the panel through the factory. The panel must be animating at once
        // and, at rest, carry no graphics effect. The long timeouts leave room for slow animation
        // on loaded machines.
        editor->importButton()->click();
        QVERIFY(panel && panel->isVisible());
        QVERIFY(isInMotion(panel));
        QTRY_VERIFY_WITH_TIMEOUT(!isInMotion(panel), 60000);
        QVERIFY(!panel->graphicsEffect());

        // A second click closes the panel, and for a while one leaving picture stands in for it
        // until the animation ends.
        editor->importButton()->click();
        QVERIFY(!editor->isImportOpen());
        QCOMPARE(leavingPictures(editor).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(leavingPictures(editor).isEmpty(), 60000);

        // The status label is found by its current text before the fields change, so the same
        // label is followed through the cross-fade.
        QLabel *status = nullptr;
        for (QLabel *label : editor->findChildren<QLabel *>())
            if (label->text() == editor->statusText())
                status = label;
        QVERIFY(status);
        editor->summaryField()->setPlainText(u"Boulangerie artisanale au levain, cuite sur place."_s);
        editor->offeringField()->setPlainText(u"Pains"_s);
        // A summary this long plus an offering and a market, with no audience part, makes the
        // profile complete, which changes the status line.
        QCOMPARE(editor->statusText(), u"Complète : l'IA connaît ton projet."_s);
        QVERIFY(isInMotion(status));
        QCOMPARE(leavingPictures(editor).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!isInMotion(status) && leavingPictures(editor).isEmpty(), 60000);
        QVERIFY(!status->graphicsEffect());
    }

    // A market missing from the list is still kept in values(), while the combo box shows no
    // selection (index -1).
    void foreignMarketStaysStored()
    {
        ProjectProfileEditor editor({QString(), QString(), u"DE"_s, QString(), std::nullopt});
        QCOMPARE(editor.values().market, u"DE"_s);
        QCOMPARE(editor.marketField()->currentIndex(), -1);
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so its moc output is included right
// after.
VESKO_GUI_TEST_MAIN(tst_NewProjectSheet)
#include "tst_NewProjectSheet.moc"
