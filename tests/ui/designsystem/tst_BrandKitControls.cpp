/*
 * Runs each brand-kit control of the design system on its own, through its accessors and signals:
 * a control is built with French labels and values, shown where layout, focus or hover matter,
 * driven by simulated keys, clicks and events, and checked both on what it shows and on what its
 * signal spy recorded. Tests that type wait first for the window to be active, because key clicks
 * go to the focused field. The asset tests open an in-memory store with the app schema and check
 * what the controls write into the stored assets.
 */
#include "model/BrandAsset.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/TestMain.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/designsystem/AssetTile.h"
#include "ui/designsystem/BrandKitRules.h"
#include "ui/designsystem/ColorSwatch.h"
#include "ui/designsystem/ContrastRow.h"
#include "ui/designsystem/FontField.h"
#include "ui/designsystem/LabeledEditor.h"
#include "ui/designsystem/ListEditors.h"
#include "ui/theme/Spring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

// Each private slot is one QtTest case; a slot ending in _data feeds rows to the slot of the same
// name without that suffix.
class tst_BrandKitControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void swatchWritesOnlyWhatIsPicked();
    void swatchEasesToItsLastColour();
    void miniSwatchBadgeOnHover();
    void contrastRow();
    void fontField();
    void stringListEditor();
    void listRowsGrowWithinTheirRange_data();
    void listRowsGrowWithinTheirRange();
    void multilineDraftGrowsAndAddsOnCtrlReturn();
    void longEntryShowsItsStart();
    void chipListEditor();
    void labeledEditorKeepsTheFieldBeingTyped();
    void removeAsset();
    void assetTile();
};

void tst_BrandKitControls::swatchWritesOnlyWhatIsPicked()
{
    ColorSwatch swatch(u"Principale"_s, u"#ff7a59"_s);
    QSignalSpy edited(&swatch, &ColorSwatch::colorEdited);
    swatch.resize(160, 110);
    swatch.show();
    QCOMPARE(swatch.code(), u"##FF7A59"_s);
    QCOMPARE(edited.count(), 0);

    // A swatch made with no colour shows the bare prefix.
    ColorSwatch empty(u"Fond"_s, QString());
    QCOMPARE(empty.code(), u"#"_s);

    swatch.well()->click();
    // The dialog can open after the click returns, so the check polls until the well holds one.
    QTRY_VERIFY(swatch.well()->dialog());
    // Setting the dialog's colour, without accepting it, already writes once: upper-case hex, with
    // no '#'.
    swatch.well()->dialog()->setCurrentColor(QColor(0x12, 0xAB, 0x56));
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.first().first().toString(), u"12AB56"_s);
    QCOMPARE(swatch.hex(), u"12AB56"_s);
    QCOMPARE(swatch.code(), u"#12AB56"_s);
    // Closes the dialog still open on the well.
    swatch.well()->dialog()->reject();
}

void tst_BrandKitControls::swatchEasesToItsLastColour()
{
    ColorSwatch swatch(u"Principale"_s, u"FF0000"_s);
    // Hidden: a change shows at once.
    swatch.setHex(u"00FF00"_s);
    // While hidden, the band takes the new colour at once, with no spring left running.
    QCOMPARE(swatch.bandColor(), QColor(0, 255, 0));
    swatch.resize(160, 110);
    swatch.show();
    // Easing only happens once the swatch is on screen, so the next steps wait for it to be
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&swatch));
    // Shown: the band eases; a second change midway ends on the second colour.
    swatch.setHex(u"0000FF"_s);
    QVERIFY(hasRunningSprings(&swatch));
    // Right after the change the spring has only started, so the band still holds the old green.
    QCOMPARE(swatch.bandColor(), QColor(0, 255, 0));
    swatch.setHex(u"FFFFFF"_s);
    // Polls until every spring has settled; the band ends on white, the last colour asked, never
    // stopping on blue.
    QTRY_VERIFY(!hasRunningSprings(&swatch));
    QCOMPARE(swatch.bandColor(), QColor(255, 255, 255));
    // Hidden mid-way, it ends on its colour at once.
    swatch.setHex(u"000000"_s);
    swatch.hide();
    // Checked at once, with no wait: hiding ends the spring within the call.
    QVERIFY(!hasRunningSprings(&swatch));
    QCOMPARE(swatch.bandColor(), QColor(0, 0, 0));
}

