// The prompt field offscreen, driven by key events: project badges, entity badges and their room, dismissing,
// Undo, paste, rebuilding after the project list changes, the suggestion keyboard and the send gate.
#include "assistant/CalendarContext.h"
#include "support/TestMain.h"
#include "ui/assistant/AssistantInputBar.h"
#include "ui/assistant/DetectedSummary.h"
#include "ui/assistant/DictationService.h"
#include "ui/assistant/PromptBadges.h"
#include "ui/assistant/PromptEditorController.h"
#include "ui/assistant/PromptEntityChip.h"
#include "ui/assistant/PromptSpellChecker.h"
#include "ui/assistant/PromptTextView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QTextBlock>

using namespace Qt::StringLiterals;
using namespace vesko;

namespace {

// Storage text puts this single character where a project badge sits, while the controller text
// holds the project name.
const QChar kBadge = QChar::ObjectReplacementCharacter;

// Two listed projects, one with a two-word name, so a badge can stand for more than one word.
PromptBadgeProject petal()
{
    return {u"p1"_s, u"Petal Court"_s, u"C2417F"_s, std::nullopt};
}

PromptBadgeProject lumen()
{
    return {u"p2"_s, u"Lumen"_s, u"E0872B"_s, std::nullopt};
}

} // namespace

// Each test builds its own controller and view through makeView; the view keeps the controller's
// pointer, so cleanup drops the view first.
class tst_PromptTextView : public QObject {
    Q_OBJECT

    std::unique_ptr<PromptEditorController> controller;
    std::unique_ptr<PromptTextView> view;

    // Clock and calendar are fixed to Paris and French, so day words resolve the same on every
    // run; the view is shown and focused so key clicks reach it.
    void makeView(const QList<PromptBadgeProject> &projects = {petal(), lumen()})
    {
        controller = std::make_unique<PromptEditorController>();
        controller->setProjects(projects);
        view = std::make_unique<PromptTextView>(controller.get());
        view->setClock([] { return QDateTime(QDate(2026, 3, 12), QTime(10, 0), QTimeZone("Europe/Paris")); },
                       CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s));
        view->resize(500, 120);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->setFocus();
    }

    void type(const QString &text) { QTest::keyClicks(view.get(), text); }

    // The bar on screen with Petal Court and Lumen, sending nowhere; null when it could not be shown.
    static std::unique_ptr<AssistantInputBar> showBar(PromptEditorController *controller,
                                                      QNetworkAccessManager &network, int width)
    {
        // The dictation client points at an address where nothing answers; the network manager
        // passed in must outlive the bar. The bar comes back null when its window never shows, so
        // callers must check it.
        auto bar = std::make_unique<AssistantInputBar>(
            controller, [] {},
            std::make_unique<DictationService>(
                TranscriptionClient(QUrl(u"http://127.0.0.1:9/v1"_s), u"whisper-1"_s, &network)));
        bar->setProjects({{petal(), QString()}, {lumen(), QString()}});
        bar->resize(width, 300);
        bar->show();
        if (!QTest::qWaitForWindowExposed(bar.get()))
            return nullptr;
        return bar;
    }

