// The assistant page's moving parts offscreen: the thinking timeline keeping its rows as the steps advance and
// resting when hidden, the shimmering dots' phases, a spring value ending on the last target asked, the proposals'
// grid spacing cards by their faces, idea requests cut to three lines, the questions form's choices, the detected
// chips' hover lift and the suggestion panel following its list.
#include "support/TestMain.h"
#include "ui/assistant/AssistantInputBar.h"
#include "ui/assistant/DetectedSummary.h"
#include "ui/assistant/DictationService.h"
#include "ui/assistant/IdeaCard.h"
#include "ui/assistant/PromptEditorController.h"
#include "ui/assistant/PromptEntityChip.h"
#include "ui/assistant/PromptTextView.h"
#include "ui/assistant/QuestionsForm.h"
#include "ui/assistant/ShimmerDots.h"
#include "ui/assistant/SpringValue.h"
#include "ui/assistant/ThinkingTimeline.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/CardGridLayout.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

class tst_AssistantMotion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void timelineKeepsItsRowsAndRestsWhenHidden()
    {
        QWidget window;
        auto *timeline = new ThinkingTimeline(&window);
        window.resize(500, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(timeline->rowCount(), 1);
        QVERIFY(timeline->dots()->isShimmering());
        QVERIFY(timeline->currentPulse()->isPulsing());
        ShimmerDots *firstDots = timeline->dots();

        // Steps arriving faster than their motion: every row is there, only the last one is current.
        timeline->setCurrent(AssistantStep::dates);
        timeline->setCurrent(AssistantStep::writing);
        QCOMPARE(timeline->rowCount(), 3);
        QVERIFY(firstDots->isHidden()); // the finished step lost its dots
        QVERIFY(timeline->dots()->isShimmering());
        QVERIFY(isMovingWithin(timeline));

        // Hidden mid-motion: everything ends at rest and nothing runs.
        timeline->hide();
        QVERIFY(!isMovingWithin(timeline));
        QVERIFY(!timeline->dots()->isShimmering());
        QVERIFY(!timeline->currentPulse()->isPulsing());
        timeline->show();
        QVERIFY(timeline->dots()->isShimmering());
        QVERIFY(timeline->currentPulse()->isPulsing());

        // The next request starts again from its first step.
        timeline->setCurrent(AssistantStep::checking);
        QCOMPARE(timeline->rowCount(), 4);
        timeline->setCurrent(AssistantStep::reading);
        QCOMPARE(timeline->rowCount(), 1);
    }

    void shimmerPhases_data()
    {
        QTest::addColumn<int>("dot");
        QTest::addColumn<int>("ms");
        QTest::addColumn<double>("opacity");
        QTest::newRow("first dot starts low") << 0 << 0 << 0.25;
        QTest::newRow("first dot halfway up") << 0 << 250 << 0.625;
        QTest::newRow("first dot high after half a second") << 0 << 500 << 1.0;
        QTest::newRow("first dot low again after a second") << 0 << 1000 << 0.25;
        QTest::newRow("second dot waits 0.15 s") << 1 << 150 << 0.25;
        QTest::newRow("second dot high at 0.65 s") << 1 << 650 << 1.0;
        QTest::newRow("third dot waits 0.3 s") << 2 << 300 << 0.25;
        QTest::newRow("third dot high at 0.8 s") << 2 << 800 << 1.0;
    }
    void shimmerPhases()
    {
        QFETCH(int, dot);
        QFETCH(int, ms);
        QFETCH(double, opacity);
        QVERIFY2(qAbs(ShimmerDots::opacityAt(dot, ms) - opacity) < 1e-6,
                 qPrintable(QString::number(ShimmerDots::opacityAt(dot, ms))));
    }

    void springValueEndsOnTheLastTarget()
    {
        QWidget owner;
        owner.resize(40, 40);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        SpringValue value(0, &owner);
        QList<qreal> seen;
        value.onChange([&seen](qreal v) { seen << v; });
        value.moveTo(1);
        QTest::qWait(40);
        value.moveTo(0.5); // asked again mid-motion
        QTRY_VERIFY(!hasRunningSprings(&value));
        QCOMPARE(value.value(), 0.5);
        QVERIFY(seen.size() > 2); // it moved, it did not jump

        // Hidden: the value lands at once, and a motion running when hiding ends on its target.
        value.moveTo(1);
        owner.hide();
        QVERIFY(!hasRunningSprings(&value));
        QCOMPARE(value.value(), 1.0);
        value.moveTo(0);
        QVERIFY(!hasRunningSprings(&value));
        QCOMPARE(value.value(), 0.0);
    }

    // Cards are 12 apart and flush with the column as drawn, whatever room their shadows take.
    void gridSpacesCardsByTheirFaces()
    {
        QWidget column;
        column.resize(560 + 40, 800);
        auto *grid = new CardGridLayout(250, 12);
        auto *holder = new QWidget(&column);
        holder->setGeometry(20, 0, 560, 800);
        holder->setLayout(grid);
        grid->setContentsMargins(0, 0, 0, 0);
        QList<CardFrame *> cards;
        for (int i = 0; i < 3; ++i) {
            auto *card = new CardFrame(14, true, holder);
            card->setMinimumHeight(100 + 10 * i);
            grid->addWidget(card);
            cards << card;
        }
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        grid->setGeometry(QRect(0, 0, 560, 800));
        const QMargins shadow = CardGridLayout::cardShadowMargins();
        const auto face = [&](int i) { return cards[i]->geometry().marginsRemoved(shadow); };
        QCOMPARE(grid->columnsFor(560), 2);
        QCOMPARE(face(1).left() - face(0).right() - 1, 12);
        QCOMPARE(face(0).left(), 0);
        QCOMPARE(face(1).right() + 1, 560);
        // One row, one height: the taller card's.
        QCOMPARE(face(0).height(), face(1).height());
        QCOMPARE(face(2).top() - face(0).bottom() - 1, 12);
        QCOMPARE(grid->heightForWidth(560), face(2).bottom() + 1 - face(0).top());

        cards[1]->hide(); // a deleted post's card takes no place
        grid->setGeometry(QRect(0, 0, 560, 800));
        QCOMPARE(face(2).top(), face(0).top());
        QCOMPARE(face(2).left() - face(0).right() - 1, 12);
    }

    void ideaPromptsStopAtThreeLines()
    {
        const QFont font = Theme::systemFont(11);
        const QString longPrompt = u"Prépare une série de publications sur les coulisses de l'atelier, avec des "
                                   u"portraits de l'équipe, les outils, les matières, les gestes du métier, un "
                                   u"avant-après et une invitation à venir nous voir samedi pour la journée portes "
                                   u"ouvertes, sans oublier les horaires et l'adresse."_s;
        const QStringList lines = IdeaCard::promptLinesFor(longPrompt, font, 220);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().endsWith(u"…"_s));
        for (const QString &line : lines)
            QVERIFY(QFontMetricsF(font).horizontalAdvance(line) <= 220.5);
        QCOMPARE(IdeaCard::promptLinesFor(u"Deux posts demain"_s, font, 220), QStringList{u"Deux posts demain"_s});
        QVERIFY(IdeaCard::promptLinesFor(QString(), font, 220).isEmpty());
    }

    // Choices move with the spring (chip fill and tick, the number's colour); a second answer to the same question
    // mid-motion ends on it alone; the send button waits smaller until the last answer, then grows to full size;
    // hiding the form ends every motion where it was going.
    void questionsFormMovesItsChoices()
    {
        QList<AssistantPlan::Question> questions(2);
        questions[0].id = u"ton"_s;
        questions[0].question = u"Quel ton ?"_s;
        questions[0].options = {u"Chaleureux"_s, u"Sobre"_s};
        questions[1].id = u"jour"_s;
        questions[1].question = u"Quel jour ?"_s;
        questions[1].options = {u"Lundi"_s, u"Mardi"_s};
        QStringList sent;
        QWidget window;
        auto *form = new QuestionsForm(
            questions, [&sent](const QString &text) { sent << text; }, &window);
        form->setGeometry(0, 0, 520, 400);
        window.resize(520, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto sendScale = [form] {
            const auto *effect = qobject_cast<MotionEffect *>(form->sendButton()->graphicsEffect());
            return effect ? effect->scale() : 1.0;
        };
        QCOMPARE(sendScale(), 0.97);
        QAbstractButton *first = form->chip(0, 0);

        form->choose(0, u"Chaleureux"_s);
        QVERIFY(form->chosenAmount(0, 0) < 1); // it moves, it does not jump
        QVERIFY(isMovingWithin(form));
        QTest::qWait(40);
        form->choose(0, u"Sobre"_s);
        QTRY_VERIFY(!isMovingWithin(form));
        QCOMPARE(form->chip(0, 0), first); // the same chips, not new ones
        QCOMPARE(form->chosenAmount(0, 0), 0.0);
        QCOMPARE(form->chosenAmount(0, 1), 1.0);
        QCOMPARE(form->answeredAmount(0), 1.0);
        QCOMPARE(form->answeredAmount(1), 0.0);
        QCOMPARE(form->progressText(), u"1/2"_s);
        QCOMPARE(sendScale(), 0.97);
        QVERIFY(!form->sendButton()->isEnabled());

        form->choose(1, u"Mardi"_s);
        QVERIFY(isInMotion(form->sendButton()));
        form->hide();
        QVERIFY(!isMovingWithin(form));
        QCOMPARE(form->chosenAmount(1, 1), 1.0);
        QCOMPARE(form->answeredAmount(1), 1.0);
        QCOMPARE(sendScale(), 1.0);
        QVERIFY(form->sendButton()->isEnabled());
        form->show();
        QTest::mouseClick(form->sendButton(), Qt::LeftButton);
        QCOMPARE(sent, QStringList{u"Quel ton ? → Sobre\nQuel jour ? → Mardi"_s});

        // Answered: the progress row goes, the chosen chips keep their look, the chips take no more taps.
        form->setDisabledForm(true);
        QVERIFY(form->progressRow()->isHidden());
        QCOMPARE(form->chosenAmount(0, 1), 1.0);
        QVERIFY(!form->chip(0, 0)->isEnabled());
    }

    // Hovered, a chip is drawn a little larger over a shadow of its tint, beyond its own rectangle; left, it rests
    // and is drawn directly again. Hovered while it still grows in, its entrance ends first.
    void detectedChipLiftsOnHover()
    {
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette white = window.palette();
        white.setColor(QPalette::Window, Qt::white);
        window.setPalette(white);
        PromptEntity entity;
        entity.kind = PromptEntity::Kind::time;
        entity.text = u"18h"_s;
        entity.hour = 18;
        auto *chip = new PromptEntityChip(
            entity, {}, true, false, [] {}, &window);
        chip->move(30, 20);
        chip->resize(chip->sizeHint());
        window.resize(200, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint below(chip->geometry().center().x(), chip->geometry().bottom() + 3);
        QCOMPARE(window.grab().toImage().pixelColor(below), QColor(Qt::white));

        QVERIFY(enterWithSpring(chip, MotionStart{0, 0, 0.6}, Spring::app));
        QEnterEvent enter(QPointF(5, 5), QPointF(35, 25), QPointF(35, 25));
        QApplication::sendEvent(chip, &enter);
        QVERIFY(!isInMotion(chip));
        QTRY_COMPARE(chip->liftAmount(), 1.0);
        QVERIFY(chip->graphicsEffect());
        QVERIFY(window.grab().toImage().pixelColor(below) != QColor(Qt::white));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(chip, &leave);
        QTRY_COMPARE(chip->liftAmount(), 0.0);
        QTRY_VERIFY(!chip->graphicsEffect());
        QCOMPARE(window.grab().toImage().pixelColor(below), QColor(Qt::white));
    }

    // A list that changes while the panel stays moves its height with the spring instead of jumping; at rest, or
    // hidden mid-motion, the panel takes the height of its rows with no constraint left behind.
    void suggestionPanelFollowsItsList()
    {
        PromptEditorController controller;
        QNetworkAccessManager network;
        AssistantInputBar bar(
            &controller, [] {},
            std::make_unique<DictationService>(
                TranscriptionClient(QUrl(u"http://127.0.0.1:9/v1"_s), u"whisper-1"_s, &network)));
        bar.setProjects({{{u"p1"_s, u"Petal Court"_s, u"C2417F"_s, std::nullopt}, u"Salons"_s},
                         {{u"p2"_s, u"Perle"_s, u"111111"_s, std::nullopt}, QString()},
                         {{u"p3"_s, u"Pépite"_s, u"E0872B"_s, std::nullopt}, QString()}});
        bar.resize(600, 400);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.field()->setFocus();
        QWidget *panel = bar.suggestionPanel();
        QTest::keyClicks(bar.field(), u"Pour pe"_s);
        QTRY_VERIFY(!isMovingWithin(&bar));
        QCOMPARE(bar.suggestions().size(), 3);
        const int three = panel->height();

        QTest::keyClicks(bar.field(), u"r"_s);
        QCOMPARE(bar.suggestions().size(), 1);
        QVERIFY(isMovingWithin(&bar));
        QCOMPARE(panel->height(), three); // from where it was
        QTRY_VERIFY(!isMovingWithin(&bar));
        // Released at rest, the panel takes its rows' height at the layout's next pass.
        QTRY_COMPARE(panel->height(), panel->sizeHint().height());
        QVERIFY(!isMovingWithin(&bar));
        QVERIFY(panel->height() < three);
        QCOMPARE(panel->maximumHeight(), QWIDGETSIZE_MAX);

        QTest::keyClick(bar.field(), Qt::Key_Backspace);
        QVERIFY(isMovingWithin(&bar));
        bar.hide();
        QVERIFY(!isMovingWithin(&bar));
        QCOMPARE(panel->maximumHeight(), QWIDGETSIZE_MAX);
        QCOMPARE(panel->minimumHeight(), 0);
    }
};

VESKO_GUI_TEST_MAIN(tst_AssistantMotion)
#include "tst_AssistantMotion.moc"