void tst_BrandKitControls::miniSwatchBadgeOnHover()
{
    MiniSwatch swatch(u"123456"_s);
    QSignalSpy removed(&swatch, &MiniSwatch::deleteRequested);
    swatch.show();
    QVERIFY(swatch.deleteButton()->isHidden());
    // Local, scene and global positions are all (5, 5); sending the event directly stands for the
    // pointer entering, with no real mouse.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&swatch, &enter);
    QVERIFY(!swatch.deleteButton()->isHidden());
    swatch.deleteButton()->click();
    QCOMPARE(removed.count(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&swatch, &leave);
    QVERIFY(swatch.deleteButton()->isHidden());
}

void tst_BrandKitControls::contrastRow()
{
    // FF7A59 against a white ground is 2.6:1, which gets the cross seal, while the text pair
    // passes with the check seal.
    ContrastRow row(u"FFFFFF"_s, std::nullopt, u"FF7A59"_s);
    QCOMPARE(row.textPill(), u"Texte sur fond · 17.1:1"_s);
    QCOMPARE(row.textSymbol(), u"checkmark.seal.fill"_s);
    QCOMPARE(row.accentPill(), u"Accent sur fond · 2.6:1"_s);
    QCOMPARE(row.accentSymbol(), u"xmark.seal.fill"_s);
    row.setColors(u"000000"_s, std::nullopt, u"FF7A59"_s);
    QCOMPARE(row.textPill(), u"Texte sur fond · 21.0:1"_s);
    row.setColors(u"FFFFFF"_s, u"777777"_s, u"FFFFFF"_s);
    // The ratio is shown rounded to one decimal: 777777 on white is about 4.48:1, shown as 4.5:1,
    // and still gets the warning triangle rather than the seal.
    QCOMPARE(row.textPill(), u"Texte sur fond · 4.5:1"_s);
    QCOMPARE(row.textSymbol(), u"exclamationmark.triangle.fill"_s);
}

void tst_BrandKitControls::fontField()
{
    FontField optional(u"Accent"_s, QString(), true);
    QCOMPARE(optional.shownText(), u"Aucune"_s);
    QVERIFY(!optional.showsWarning());
    QMenu *menu = optional.buildMenu();
    // An optional field's menu reads: the none entry, the two SF Pro families, a separator, then
    // every installed family, hence the size of four plus the installed count.
    QCOMPARE(menu->actions().at(0)->text(), u"Aucune"_s);
    QCOMPARE(menu->actions().at(1)->text(), u"SF Pro Display"_s);
    QCOMPARE(menu->actions().at(2)->text(), u"SF Pro Text"_s);
    QVERIFY(menu->actions().at(3)->isSeparator());
    QCOMPARE(menu->actions().size(), 4 + BrandKitRules::installedFontFamilies().size());

    FontField required(u"Titres"_s, u"SF Pro Display"_s, false);
    QSignalSpy edited(&required, &FontField::familyEdited);
    QVERIFY(!required.showsWarning());
    QMenu *choices = required.buildMenu();
    // A required field has no none entry, so index 1 is SF Pro Text.
    QCOMPARE(choices->actions().at(0)->text(), u"SF Pro Display"_s);
    choices->actions().at(1)->trigger();
    QCOMPARE(edited.last().first().toString(), u"SF Pro Text"_s);

    required.setFamily(u"Une Police Absente"_s);
    // A family that is not installed turns the warning on; a built-in SF Pro family did not.
    QVERIFY(required.showsWarning());
    QCOMPARE(FontField::notInstalledTip,
             u"Police non installée sur cet ordinateur : SF Pro sera utilisée dans les visuels."_s);
    optional.buildMenu()->actions().at(0)->trigger();
    QCOMPARE(optional.family(), QString()); // the empty text, not the word
}

void tst_BrandKitControls::stringListEditor()
{
    StringListEditor editor(u"Slogans"_s, u"quote.bubble"_s, Qt::blue, {u"Un"_s}, u"Ajouter…"_s, false);
    QSignalSpy edited(&editor, &StringListEditor::itemsEdited);
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // Spaces alone leave the add button off, and Return neither adds them nor clears the entry.
    QTest::keyClicks(editor.entry(), u"   "_s);
    QVERIFY(!editor.addButton()->isEnabled());
    QTest::keyClick(editor.entry(), Qt::Key_Return);
    QCOMPARE(edited.count(), 0);
    QCOMPARE(editor.entry()->text(), u"   "_s);

    editor.entry()->setPlainText(u"  Deux  "_s);
    QVERIFY(editor.addButton()->isEnabled());
    // Adding trims the text and empties the entry.
    editor.addButton()->click();
    QCOMPARE(editor.items(), (QStringList{u"Un"_s, u"Deux"_s}));
    QVERIFY(editor.entry()->text().isEmpty());
    editor.entry()->setPlainText(u"Deux"_s);
    QTest::keyClick(editor.entry(), Qt::Key_Return);
    // Equal items are allowed here: a second "Deux" makes three items.
    QCOMPARE(editor.items().size(), 3);

    // Editing a row writes it as typed.
    editor.rowFields().at(0)->setFocus();
    editor.rowFields().at(0)->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor.rowFields().at(0), u" !"_s);
    QCOMPARE(editor.items().at(0), u"Un !"_s);
    // A refresh leaves the row being typed in alone.
    editor.setItems({u"Autre"_s, u"Deux"_s, u"Deux"_s});
    QCOMPARE(editor.rowFields().at(0)->text(), u"Un !"_s);

    // Removing the second of the equal items removes that row only.
    editor.removeButtons().at(1)->click();
    QCOMPARE(editor.items(), (QStringList{u"Autre"_s, u"Deux"_s}));
    // items() changes at once, while the row widgets may go only after the click returns, so the
    // row count is polled.
    QTRY_COMPARE(editor.rowFields().size(), 2);
}