private Q_SLOTS:
    void cleanup()
    {
        view.reset();
        controller.reset();
    }

    // The name becomes a badge only once a space follows it. Positions: Pour and its space take 5,
    // the badge 1 and the space 1, so the caret sits at 7.
    void nameThenSpaceBecomesBadge()
    {
        makeView();
        type(u"Pour Petal Court"_s);
        // Still being typed: no badge yet.
        QCOMPARE(view->storageText(), u"Pour Petal Court"_s);
        // The last word still being typed is the partial word; the space clears it.
        QCOMPARE(controller->partialWord(), u"Court"_s);
        type(u" "_s);
        QCOMPARE(view->storageText(), u"Pour "_s + kBadge + u" "_s);
        QCOMPARE(view->textCursor().position(), 7);
        QCOMPARE(controller->text(), u"Pour Petal Court "_s);
        QCOMPARE(controller->partialWord(), QString());
        QCOMPARE(controller->entities().size(), 1);
        QCOMPARE(controller->entities()[0].projectID, std::optional<QString>(u"p1"_s));
    }

    // setPlainText badges every mention, puts the caret at the end and drops the undo history, so
    // the earlier x cannot be undone.
    void setPlainTextBadgesEveryMentionAndClearsUndo()
    {
        makeView();
        type(u"x"_s);
        view->setPlainText(u"Lumen et Lumen demain"_s);
        QCOMPARE(view->storageText(), kBadge + u" et "_s + kBadge + u" demain"_s);
        QCOMPARE(view->textCursor().position(), int(view->storageText().size()));
        QVERIFY(!view->document()->isUndoAvailable());
        QCOMPARE(controller->text(), u"Lumen et Lumen demain"_s);
    }

    // A time badge at position 0 gets an indent for its symbol; after a word, the character before
    // the badge gets letter spacing of symbolRoom instead. capsules gives one symbol per badge, in
    // order.
    void timeAtStartGetsIndentAfterWordGetsSpacing()
    {
        makeView();
        view->setPlainText(u"18h demain"_s);
        QVERIFY(view->hasSymbolIndent(0));
        QCOMPARE(view->badges().size(), 2);
        QList<PromptTextView::Capsule> capsules = view->capsules();
        QCOMPARE(capsules.size(), 2);
        QCOMPARE(capsules[0].symbol, u"clock.fill"_s);
        QCOMPARE(capsules[1].symbol, u"calendar"_s);

        view->setPlainText(u"Post à 18h"_s);
        QVERIFY(!view->hasSymbolIndent(0));
        const QList<QTextLayout::FormatRange> formats = view->document()->firstBlock().layout()->formats();
        const PromptTextView::Badge badge = view->badges().constFirst();
        bool spaced = false;
        // Looks for the one-character range right before the badge and reads its spacing.
        for (const QTextLayout::FormatRange &range : formats) {
            if (range.start == badge.start - 1 && range.length == 1)
                spaced = range.format.fontLetterSpacing() == PromptTextView::symbolRoom;
        }
        QVERIFY(spaced);
        capsules = view->capsules();
        QCOMPARE(capsules.size(), 1);
        QCOMPARE(capsules[0].symbol, u"clock.fill"_s);
        // Styling is never an undo step.
        QVERIFY(!view->document()->isUndoAvailable());
    }

    // badges() holds entity badges only: once the count is ignored it is empty although the
    // project remains. Ignoring the project turns its character back into the name.
    void dismissingACountAndAProject()
    {
        makeView();
        view->setPlainText(u"3 posts pour Lumen "_s);
        QCOMPARE(controller->entities().size(), 2);
        const PromptEntity count = controller->entities()[0];
        QCOMPARE(count.kind, PromptEntity::Kind::count);
        controller->ignore(count);
        QVERIFY(view->badges().isEmpty());
        QCOMPARE(controller->entities().size(), 1);

        const PromptEntity project = controller->entities()[0];
        controller->ignore(project);
        QCOMPARE(view->storageText(), u"3 posts pour Lumen "_s);
        QVERIFY(controller->entities().isEmpty());
        // Typing on does not badge the dismissed project again.
        type(u"et Lumen "_s);
        QVERIFY(!view->storageText().contains(kBadge));
        QVERIFY(controller->entities().isEmpty());
    }

    // A single undo takes the whole typed word soir back out, and the badge made by setPlainText
    // stays.
    void undoAfterTypingAmongBadges()
    {
        makeView();
        view->setPlainText(u"Lumen demain "_s);
        type(u"soir"_s);
        QCOMPARE(controller->text(), u"Lumen demain soir"_s);
        view->undo();
        QCOMPARE(controller->text(), u"Lumen demain "_s);
        QCOMPARE(view->storageText(), kBadge + u" demain "_s);
    }

    // Paste keeps plain text only: the HTML is ignored, the object character is removed, and the
    // pasted character at 1 has neither colour nor bold.
    void pasteTakesPlainTextWithoutObjects()
    {
        makeView();
        QMimeData data;
        data.setHtml(u"<b style='color:red'>Gras</b>"_s);
        data.setText(u"Gras"_s + kBadge + u" ok"_s);
        view->insertFromMimeData(&data);
        QCOMPARE(view->storageText(), u"Gras ok"_s);
        QTextCursor cursor(view->document());
        cursor.setPosition(1);
        QVERIFY(!cursor.charFormat().hasProperty(QTextFormat::ForegroundBrush));
        QCOMPARE(cursor.charFormat().fontWeight(), QTextCharFormat().fontWeight());

        // A copy gives the names, not the object character.
        view->setPlainText(u"Avec Lumen"_s);
        view->selectAll();
        std::unique_ptr<QMimeData> copied(view->createMimeDataFromSelection());
        QCOMPARE(copied->text(), u"Avec Lumen"_s);
    }

    // Only Petal Court is listed at first, so Lumen stays text. The caret at 14 is after Pour
    // Lumen et; once Lumen is listed the storage before it shrinks by four, and the caret follows
    // to 10, still before demain.
    void rebuildKeepsTheCaretOnItsCharacter()
    {
        makeView({petal()});
        view->setPlainText(u"Pour Lumen et demain"_s);
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(14); // after "et "
        view->setTextCursor(cursor);
        controller->setProjects({petal(), lumen()});
        QCOMPARE(view->storageText(), u"Pour "_s + kBadge + u" et demain"_s);
        QCOMPARE(view->storageText().mid(view->textCursor().position()), u"demain"_s);
        // A project no longer listed leaves the text with its badge.
        controller->setProjects({petal()});
        QCOMPARE(view->storageText(), u"Pour  et demain"_s);
        QCOMPARE(controller->text(), u"Pour  et demain"_s);
    }

    // Skipped when the French dictionary is absent. Misspellings are start and length in storage
    // positions, outside badges: lundii is at 34 because the Lumen badge counts as one character.
    void spellingIsUnderlinedOutsideBadges()
    {
        const QString folder = QString::fromUtf16(PromptSpellChecker::dictionaryFolder);
        PromptSpellChecker french(folder + u"fr_FR.aff"_s, folder + u"fr_FR.dic"_s);
        if (!french.hasDictionary())
            QSKIP("no French dictionary installed");
        makeView();
        view->setSpellChecker(&french);
        view->setPlainText(u"Bonjuor, 3 posts demain pour Lumen et lundii"_s);
        // The word being typed at the caret is left alone.
        QCOMPARE(view->misspelledWords(), (QList<std::pair<int, int>>{{0, 7}}));
        type(u" "_s);
        QCOMPARE(view->misspelledWords(), (QList<std::pair<int, int>>{{0, 7}, {34, 6}}));
        bool underlined = false;
        for (const QTextLayout::FormatRange &range : view->document()->firstBlock().layout()->formats())
            underlined = underlined
                         || (range.start == 0 && range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline);
        QVERIFY(underlined);

        // Without a dictionary every word counts as correct, so nothing is underlined.
        PromptSpellChecker missing(u"/nonexistent/fr_FR.aff"_s, u"/nonexistent/fr_FR.dic"_s);
        QVERIFY(!missing.hasDictionary());
        QVERIFY(missing.isCorrect(u"Bonjuor"_s));
        view->setSpellChecker(&missing);
        QVERIFY(view->misspelledWords().isEmpty());
    }

    // Without suggestions Return submits and Shift+Return inserts a line break; with suggestions
    // visible Return and Tab accept and Down and Up move by one; Up alone does nothing. calls is
    // the comma-joined log of callbacks.
    void keyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("suggestions");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("text");
        QTest::newRow("return submits") << int(Qt::Key_Return) << 0 << false << u"submit"_s << u"ab"_s;
        QTest::newRow("shift-return breaks the line")
            << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << QString() << u"ab\n"_s;
        QTest::newRow("return accepts") << int(Qt::Key_Return) << 0 << true << u"accept"_s << u"ab"_s;
        QTest::newRow("tab accepts") << int(Qt::Key_Tab) << 0 << true << u"accept"_s << u"ab"_s;
        QTest::newRow("down moves") << int(Qt::Key_Down) << 0 << true << u"move 1"_s << u"ab"_s;
        QTest::newRow("up moves") << int(Qt::Key_Up) << 0 << true << u"move -1"_s << u"ab"_s;
        QTest::newRow("up without suggestions") << int(Qt::Key_Up) << 0 << false << QString() << u"ab"_s;
    }
    void keyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, suggestions);
        QFETCH(QString, calls);
        QFETCH(QString, text);
        makeView();
        type(u"ab"_s);
        QStringList log;
        // The flag and callbacks are set after typing, so typing ab logs nothing.
        controller->suggestionsVisible = suggestions;
        controller->onSubmit = [&log] { log.append(u"submit"_s); };
        controller->onAcceptSuggestion = [&log] { log.append(u"accept"_s); };
        controller->onMoveSelection = [&log](int step) { log.append(u"move "_s + QString::number(step)); };
        QTest::keyClick(view.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(log.join(u','), calls);
        QCOMPARE(controller->text(), text);
    }

    // In the real bar the field has neighbours that take the focus: Tab must still accept the suggestion.
    void tabAcceptsASuggestionBesideTheButtons()
    {
        auto barController = std::make_unique<PromptEditorController>();
        QNetworkAccessManager network;
        const std::unique_ptr<AssistantInputBar> shown = showBar(barController.get(), network, 600);
        QVERIFY(shown);
        AssistantInputBar &bar = *shown;
        // Makes the offscreen bar active so focus changes can be read.
        QApplication::setActiveWindow(&bar);
        bar.field()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), bar.field());

        QTest::keyClicks(bar.field(), u"Pour lu"_s);
        // lu matches only Lumen.
        QCOMPARE(bar.suggestions().size(), 1);
        QTest::keyClick(bar.field(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar.field());
        QCOMPARE(bar.field()->storageText(), u"Pour "_s + kBadge + u" "_s);
        QVERIFY(bar.suggestions().isEmpty());

        // Without suggestions Tab leaves the field as usual.
        QTest::keyClick(bar.field(), Qt::Key_Tab);
        // Focus went to a neighbour and the text did not change.
        QVERIFY(QApplication::focusWidget() != bar.field());
        QCOMPARE(bar.field()->storageText(), u"Pour "_s + kBadge + u" "_s);
    }

    // More chips than one line holds: they wrap, so every chip lies inside the bar and its cross can be clicked.
    void summaryWrapsEveryChipIntoReach()
    {
        auto barController = std::make_unique<PromptEditorController>();
        QNetworkAccessManager network;
        const std::unique_ptr<AssistantInputBar> shown = showBar(barController.get(), network, 520);
        QVERIFY(shown);
        AssistantInputBar &bar = *shown;
        // Eleven entities: a count, two projects, three days, two times and three networks.
        bar.field()->setPlainText(u"3 posts pour Petal Court et Lumen demain, lundi et mardi à 18h et 9h sur "
                                  u"Instagram, LinkedIn et Facebook"_s);
        const QList<PromptEntityChip *> chips = bar.summary()->chips();
        QCOMPARE(chips.size(), 11);
        // Gives the bar the height its layout needs at this width, so wrapped lines are not
        // clipped.
        bar.resize(520, std::max(300, bar.layout()->totalHeightForWidth(520)));
        QApplication::processEvents();
        int lines = 0;
        int lastTop = -1;
        for (PromptEntityChip *chip : chips) {
            const QRect inBar(chip->mapTo(&bar, QPoint(0, 0)), chip->size());
            QVERIFY2(bar.rect().contains(inBar), qPrintable(chip->label()));
            QVERIFY(chip->isVisible());
            // A new top edge counts as a new line, since chips come in reading order.
            lines += inBar.top() != lastTop ? 1 : 0;
            lastTop = inBar.top();
        }
        QVERIFY(lines > 1);
        // The last chip, on a further line, is removed like any other.
        PromptEntityChip *last = chips.last();
        const PromptEntity removed = last->entity();
        // Clicks the centre of the chip's cross.
        QTest::mouseClick(last, Qt::LeftButton, {}, last->removeRect().center().toPoint());
        QVERIFY(barController->ignored().contains(removed.key()));
        QCOMPARE(bar.summary()->chips().size(), 10);
        // The chips that stay are the same widgets: only the removed one leaves.
        QCOMPARE(bar.summary()->chips(), chips.mid(0, 10));
    }

    // The send gate and suggestion keys in the full bar, then removal through a summary chip.
    void barSuggestsInsertsAndGatesSending()
    {
        auto barController = std::make_unique<PromptEditorController>();
        QNetworkAccessManager network;
        int sent = 0;
        AssistantInputBar bar(
            barController.get(), [&sent] { ++sent; },
            std::make_unique<DictationService>(
                TranscriptionClient(QUrl(u"http://127.0.0.1:9/v1"_s), u"whisper-1"_s, &network)));
        bar.setProjects({{petal(), u"Salons"_s},
                         {{u"p3"_s, u"Perle"_s, u"111111"_s, std::nullopt}, QString()},
                         {lumen(), QString()}});
        bar.resize(600, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.field()->setFocus();
        // An empty field cannot be sent, by button or by Return.
        QVERIFY(!bar.sendButton()->isEnabled());
        QTest::keyClick(bar.field(), Qt::Key_Return);
        QCOMPARE(sent, 0);

        QTest::keyClicks(bar.field(), u"Pour @pe"_s);
        // pe matches Petal Court and Perle, not Lumen.
        QCOMPARE(bar.suggestions().size(), 2);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(bar.field(), Qt::Key_Down);
        // Down stops at the last row instead of wrapping, and Up stops at the first.
        QCOMPARE(bar.highlighted(), 1);
        QTest::keyClick(bar.field(), Qt::Key_Up);
        QTest::keyClick(bar.field(), Qt::Key_Up);
        QCOMPARE(bar.highlighted(), 0);
        QTest::keyClick(bar.field(), Qt::Key_Down);
        QTest::keyClicks(bar.field(), u"r"_s); // the list changes: back to the first row
        QCOMPARE(bar.suggestions().size(), 1);
        QCOMPARE(bar.highlighted(), 0);
        // With suggestions open Return accepts instead of sending: @per becomes the badge and a
        // space, and the controller text names Perle.
        QTest::keyClick(bar.field(), Qt::Key_Return);
        QCOMPARE(sent, 0);
        QCOMPARE(bar.field()->storageText(), u"Pour "_s + kBadge + u" "_s);
        QCOMPARE(barController->text(), u"Pour Perle "_s);
        QVERIFY(bar.suggestions().isEmpty());

        QVERIFY(bar.sendButton()->isEnabled());
        // While working, send and mic are disabled and Return does nothing.
        bar.setWorking(true);
        QVERIFY(!bar.sendButton()->isEnabled());
        QVERIFY(!bar.micButton()->isEnabled());
        QTest::keyClick(bar.field(), Qt::Key_Return);
        QCOMPARE(sent, 0);
        bar.setWorking(false);
        // With AI unavailable, send is disabled and the field is read-only; once it is back,
        // Return sends once.
        bar.setAIAvailable(false);
        QVERIFY(!bar.sendButton()->isEnabled());
        QVERIFY(bar.field()->isReadOnly());
        bar.setAIAvailable(true);
        QTest::keyClick(bar.field(), Qt::Key_Return);
        QCOMPARE(sent, 1);

        // The summary lists the entities; removing a chip dismisses exactly that one.
        bar.field()->setPlainText(u"3 posts demain"_s);
        QCOMPARE(bar.summary()->chips().size(), 2);
        QVERIFY(!bar.summary()->showsHint());
        // Chip 1 is the day, after the count.
        const PromptEntity day = bar.summary()->chips()[1]->entity();
        QTest::mouseClick(bar.summary()->chips()[1], Qt::LeftButton, {},
                          bar.summary()->chips()[1]->removeRect().center().toPoint());
        QVERIFY(barController->ignored().contains(day.key()));
        QCOMPARE(barController->entities().size(), 1);
        // The chip list follows through the event loop, hence the waited compare.
        QTRY_COMPARE(bar.summary()->chips().size(), 1);
    }
};

VESKO_GUI_TEST_MAIN(tst_PromptTextView)
#include "tst_PromptTextView.moc"
