/*
 * Exercises the design-system hub, page and logo slot against an in-memory store with autosave
 * off, so each test decides when pending changes are processed. Generation goes through
 * DesignSystemGenerations, whose model call is PageGate: each request is counted and suspends
 * until the test emits opened, then throws or returns the prepared draft, which lets a test hold a
 * generation open across page rebuilds or a project deletion. services() bundles the store, the
 * generations and a lambda reading configured, so flipping that flag changes whether the page sees
 * an AI set up. init builds fresh fixtures for each test and cleanup tears them down in reverse,
 * generations first since it refers to both the gate and the store.
 */
#include "ai/BrandSuggestion.h"
#include "ai/WebsiteSnapshot.h"
#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/DesignSystemDraft.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/designsystem/ColorSwatch.h"
#include "ui/designsystem/DSCard.h"
#include "ui/designsystem/DesignSystemGenerations.h"
#include "ui/designsystem/DesignSystemHub.h"
#include "ui/designsystem/DesignSystemPage.h"
#include "ui/designsystem/ImageChecks.h"
#include "ui/designsystem/LabeledEditor.h"
#include "ui/designsystem/ListEditors.h"
#include "ui/designsystem/LogoSlot.h"
#include "ui/designsystem/ProjectMenuPicker.h"
#include "ui/theme/EmptyStateView.h"
#include "ui/theme/Motion.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVariantAnimation>

#include <sys/stat.h>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// Encodes a PNG of the given colour with its top-left quarter darkened, so the image holds two
// colours rather than one.
QByteArray pagePng(QColor colour, QSize size = {64, 64})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height() / 2), colour.darker(180));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A model reply the test releases by hand, counting the requests.
class PageGate : public QObject {
    Q_OBJECT
public:
    // Counted on entry, so a request still waiting on opened already counts.
    int requests = 0;
    bool fail = false;
    DesignSystemDraft draft;
    QCoro::Task<DesignSystemDraft> generate(const Project &, QString)
    {
        ++requests;
        co_await qCoro(this, &PageGate::opened);
        // fail is read only after resuming, so a test can set it any time before emitting opened.
        if (fail)
            throw std::runtime_error("refused");
        co_return draft;
    }
Q_SIGNALS:
    void opened();
};

} // namespace

class tst_DesignSystemPage : public QObject {
    Q_OBJECT

    std::unique_ptr<ModelContext> store;
    std::unique_ptr<PageGate> gate;
    std::unique_ptr<DesignSystemGenerations> generations;
    // Read each time the services lambda is called, so changing it mid-test changes what the page
    // sees.
    bool configured = true;

    // With withKit false the project has no brand kit, for the tests of kit creation.
    Project *addProject(const QString &name, const QString &colour = u"2B59FF"_s, bool withKit = true)
    {
        auto *project = store->insert(std::make_unique<Project>(name, QString(), u"🚲"_s, colour));
        if (withKit)
            project->setBrandKit(store->insert(BrandKit::makeDefault(colour)));
        return project;
    }

    DesignSystemServices services()
    {
        return DesignSystemServices{store.get(), nullptr, generations.get(), [this] { return configured; }};
    }

private Q_SLOTS:
    void init()
    {
        store = ModelContext::openInMemory(veskoSchema());
        // With autosave off, changes stay pending until processPendingChanges or save is called.
        store->setAutosaveEnabled(false);
        gate = std::make_unique<PageGate>();
        generations = std::make_unique<DesignSystemGenerations>(
            *store, [this](const Project &p, QString i) { return gate->generate(p, std::move(i)); });
        configured = true;
    }
    void cleanup()
    {
        generations.reset();
        gate.reset();
        store.reset();
    }