namespace {

// One hard line per number, e.g. 3 gives "1\n2\n3", so the text holds exactly that many lines
// unless the row wraps them.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QString::number(i);
    return lines.join(u'\n');
}

} // namespace

// Rows of a short-text list show one to three lines, rows of a long-text list two to eight; a text
// of six or twelve lines is clamped to three or eight.
void tst_BrandKitControls::listRowsGrowWithinTheirRange_data()
{
    QTest::addColumn<bool>("multiline");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("shown");
    QTest::newRow("short text, one line") << false << 1 << 1;
    QTest::newRow("short text, grows") << false << 2 << 2;
    QTest::newRow("short text, at most three") << false << 6 << 3;
    QTest::newRow("long text, at least two") << true << 1 << 2;
    QTest::newRow("long text, grows") << true << 5 << 5;
    QTest::newRow("long text, at most eight") << true << 12 << 8;
}

void tst_BrandKitControls::listRowsGrowWithinTheirRange()
{
    QFETCH(bool, multiline);
    QFETCH(int, lines);
    QFETCH(int, shown);
    // The first item, "1", is a one-line row to measure the second row against.
    StringListEditor editor(u"Textes"_s, u"text.quote"_s, Qt::blue, {u"1"_s, numberedLines(lines)}, QString(),
                            multiline);
    editor.resize(360, 600);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    GrowingTextEdit *single = editor.rowFields().at(0);
    GrowingTextEdit *field = editor.rowFields().at(1);
    QCOMPARE(field->shownLineCount(), shown);
    const int oneLineTaller = QFontMetrics(field->font()).lineSpacing();
    // The row is as high as its lines: each shown line adds one line of height.
    QVERIFY(qAbs(field->height() - single->height() - (shown - single->shownLineCount()) * oneLineTaller) <= shown);
    // Past the range the text scrolls and its first line stays in view.
    QCOMPARE(field->verticalScrollBar()->value(), 0);
}

