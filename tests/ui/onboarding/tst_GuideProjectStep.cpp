// The guide's project step: the name taken from a page title, the kit's colours for each mix of logo palette and
// website suggestion, an import that never replaces what was typed, going on with an existing project, the preview's
// placeholders, the logo picker refusing oversized files before reading them, the logo's motion, and the chosen
// colour's ring and preview moving with the spring.
#include "ai/BrandSuggestion.h"
#include "ai/WebsiteSnapshot.h"
#include "model/BrandKit.h"
#include "model/Color.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/ImageChecks.h"
#include "ui/designsystem/LogoPickerView.h"
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/onboarding/ProjectStepView.h"
#include "ui/projects/NewProjectSheet.h"
#include "ui/projects/ProjectProfileEditor.h"
#include "ui/theme/Spring.h"

#include "support/TemporarySettings.h"
#include "support/TestMain.h"
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace vesko;

namespace {

BrandSuggestion suggestion(const QString &name = {}, const QString &tagline = {})
{
    BrandSuggestion s;
    s.projectName = name;
    s.tagline = tagline;
    s.primaryColor = u"#0a7cff"_s;
    s.secondaryColor = u"112233"_s;
    s.accentColor = u"445566"_s;
    s.backgroundColor = u"778899"_s;
    return s;
}

const LogoPalette::BrandColors kPalette{u"AA1100"_s, u"BB2200"_s, u"CC3300"_s, u"DD4400"_s};

// The bytes of a PNG whose header claims `width` × `height` (with a valid header checksum).
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    // Signature (8), length (4), "IHDR" (4), then width and height; the checksum covers type and data (17 bytes).
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    quint32 crc = 0xFFFFFFFF;
    for (int i = 12; i < 12 + 17; ++i) {
        crc ^= quint8(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    qToBigEndian(crc ^ 0xFFFFFFFF, bytes.data() + 29);
    return bytes;
}

// A small red logo saved in `dir`; its path, or empty when it could not be written.
QString redLogo(const QTemporaryDir &dir)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(0xAA, 0x11, 0x00));
    const QString path = dir.filePath(u"logo.png"_s);
    return image.save(path) ? path : QString();
}

} // namespace

class tst_GuideProjectStep : public QObject {
    Q_OBJECT

    std::unique_ptr<ModelContext> m_store;
    std::unique_ptr<TemporarySettings> m_temp;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<OnboardingProgress> m_progress;
    std::optional<PersistentIdentifier> m_created;
    int m_continued = 0;

    std::unique_ptr<ProjectStepView> step(std::optional<PersistentIdentifier> current = {})
    {
        return std::make_unique<ProjectStepView>(
            OnboardingServices{*m_store, *m_progress}, current, [this](PersistentIdentifier id) { m_created = id; },
            [this] { ++m_continued; }, [] {});
    }

private Q_SLOTS:
    void init()
    {
        m_store = ModelContext::openInMemory(veskoSchema());
        m_temp = std::make_unique<TemporarySettings>();
        m_settings = std::make_unique<Settings>(m_temp->settings());
        m_progress = std::make_unique<OnboardingProgress>(*m_settings);
        m_created.reset();
        m_continued = 0;
    }
    void cleanup()
    {
        m_progress.reset();
        m_store.reset();
    }