    void hubChoice_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("chosen");
        // With no project there is no choice, whatever is stored.
        QTest::newRow("no project") << QStringList() << u"a"_s << -1;
        QTest::newRow("stored matches") << QStringList{u"a"_s, u"b"_s} << u"b"_s << 1;
        // A stored value matching no id, or an empty one, falls back to the first id, the oldest.
        QTest::newRow("stale value: the oldest") << QStringList{u"a"_s, u"b"_s} << u"gone"_s << 0;
        QTest::newRow("empty value: the oldest") << QStringList{u"a"_s, u"b"_s} << QString() << 0;
        // Matching is exact, so a different case counts as stale.
        QTest::newRow("exact comparison") << QStringList{u"a"_s, u"b"_s} << u"B"_s << 0;
    }
    void hubChoice()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, stored);
        QFETCH(int, chosen);
        const std::optional<qsizetype> index = DesignSystemHubRules::choose(ids, stored);
        // -1 encodes no choice in the expected column.
        QCOMPARE(index ? int(*index) : -1, chosen);
    }

    void missingKitIsCreatedOnceWithTheDefaults()
    {
        Project *project = addProject(u"Nova"_s, u"E0872B"_s, false);
        // The kit takes the project's colour as primary and the defaults for the rest.
        BrandKit *kit = DesignSystemHubRules::ensureBrandKit(*store, *project);
        QCOMPARE(project->brandKit(), kit);
        // A second call returns the same kit, and the count of one shows no second kit was
        // inserted.
        QCOMPARE(DesignSystemHubRules::ensureBrandKit(*store, *project), kit);
        QCOMPARE(store->fetchCount<BrandKit>(), 1);
        QCOMPARE(kit->primaryColorHex(), u"E0872B"_s);
        QCOMPARE(kit->secondaryColorHex(), u"FF7A59"_s);
        QCOMPARE(kit->backgroundColorHex(), u"0F0F14"_s);
        QCOMPARE(kit->emojiStyle(), u"light"_s);

        // The editor view of a project without kit makes it on the next turn, then shows the page at "16%".
        Project *other = addProject(u"Lumen"_s, u"112233"_s, false);
        BrandKitEditorView editor(services(), other->persistentModelID());
        // Right after construction there is no page yet, since the kit is made on a later
        // event-loop turn; QTRY_VERIFY runs the loop until it appears.
        QVERIFY(!editor.page());
        QTRY_VERIFY(editor.page());
        QCOMPARE(store->fetchCount<BrandKit>(), 2);
        QCOMPARE(editor.page()->completenessText(), u"16%"_s);
    }

    void hubRemembersAndChoosesAgain()
    {
        TemporarySettings file;
        Settings settings(file.settings());
        {
            // With an empty store there is no picker and no chosen project, only the empty state.
            DesignSystemHubView empty(services(), settings);
            QVERIFY(!empty.picker());
            QVERIFY(!empty.chosenProject());
            QCOMPARE(empty.emptyState()->title(), u"Crée un projet pour définir son design system"_s);
        }
        Project *oldest = addProject(u"Facturo"_s);
        Project *second = addProject(u"Lumen"_s);
        // A stored value matching no project.
        settings.setValue(DesignSystemHubView::projectKey, u"stale"_s);
        DesignSystemHubView hub(services(), settings);
        QVERIFY(hub.picker());
        // The choice is made on persistent ids while the stored value is the cloud id, as the next
        // check shows.
        QCOMPARE(hub.chosenProject(), oldest->persistentModelID());
        // The stale value is replaced at once.
        QCOMPARE(settings.value(DesignSystemHubView::projectKey).toString(), oldest->cloudID());

        hub.picker()->setSelection(second->persistentModelID());
        // The selection is set and the signal emitted by hand, as a change from the picker would.
        Q_EMIT hub.picker()->selectionChanged();
        QCOMPARE(hub.chosenProject(), second->persistentModelID());
        QCOMPARE(settings.value(DesignSystemHubView::projectKey).toString(), second->cloudID());
        // A new hub reads the stored cloud id back and chooses the same project.
        DesignSystemHubView again(services(), settings);
        QCOMPARE(again.chosenProject(), second->persistentModelID());

        // The shown project deleted while on screen: the hub chooses again instead of editing it.
        store->deleteObject(second);
        // The hub notices the deletion only once pending changes are processed.
        store->processPendingChanges();
        QCOMPARE(hub.chosenProject(), oldest->persistentModelID());
        store->deleteObject(oldest);
        store->processPendingChanges();
        // With the last project gone there is no choice and the picker is removed.
        QVERIFY(!hub.chosenProject());
        QVERIFY(!hub.picker());
    }

    void bannerFallbacks()
    {
        Project *project = addProject(u"Nova"_s);
        BrandKit *kit = project->brandKit();
        DesignSystemPage page(services(), project->persistentModelID());
        // A fresh kit scores 16%.
        QCOMPARE(page.completenessText(), u"16%"_s);
        // With neither slogan nor tagline the banner shows a placeholder.
        QCOMPARE(page.bannerSlogan(), u"Ajoute un slogan ou génère-le avec l'IA"_s);
        QCOMPARE(page.bannerTextColor(), QColor(Qt::white)); // on 0F0F14
        project->setTagline(u"Le vélo plié"_s);
        QCOMPARE(page.bannerSlogan(), u"Le vélo plié"_s);
        kit->setSlogans({u"Roule plus loin"_s});
        // A slogan takes precedence over the tagline.
        QCOMPARE(page.bannerSlogan(), u"Roule plus loin"_s);
        kit->setBackgroundColorHex(u"FFFFFF"_s);
        // On a white background the derived text colour is the dark ink.
        QCOMPARE(page.bannerTextColor(), QColor(0x1F, 0x1B, 0x16));
        kit->setTextColorHex(u"FFFFFF"_s);
        // A stored text colour overrides the derived one.
        QCOMPARE(page.bannerTextColor(), QColor(Qt::white));
    }

    void primaryColourAndLogoPalette()
    {
        Project *project = addProject(u"Nova"_s);
        BrandKit *kit = project->brandKit();
        DesignSystemPage page(services(), project->persistentModelID());
        // The first swatch edits the primary colour.
        Q_EMIT page.swatch(0)->colorEdited(u"AA3311"_s);
        QCOMPARE(kit->primaryColorHex(), u"AA3311"_s);
        // The project's own colour follows the kit only once pending changes are processed.
        store->processPendingChanges();
        QCOMPARE(project->colorHex(), u"AA3311"_s);

        // Only the main logo brings its palette; the bytes are kept as they came.
        const QByteArray logo = pagePng(QColor(0x20, 0x80, 0x40));
        const QStringList before{kit->primaryColorHex(), kit->secondaryColorHex()};
        Q_EMIT page.logoSlot(1)->taken(logo);
        // The second and third slots store their logos without touching the palette.
        Q_EMIT page.logoSlot(2)->taken(logo);
        QCOMPARE(kit->logoDarkData(), std::optional<QByteArray>(logo));
        // The short wait leaves room for any asynchronous palette step, to show none came from
        // those slots.
        QTest::qWait(50);
        QCOMPARE((QStringList{kit->primaryColorHex(), kit->secondaryColorHex()}), before);
        Q_EMIT page.logoSlot(0)->taken(logo);
        QCOMPARE(kit->logoData(), std::optional<QByteArray>(logo));
        // The palette from the main logo is applied asynchronously, so the check polls.
        QTRY_VERIFY(kit->primaryColorHex() != u"AA3311"_s);
        store->processPendingChanges();
        QCOMPARE(project->colorHex(), kit->primaryColorHex());
        // Removing it changes no colour.
        const QString primary = kit->primaryColorHex();
        Q_EMIT page.logoSlot(0)->removeRequested();
        QVERIFY(!kit->logoData());
        QCOMPARE(kit->primaryColorHex(), primary);
    }

    void logoSlotTakesTheFirstImageAndRefusesTheRest()
    {
        QTemporaryDir dir;
        QFile text(dir.filePath(u"notes.txt"_s));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("pas une image");
        text.close();
        LogoSlot slot(u"Principal"_s);
        QList<QByteArray> taken;
        QStringList refused;
        connect(&slot, &LogoSlot::taken, this, [&taken](const QByteArray &b) { taken.append(b); });
        connect(&slot, &LogoSlot::refused, this, [&refused](const QString &m) { refused.append(m); });
        const QByteArray first = pagePng(Qt::red);
        // A text file path, then in-memory PNG bytes, then more PNG bytes: only the first image is
        // taken, and the text file earlier in the batch raises no refusal, as the later count of
        // one shows.
        slot.takeSources({ImageIntake::Source{text.fileName(), {}}, ImageIntake::Source{{}, first},
                          ImageIntake::Source{{}, pagePng(Qt::blue)}});
        QTRY_COMPARE(taken.size(), 1);
        QCOMPARE(taken.first(), first);
        slot.takeSources({ImageIntake::Source{text.fileName(), {}}});
        QTRY_COMPARE(refused.size(), 1);
        // The refusal names the file between French guillemets.
        QVERIFY(refused.first().contains(u"« notes.txt »"_s));
        QCOMPARE(taken.size(), 1);
    }

    // A file still being checked when another image is chosen, or when the logo is removed, never comes in after.
    void logoSlotTakesOnlyTheLatestChoice_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("another image chosen") << false;
        QTest::newRow("logo removed") << true;
    }
    void logoSlotTakesOnlyTheLatestChoice()
    {
        QFETCH(bool, removed);
        QTemporaryDir dir;
        // A pipe: its check waits, off the main thread, until the test writes an image into it.
        const QString slow = dir.filePath(u"lent.png"_s);
        // A named pipe: reading it blocks until a writer opens it, which holds the file's check
        // open.
        QCOMPARE(::mkfifo(QFile::encodeName(slow).constData(), 0600), 0);
        LogoSlot slot(u"Principal"_s);
        QList<QByteArray> taken;
        connect(&slot, &LogoSlot::taken, this, [&taken](const QByteArray &b) { taken.append(b); });
        // The check of the pipe starts and stalls.
        slot.takeSources({ImageIntake::Source{slow, {}}});
        const QByteArray chosen = pagePng(Qt::blue);
        if (removed) {
            // Removing the logo while the pipe's check is pending.
            slot.removeButton()->click();
        } else {
            // Choosing other bytes while it is pending; these arrive first.
            slot.takeSources({ImageIntake::Source{{}, chosen}});
            QTRY_COMPARE(taken.size(), 1);
        }
        // Writing a valid red image unblocks the stalled check.
        QFile pipe(slow);
        QVERIFY(pipe.open(QIODevice::WriteOnly));
        pipe.write(pagePng(Qt::red));
        pipe.close();
        // Waits for outstanding image checks, so a late result from the pipe would have arrived by
        // now.
        test::settleImageChecks();
        // The pipe's red image never comes in: the list holds only the later choice, or nothing
        // after removal.
        QCOMPARE(taken, removed ? QList<QByteArray>() : QList<QByteArray>{chosen});
    }

    // A new picture comes in on a spring, the same one does not come in again, and a hidden slot is at rest.
    void logoSlotSprings()
    {
        LogoSlot slot(u"Principal"_s);
        slot.setData(pagePng(Qt::red)); // not on screen: shown at once
        QCOMPARE(slot.imageAmount(), 1.0);
        slot.show();
        // The same bytes again start no animation, so the amount stays 1.
        slot.setData(pagePng(Qt::red));
        QCOMPARE(slot.imageAmount(), 1.0);
        slot.setData(pagePng(Qt::blue));
        QVERIFY(slot.showsImage());
        // New bytes restart the spring from 0.
        QCOMPARE(slot.imageAmount(), 0.0);
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        // An enter event starts the hover animation.
        QCoreApplication::sendEvent(&slot, &enter);
        slot.hide();
        // Hiding snaps the image to full and the hover to rest.
        QCOMPARE(slot.imageAmount(), 1.0);
        QCOMPARE(slot.hoverAmount(), 0.0);
        // Delivering deferred deletes lets animations deleted with deleteLater go, so none remain
        // as children.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(slot.findChildren<QPropertyAnimation *>().isEmpty());
        // Clearing the data leaves no image.
        slot.setData(std::nullopt);
        QVERIFY(!slot.showsImage());
    }

    void dropsAndChosenFiles()
    {
        Project *project = addProject(u"Nova"_s);
        BrandKit *kit = project->brandKit();
        DesignSystemPage page(services(), project->persistentModelID());
        QTemporaryDir dir;
        QList<QUrl> urls;
        // Four files, the third a text file; the others are PNGs.
        for (const QString &name : {u"un.png"_s, u"deux.png"_s, u"notes.txt"_s, u"trois.png"_s}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.endsWith(u".txt") ? QByteArray("bonjour") : pagePng(Qt::green));
            urls.append(QUrl::fromLocalFile(file.fileName()));
        }
        QMimeData textOnly;
        textOnly.setUrls({urls.at(2), QUrl(u"https://example.com/logo.png"_s)});
        // A text file and a remote URL give no usable source, so dropAssets returns false.
        QVERIFY(!page.dropAssets(ImageIntake::dropSources(textOnly)));
        DSCard *captures = page.card(u"Captures et médias"_s);
        // Sends a drag-enter then a drop to the captures card and reports whether each was
        // accepted.
        const auto drop = [captures](QMimeData &mime) {
            const QPointF at(20, 20);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(captures, &enter);
            QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(captures, &event);
            return std::pair{enter.isAccepted(), event.isAccepted()};
        };
        // With no image in the data, the drag-enter is refused too.
        QCOMPARE(drop(textOnly), (std::pair{false, false}));
        QMimeData mixed;
        mixed.setUrls(urls);
        QCOMPARE(drop(mixed), (std::pair{true, true}));
        // The three PNGs become assets and the text file is skipped.
        QTRY_COMPARE(kit->assets().size(), 3);
        for (const BrandAsset *asset : kit->assets()) {
            QCOMPARE(asset->kindRaw(), u"screenshot"_s);
            // Dropped files get no caption.
            QCOMPARE(asset->caption(), QString());
        }
        store->processPendingChanges();
        // The card's trailing count updates once pending changes are processed.
        QCOMPARE(page.card(u"Captures et médias"_s)->trailing(), u"3"_s);
        QCOMPARE(page.assetTiles().size(), 3);

        // Chosen files are captioned with their names; a refused one leaves its line in the card.
        page.importAssetFiles({urls.at(0).toLocalFile(), urls.at(2).toLocalFile()});
        QTRY_COMPARE(kit->assets().size(), 4);
        // A chosen file is captioned with its name without the extension.
        QCOMPARE(kit->assets().last()->caption(), u"un"_s);
        // The refused text file leaves a message naming it in the card.
        QTRY_VERIFY(page.card(u"Captures et médias"_s)->message().contains(u"« notes.txt »"_s));

        // Deleting takes the asset out of the kit and the store; the count goes with the last one.
        while (!kit->assets().isEmpty())
            page.deleteAsset(kit->assets().first()->id());
        store->processPendingChanges();
        QCOMPARE(store->fetchCount<BrandAsset>(), 0);
        // At zero assets the trailing count is empty rather than 0.
        QCOMPARE(page.card(u"Captures et médias"_s)->trailing(), QString());
    }

    void websiteImport()
    {
        Project *project = addProject(u"Nova"_s);
        project->setTagline(u"Déjà là"_s);
        BrandKit *kit = project->brandKit();
        DesignSystemPage page(services(), project->persistentModelID());
        BrandSuggestion suggestion;
        suggestion.primaryColor = u"#123456"_s;
        suggestion.tagline = u"Nouveau"_s;
        WebsiteSnapshot snapshot;
        snapshot.url = QUrl(u"https://www.exemple-vélo.fr/accueil"_s);
        for (int i = 0; i < 6; ++i)
            snapshot.screenshots.append(pagePng(QColor(i * 30, 40, 90)));
        page.applyWebsiteImport(suggestion, snapshot);
        QCOMPARE(kit->assets().size(), 4);
        // The caption is the host in encoded form, so the accented host becomes an xn-- label.
        QCOMPARE(kit->assets().first()->caption(), snapshot.url.host(QUrl::FullyEncoded));
        QVERIFY(kit->assets().first()->caption().startsWith(u"www.xn--"_s));
        // The leading # is stripped from the suggested colour, which also reaches the project.
        QCOMPARE(kit->primaryColorHex(), u"123456"_s);
        QCOMPARE(project->colorHex(), u"123456"_s);
        // An existing tagline is not overwritten by the suggested one.
        QCOMPARE(project->tagline(), u"Déjà là"_s);
    }

    void aiCardGating()
    {
        Project *project = addProject(u"Nova"_s);
        BrandKit *kit = project->brandKit();
        configured = false;
        DesignSystemPage page(services(), project->persistentModelID());
        page.show();
        // Without an AI set up the help text points to the settings and the button is disabled.
        QVERIFY(page.aiHelpText().startsWith(u"Connecte une IA dans Réglages › Intelligence artificielle"_s));
        QVERIFY(!page.generateButton()->isEnabled());
        page.generateDesignSystem();
        // Calling generate directly starts no request either.
        QCOMPARE(gate->requests, 0);

        configured = true;
        // Fresh kit: two checks. Two more give four (still "Générer"), a fifth gives "Améliorer".
        kit->setAudienceDescription(u"Citadins"_s);
        kit->setHashtags({u"velo"_s});
        store->processPendingChanges();
        // The button becomes enabled once pending changes are processed after the flag is set.
        QVERIFY(page.generateButton()->isEnabled());
        QCOMPARE(page.generateButton()->text(), u"Générer"_s);
        kit->setImageStyle(u"Lumière douce"_s);
        store->processPendingChanges();
        QCOMPARE(page.generateButton()->text(), u"Améliorer"_s);

        // The tip follows the profile: 19 characters after trimming show it, 20 hide it.
        project->setSummary(u"  1234567890123456789  "_s);
        store->processPendingChanges();
        QVERIFY(page.tipBanner()->isVisibleTo(&page));
        project->setSummary(u"12345678901234567890"_s);
        store->processPendingChanges();
        QVERIFY(!page.tipBanner()->isVisibleTo(&page));
    }

    void oneGenerationPerKitAndTheReplyFetchesAgain()
    {
        Project *project = addProject(u"Nova"_s);
        const PersistentIdentifier id = project->persistentModelID();
        gate->draft.primaryColor = u"ABCDEF"_s;
        gate->draft.slogans = {u"Roule"_s};
        auto page = std::make_unique<DesignSystemPage>(services(), id);
        page->show();
        page->instructionsField()->setText(u"plus fun"_s);
        // The second Return comes while the first request is pending and starts none.
        QTest::keyClick(page->instructionsField(), Qt::Key_Return);
        QTest::keyClick(page->instructionsField(), Qt::Key_Return);
        QCOMPARE(gate->requests, 1);
        QVERIFY(page->isGenerating());
        QCOMPARE(page->generateButton()->text(), u"Génération…"_s);
        QVERIFY(!page->generateButton()->isEnabled());
        // While generating, the button shows progress, is disabled and the sparkles pulse.
        QVERIFY(page->isSparklesPulsing());
        page->hide();
        // Hiding the page stops the pulse.
        QVERIFY(!page->isSparklesPulsing());

        // The page rebuilt (another project chosen and back) sees the generation and starts none.
        page = std::make_unique<DesignSystemPage>(services(), id);
        page->show();
        QVERIFY(page->isGenerating());
        page->generateDesignSystem();
        QCOMPARE(gate->requests, 1);
        // Releasing the gate returns the draft, which is applied to the kit and saved.
        Q_EMIT gate->opened();
        QVERIFY(page->isSparklesPulsing());
        QTRY_VERIFY(!page->isGenerating());
        QVERIFY(!page->isSparklesPulsing());
        QCOMPARE(project->brandKit()->primaryColorHex(), u"ABCDEF"_s);
        QCOMPARE(project->brandKit()->slogans(), QStringList{u"Roule"_s});
        QVERIFY(!store->hasChanges()); // saved
        // On success the instructions field is cleared.
        QCOMPARE(page->instructionsField()->text(), QString());

        // A failure shows in the red banner and keeps the instructions.
        page->instructionsField()->setText(u"encore"_s);
        gate->fail = true;
        page->generateDesignSystem();
        Q_EMIT gate->opened();
        // The error banner appears only after the failure resumes, so the check polls.
        QTRY_VERIFY(page->errorBanner()->isVisibleTo(page.get()));
        QCOMPARE(page->errorBanner()->text(), u"La génération du design system a échoué."_s);
        QCOMPARE(page->instructionsField()->text(), u"encore"_s);

        // The project deleted during the request: nothing is applied or saved, and nothing breaks.
        gate->fail = false;
        gate->draft.primaryColor = u"000001"_s;
        page->generateDesignSystem();
        // The third request: the refused one was the second.
        QCOMPARE(gate->requests, 3);
        // Page, project and kit are gone and saved before the reply arrives.
        page.reset();
        store->deleteObject(project);
        store->save();
        QSignalSpy done(generations.get(), &DesignSystemGenerations::finished);
        Q_EMIT gate->opened();
        // finished still fires for the orphaned generation.
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(!store->hasChanges());
        // No pending changes and no kit: the draft recreated nothing.
        QCOMPARE(store->fetchCount<BrandKit>(), 0);
    }

    void editsWriteAtOnceAndARefusedValueIsShownBack()
    {
        Project *project = addProject(u"Nova"_s);
        BrandKit *kit = project->brandKit();
        DesignSystemPage page(services(), project->persistentModelID());
        page.show();
        StringListEditor *slogans = page.listEditor(u"Slogans"_s);
        QVERIFY(slogans);
        slogans->entry()->setPlainText(u"  Roule plus loin  "_s);
        slogans->add();
        // The slogan is trimmed and written to the kit at once.
        QCOMPARE(kit->slogans(), QStringList{u"Roule plus loin"_s});
        ChipListEditor *hashtags = page.chipEditor(u"Hashtags"_s);
        QVERIFY(hashtags);
        hashtags->entry()->setText(u"#velo"_s);
        hashtags->add();
        hashtags->entry()->setText(u"velo"_s);
        hashtags->add();
        // The # is stripped, so the second entry is a duplicate and is ignored.
        QCOMPARE(kit->hashtags(), QStringList{u"velo"_s});
        // The first emoji button sets the style to none.
        page.emojiButtons().at(0)->click();
        QCOMPARE(kit->emojiStyle(), u"none"_s);
        store->processPendingChanges();
        QCOMPARE(page.specimenLines().first(), u"Roule plus loin"_s);
        // The specimen shows its new line at once and springs into it; a later refresh with nothing new does not.
        // The specimen's headline: the largest label showing the slogan.
        QWidget *specimen = nullptr;
        int largest = 0;
        // Keeps the largest-font label showing the slogan and takes its parent as the specimen.
        for (QLabel *label : page.findChildren<QLabel *>()) {
            const int size = QFontInfo(label->font()).pixelSize();
            if (label->text() == u"Roule plus loin"_s && size > largest) {
                largest = size;
                specimen = label->parentWidget();
            }
        }
        QVERIFY(specimen);
        QCOMPARE(specimen->findChildren<QLabel *>().size(), 3); // headline, body and accent lines
        // The new line arrives with a MotionEffect as the specimen's graphics effect.
        auto *spring = qobject_cast<MotionEffect *>(specimen->graphicsEffect());
        QVERIFY(spring);
        auto *enter = spring->findChild<QVariantAnimation *>();
        // Jumping the animation to its end and delivering events removes the effect.
        enter->setCurrentTime(enter->duration());
        QCoreApplication::processEvents();
        QVERIFY(!specimen->graphicsEffect());
        kit->setToneOfVoice(u"Direct"_s);
        store->processPendingChanges();
        // A refresh that changes no specimen line starts no new spring.
        QVERIFY(!specimen->graphicsEffect());

        // Extended palette: six at most through the button, a removal brings it back.
        for (int i = 0; i < 6; ++i)
            page.addExtraColor();
        store->processPendingChanges();
        QCOMPARE(kit->extraColorsHex().size(), 6);
        // After six additions the add button is hidden.
        QVERIFY(page.addColorButton()->isHidden());
        // An index past the end is ignored.
        page.removeExtraColor(9);
        QCOMPARE(kit->extraColorsHex().size(), 6);
        page.removeExtraColor(0);
        store->processPendingChanges();
        // One removal brings the add button back.
        QVERIFY(!page.addColorButton()->isHidden());

        LabeledEditor *tone = page.labeledEditor(u"Ton"_s);
        QVERIFY(tone);
        // The field keeps focus while its text is refused.
        tone->field()->setFocus();
        // Values larger than the limit set here are refused by the store, so 300 characters fail.
        store->limitValueSizeForTesting(200);
        const QString stored = kit->toneOfVoice();
        tone->field()->setPlainText(QString(300, u'a'));
        QCOMPARE(kit->toneOfVoice(), stored);
        // The kit keeps its old value and the field shows it back, even with focus.
        QCOMPARE(tone->text(), stored);
        // The refusal leaves a message in the voice card.
        QVERIFY(!page.card(u"Voix de la marque"_s)->message().isEmpty());
    }
};

VESKO_GUI_TEST_MAIN(tst_DesignSystemPage)
#include "tst_DesignSystemPage.moc"