void tst_BrandKitControls::multilineDraftGrowsAndAddsOnCtrlReturn()
{
    StringListEditor editor(u"Textes promotionnels"_s, u"text.quote"_s, Qt::blue, {}, u"Un texte…"_s, true);
    QSignalSpy edited(&editor, &StringListEditor::itemsEdited);
    editor.resize(360, 400);
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    GrowingTextEdit *entry = editor.entry();
    QCOMPARE(entry->shownLineCount(), 1);
    // Taken while the draft is empty, to check it shrinks back to this height once added.
    const int oneLine = entry->height();

    // Return breaks the line in a long text; the draft grows up to four lines.
    entry->setFocus();
    QTest::keyClicks(entry, u"  Offre de la semaine"_s);
    QTest::keyClick(entry, Qt::Key_Return);
    QTest::keyClicks(entry, u"-20 % sur tout  "_s);
    // Typing in the draft writes nothing to the list.
    QCOMPARE(edited.count(), 0);
    QCOMPARE(entry->shownLineCount(), 2);
    QVERIFY(entry->height() > oneLine);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(entry, Qt::Key_Return);
    // Four more breaks would make six lines, but the draft stops growing at four and scrolls.
    QCOMPARE(entry->shownLineCount(), 4);
    // The four empty lines go again, leaving the two lines of text.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(entry, Qt::Key_Backspace);

    // Ctrl+Return adds the trimmed text, line break kept, and empties the draft, which shrinks back.
    QTest::keyClick(entry, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(editor.items(), QStringList{u"Offre de la semaine\n-20 % sur tout"_s});
    QVERIFY(entry->text().isEmpty());
    QCOMPARE(entry->height(), oneLine);
    QCOMPARE(editor.rowFields().size(), 1);
    // The added item keeps its break, so its row shows two lines.
    QCOMPARE(editor.rowFields().at(0)->shownLineCount(), 2);

    // In a short-text list Return adds and a pasted line break becomes a space.
    StringListEditor slogans(u"Slogans"_s, u"sparkle"_s, Qt::blue, {}, QString(), false);
    slogans.show();
    slogans.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&slogans));
    // The clipboard holds a line break, which a short-text entry must not keep.
    QApplication::clipboard()->setText(u"Roule\nplus loin"_s);
    slogans.entry()->setFocus();
    slogans.entry()->paste();
    QCOMPARE(slogans.entry()->shownLineCount(), 1);
    QTest::keyClick(slogans.entry(), Qt::Key_Return);
    QCOMPARE(slogans.items(), QStringList{u"Roule plus loin"_s});
}

void tst_BrandKitControls::longEntryShowsItsStart()
{
    const QString sentence = u"Cette semaine, profite de vingt pour cent sur toute la boutique et de la livraison "
                             u"offerte dès le premier article commandé, jusqu'à dimanche soir minuit."_s;
    for (bool multiline : {false, true}) {
        StringListEditor editor(u"Textes"_s, u"text.quote"_s, Qt::blue, {}, QString(), multiline);
        editor.resize(220, 600);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Three times the sentence is well past the most lines a row shows, even at this width, in
        // either list.
        editor.setItems({sentence.repeated(3)});
        GrowingTextEdit *row = editor.rowFields().at(0);
        // Wrapping settles after layout, so the check polls until the row holds more lines than it
        // shows.
        QTRY_VERIFY(row->wrappedLineCount() > row->shownLineCount());
        // The first line in view is the text's first, and the cursor waits at its start.
        QCOMPARE(row->verticalScrollBar()->value(), 0);
        QCOMPARE(row->textCursor().position(), 0);
        // The cursor rectangle starts within the first line's height, so the caret is in view at
        // the top.
        QVERIFY(row->cursorRect().top() < QFontMetrics(row->font()).lineSpacing());
    }
}

void tst_BrandKitControls::chipListEditor()
{
    // The last argument is the prefix: a typed "#" is dropped from the item and shown on its chip.
    ChipListEditor editor(QString(), {}, u"Ajouter un hashtag"_s, Qt::blue, u"#"_s);
    QSignalSpy edited(&editor, &ChipListEditor::itemsEdited);
    editor.show();
    QTest::keyClicks(editor.entry(), u"#promo"_s);
    QTest::keyClick(editor.entry(), Qt::Key_Return);
    QCOMPARE(editor.items(), QStringList{u"promo"_s});
    QCOMPARE(editor.chipTexts(), QStringList{u"#promo"_s});
    // The same tag a second time is not added, yet the entry is cleared and no edit is written,
    // leaving one write in all.
    QTest::keyClicks(editor.entry(), u"promo"_s);
    QTest::keyClick(editor.entry(), Qt::Key_Return);
    QCOMPARE(editor.items().size(), 1);
    QVERIFY(editor.entry()->text().isEmpty());
    QCOMPARE(edited.count(), 1);

    editor.setItems({u"a"_s, u"b"_s, u"a"_s});
    editor.removeButtons().at(0)->click();
    // Unlike the string list, removing one "a" drops every equal item, leaving only "b".
    QCOMPARE(editor.items(), QStringList{u"b"_s});
    QTRY_COMPARE(editor.removeButtons().size(), 1);
}