    void nameFromTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("brand | page") << u"Lumen | Accueil"_s << u"Lumen"_s;
        QTest::newRow("page - brand") << u"Accueil - Lumen"_s << u"Accueil"_s;
        QTest::newRow("en dash") << u"Lumen – Pains"_s << u"Lumen"_s;
        QTest::newRow("em dash") << u"Lumen — Pains"_s << u"Lumen"_s;
        QTest::newRow("colon first wins") << u"  Lumen : pains | bio"_s << u"Lumen"_s;
        QTest::newRow("no separator, trimmed") << u"\tBoulangerie Lumen  "_s << u"Boulangerie Lumen"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void nameFromTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(ProjectStepView::nameFromTitle(title), name);
    }

    void kitColours_data()
    {
        QTest::addColumn<bool>("palette");
        QTest::addColumn<bool>("suggested");
        QTest::addColumn<QString>("tapped"); // a swatch tapped last, or empty
        QTest::addColumn<QString>("projectColour");
        QTest::addColumn<QStringList>("kit"); // primary, secondary, accent, background
        QTest::newRow("neither") << false << false << QString() << u"5B5CF6"_s
                                 << QStringList{u"5B5CF6"_s, u"FF7A59"_s, u"FFD166"_s, u"0F0F14"_s};
        QTest::newRow("palette") << true << false << QString() << u"AA1100"_s
                                 << QStringList{u"AA1100"_s, u"BB2200"_s, u"CC3300"_s, u"DD4400"_s};
        QTest::newRow("suggestion") << false << true << QString() << u"0A7CFF"_s
                                    << QStringList{u"0A7CFF"_s, u"112233"_s, u"445566"_s, u"778899"_s};
        QTest::newRow("suggestion, then a swatch") << false << true << u"C2417F"_s << u"C2417F"_s
                                                   << QStringList{u"C2417F"_s, u"112233"_s, u"445566"_s, u"778899"_s};
        // Both: the logo's primary stays the kit's, whichever came last.
        QTest::newRow("palette and suggestion") << true << true << QString() << u"0A7CFF"_s
                                                << QStringList{u"AA1100"_s, u"112233"_s, u"445566"_s, u"778899"_s};
        QTest::newRow("palette, then a swatch") << true << false << u"0EA5A4"_s << u"0EA5A4"_s
                                                << QStringList{u"AA1100"_s, u"BB2200"_s, u"CC3300"_s, u"DD4400"_s};
    }
    void kitColours()
    {
        QFETCH(bool, palette);
        QFETCH(bool, suggested);
        QFETCH(QString, tapped);
        QFETCH(QString, projectColour);
        QFETCH(QStringList, kit);
        auto view = step();
        view->nameField()->setText(u"Lumen"_s);
        if (palette)
            view->applyPalette(kPalette);
        if (suggested)
            view->applyImport(suggestion(), WebsiteSnapshot{});
        if (!tapped.isEmpty())
            view->setColorHex(tapped);
        view->createProject();
        QCOMPARE(m_store->fetchCount<Project>(), 1);
        const Project *project = m_store->fetch<Project>().first();
        QCOMPARE(project->colorHex(), projectColour);
        const BrandKit *made = project->brandKit();
        QCOMPARE((QStringList{made->primaryColorHex(), made->secondaryColorHex(), made->accentColorHex(),
                              made->backgroundColorHex()}),
                 kit);
        QCOMPARE(m_continued, 1);
    }

    void importKeepsWhatWasTyped()
    {
        auto view = step();
        WebsiteSnapshot snapshot;
        snapshot.title = u"Accueil - Lumen"_s;
        // Empty fields: the suggestion's tagline, the name from the page title when the suggestion has none.
        view->applyImport(suggestion(QString(), u"Du pain, vraiment."_s), snapshot);
        QCOMPARE(view->nameField()->text(), u"Accueil"_s);
        QCOMPARE(view->taglineField()->text(), u"Du pain, vraiment."_s);
        QVERIFY(!view->importedLabel()->isHidden());
        QCOMPARE(view->colorHex(), u"0A7CFF"_s);
        QVERIFY(view->colorDots()->shown().contains(u"0A7CFF"_s)); // a ninth, chosen swatch

        // Typed fields stay; the colour always follows the new suggestion.
        view->nameField()->setText(u"Mon nom"_s);
        view->taglineField()->setText(u"Mon accroche"_s);
        BrandSuggestion other = suggestion(u"Autre"_s, u"Autre accroche"_s);
        other.primaryColor = u"123456"_s;
        view->applyImport(other, snapshot);
        QCOMPARE(view->nameField()->text(), u"Mon nom"_s);
        QCOMPARE(view->taglineField()->text(), u"Mon accroche"_s);
        QCOMPARE(view->colorHex(), u"123456"_s);
        QVERIFY(!view->colorDots()->shown().contains(u"0A7CFF"_s));
    }

    void createsWhatWasTyped()
    {
        auto view = step();
        view->nameField()->setText(u"  Lumen\t"_s);
        view->emojiField()->setText(u"🥐🍞🥖"_s);
        view->profileEditor()->summaryField()->setPlainText(u"Boulangerie de quartier"_s);
        view->profileEditor()->audienceField()->setPlainText(u"Voisins pressés"_s);
        QCOMPARE(view->preview()->taglineText(), u"Ton accroche apparaîtra ici"_s);
        view->emojiField()->clear();
        QCOMPARE(view->preview()->emojiText(), u"✨"_s);
        view->emojiField()->setText(u"🥐🍞🥖"_s);
        view->createProject();
        const Project *project = m_store->fetch<Project>().first();
        QCOMPARE(project->name(), u"Lumen"_s);
        QCOMPARE(project->emoji(), u"🥐🍞"_s);
        QCOMPARE(project->tagline(), QString()); // never the placeholder
        QCOMPARE(project->summary(), u"Boulangerie de quartier"_s);
        QCOMPARE(project->brandKit()->audienceDescription(), u"Voisins pressés"_s);
        QVERIFY(!project->brandKit()->logoData());
        QCOMPARE(m_created, std::optional(project->persistentModelID()));
        QVERIFY(m_progress->completed().contains(OnboardingStep::project));
    }

    void continueKeepsTheGuidesProjectOrTakesTheOldest()
    {
        Project *oldest = m_store->insert(std::make_unique<Project>(u"Ancien"_s, u""_s, u""_s, u"5B5CF6"_s));
        while (QDateTime::currentDateTime() <= oldest->createdAt()) {
        }
        Project *newer = m_store->insert(std::make_unique<Project>(u"Récent"_s, u""_s, u""_s, u"5B5CF6"_s));
        m_store->save();

        auto fresh = step();
        QVERIFY(fresh->continueButton()->isVisibleTo(fresh.get()));
        fresh->continueButton()->click();
        QCOMPARE(m_created, std::optional(oldest->persistentModelID()));
        QCOMPARE(m_continued, 1);
        QVERIFY(m_progress->completed().contains(OnboardingStep::project));

        m_created.reset();
        auto kept = step(newer->persistentModelID());
        kept->continueButton()->click();
        QVERIFY(!m_created); // the guide's project stays as it is
        QCOMPARE(m_continued, 2);
    }

    void logoRefusedBeforeReading_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("above 25 MB") << u"heavy"_s << u"plus de 25 Mo"_s;
        QTest::newRow("above 32 megapixels") << u"huge"_s << u"plus de 32 mégapixels"_s;
    }
    void logoRefusedBeforeReading()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"logo.png"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == u"heavy"_s) {
            file.write(pngClaiming(4, 4));
            QVERIFY(file.resize(LogoPickerView::maxFileBytes + 1)); // sparse: nothing is really written
        } else {
            file.write(pngClaiming(8000, 4001));
        }
        file.close();

        auto view = step();
        view->applyPalette(kPalette);
        QVERIFY(!test::chooseLogo(*view->logoPicker(), path));
        QVERIFY(!view->logoPicker()->logo());
        QVERIFY(view->logoPicker()->refusal().contains(refusal));

        // A logo at the limits' edge is taken.
        QFile small(dir.filePath(u"small.png"_s));
        QVERIFY(small.open(QIODevice::WriteOnly));
        small.write(pngClaiming(4, 4));
        small.close();
        QVERIFY(test::chooseLogo(*view->logoPicker(), small.fileName()));
        QVERIFY(view->logoPicker()->refusal().isEmpty());
    }

    void removedLogoKeepsThePalette()
    {
        QTemporaryDir dir;
        const QString path = redLogo(dir);
        QVERIFY(!path.isEmpty());
        auto view = step();
        view->nameField()->setText(u"Lumen"_s);
        QVERIFY(test::chooseLogo(*view->logoPicker(), path));
        view->logoPicker()->removeLogo();
        view->createProject();
        const Project *project = m_store->fetch<Project>().first();
        QVERIFY(!project->brandKit()->logoData());
        QCOMPARE(project->colorHex(), view->colorHex());
        QVERIFY(project->colorHex() != u"5B5CF6"_s); // the logo's colour
    }

    // The logo grows in from 80 % and leaves the same way, only on screen; a change during the motion ends in the
    // last state asked, drawn plainly.
    void sheetKeepsItsOwnRule()
    {
        // The sidebar's sheet lets the suggestion's primary win when both are there.
        NewProjectSheet::Draft draft;
        draft.name = u"Lumen"_s;
        draft.palette = kPalette;
        draft.suggestion = suggestion();
        Project *project = NewProjectSheet::create(*m_store, draft);
        QCOMPARE(project->brandKit()->primaryColorHex(), u"0A7CFF"_s);
    }

    // A tapped swatch moves the ring and the preview's colour with the spring; a palette found mid-motion ends on
    // its colour alone; hidden, the step takes a colour at once and nothing keeps moving.
    void colourMovesToTheLastChoice()
    {
        auto view = step();
        view->resize(900, 1600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        ColorDots *dots = view->colorDots();
        ProjectPreviewCard *preview = view->preview();
        QCOMPARE(dots->selection(u"5B5CF6"_s), 1.0);

        view->setColorHex(u"D2461B"_s);
        QVERIFY(hasRunningSprings(view.get()));
        QVERIFY(dots->selection(u"D2461B"_s) < 1);
        QVERIFY(preview->shownColor() != Color::fromHex(u"D2461B"_s));
        QTest::qWait(40);
        view->applyPalette(kPalette); // not one of the eight: a ninth swatch
        QTRY_VERIFY(!hasRunningSprings(view.get()));
        QCOMPARE(dots->selection(u"AA1100"_s), 1.0);
        QCOMPARE(dots->selection(u"D2461B"_s), 0.0);
        QCOMPARE(dots->selection(u"5B5CF6"_s), 0.0);
        QCOMPARE(preview->shownColor(), Color::fromHex(u"AA1100"_s));

        view->setColorHex(u"0EA5A4"_s);
        view->hide();
        QVERIFY(!hasRunningSprings(view.get()));
        QCOMPARE(dots->selection(u"0EA5A4"_s), 1.0);
        QCOMPARE(preview->shownColor(), Color::fromHex(u"0EA5A4"_s));
        view->setColorHex(u"E0A21B"_s);
        QVERIFY(!hasRunningSprings(view.get()));
        QCOMPARE(preview->shownColor(), Color::fromHex(u"E0A21B"_s));
    }
};

VESKO_GUI_TEST_MAIN(tst_GuideProjectStep)
#include "tst_GuideProjectStep.moc"
