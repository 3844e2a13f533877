// The assistant page's moving parts offscreen: the thinking timeline keeping its rows as the steps advance and
// resting when hidden, the shimmering dots' phases, a spring value ending on the last target asked, the proposals'
// grid spacing cards by their faces, and idea requests cut to three lines.
#include "support/TestMain.h"
#include "ui/assistant/CardGridLayout.h"
#include "ui/assistant/IdeaCard.h"
#include "ui/assistant/ShimmerDots.h"
#include "ui/assistant/SpringValue.h"
#include "ui/assistant/ThinkingTimeline.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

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
};

VESKO_GUI_TEST_MAIN(tst_AssistantMotion)
#include "tst_AssistantMotion.moc"