void tst_BrandKitControls::labeledEditorKeepsTheFieldBeingTyped()
{
    LabeledEditor editor(u"Ton"_s, u"Chaleureux"_s, u"Décris le ton"_s);
    QSignalSpy edited(&editor, &LabeledEditor::textEdited);
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // The field's height with its starting text, the baseline for growth after the refresh.
    const int twoLines = editor.field()->height();
    editor.field()->setFocus();
    editor.field()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor.field(), u" et direct"_s);
    QCOMPARE(edited.last().first().toString(), u"Chaleureux et direct"_s);
    editor.setText(u"Autre"_s);
    // A refresh while the field holds focus is dropped, so the typed text stays.
    QCOMPARE(editor.text(), u"Chaleureux et direct"_s);
    editor.field()->clearFocus();
    // Once focus has left, a refresh is applied and its ten lines make the field taller.
    editor.setText(u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10"_s);
    QVERIFY(editor.field()->height() > twoLines);
    // " et direct" is ten keystrokes, hence ten writes.
    QCOMPARE(edited.count(), 10); // one write per keystroke, none for the refresh
}

void tst_BrandKitControls::removeAsset()
{
    auto store = ModelContext::openInMemory(veskoSchema());
    QList<BrandAsset *> assets;
    for (int i = 0; i < 4; ++i)
        assets.append(store->insert(std::make_unique<BrandAsset>(BrandAsset::Kind::photo, "x", QString::number(i))));
    const QList<BrandAsset *> all = assets;
    auto *other = store->insert(std::make_unique<BrandAsset>(BrandAsset::Kind::photo, "x", u"autre"_s));
    // Removing an asset that is not in the list leaves it unchanged and gives back its size, four.
    QCOMPARE(AssetTiles::removeAsset(assets, *other), 4);
    QCOMPARE(assets, all);
    QCOMPARE(AssetTiles::removeAsset(assets, *all.at(2)), 3);
    // Removing the third asset keeps the order of the rest, and the count of three left is
    // returned.
    QCOMPARE(assets.mid(0, 3), (QList<BrandAsset *>{all.at(0), all.at(1), all.at(3)}));
}

void tst_BrandKitControls::assetTile()
{
    auto store = ModelContext::openInMemory(veskoSchema());
    store->setAutosaveEnabled(false);
    // These bytes are no image, so the tile shows no picture.
    auto *asset = store->insert(std::make_unique<BrandAsset>(BrandAsset::Kind::photo, "pas une image", QString()));
    // An unknown kind is shown as "Capture"; the picker's choices then write their own raw names.
    asset->setKindRaw(u"inconnu"_s);
    AssetTile tile(*asset);
    QSignalSpy deleted(&tile, &AssetTile::deleteRequested);
    tile.resize(160, 190);
    tile.show();
    QVERIFY(!tile.hasPicture());
    QCOMPARE(tile.kindPicker()->currentText(), u"Capture"_s);
    // Emitting activated stands for the user's choice, which is what writes the kind to the asset.
    Q_EMIT tile.kindPicker()->activated(0);
    QCOMPARE(asset->kindRaw(), u"screenshot"_s);
    Q_EMIT tile.kindPicker()->activated(2);
    QCOMPARE(asset->kindRaw(), u"reference"_s);

    QTest::keyClicks(tile.captionField(), u"Accueil"_s);
    QCOMPARE(asset->caption(), u"Accueil"_s);
    // A value the store refuses: the stored caption comes back with the store's reason.
    store->limitValueSizeForTesting(10);
    QTest::keyClicks(tile.captionField(), u" de l'application"_s);
    QVERIFY(asset->caption() != u"Accueil de l'application"_s);
    QCOMPARE(tile.captionField()->text(), asset->caption());
    QVERIFY(!tile.errorLine()->isHidden());

    QVERIFY(tile.deleteButton()->isHidden());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The delete button shows only while the pointer is over the tile, so it is entered before the
    // click.
    QApplication::sendEvent(&tile, &enter);
    tile.deleteButton()->click();
    QCOMPARE(deleted.count(), 1);
}

VESKO_GUI_TEST_MAIN(tst_BrandKitControls)
#include "tst_BrandKitControls.moc"
