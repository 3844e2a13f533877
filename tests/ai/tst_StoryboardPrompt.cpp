#include "ai/StoryboardPrompt.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/TestMain.h"

#include <QLocale>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {
using Kind = VideoStoryboard::SceneKind;

VideoStoryboard::Scene scene(Kind kind, qint64 index, double duration = 3.0)
{
    VideoStoryboard::Scene s;
    s.kind = kind;
    s.screenshotIndex = index;
    s.duration = duration;
    s.headline = u"Titre"_s;
    return s;
}
} // namespace

Q_DECLARE_METATYPE(VideoStoryboard::Scene)

class tst_StoryboardPrompt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalisesScenes_data();
    void normalisesScenes();
    void screenshotRule_data();
    void screenshotRule();
};

void tst_StoryboardPrompt::normalisesScenes_data()
{
    QTest::addColumn<VideoStoryboard::Scene>("in");
    QTest::addColumn<int>("screenshots");
    QTest::addColumn<VideoStoryboard::Scene>("out");

    QTest::newRow("too short") << scene(Kind::title, -1, 0.5) << 0 << scene(Kind::title, -1, 1.5);
    QTest::newRow("too long") << scene(Kind::stat, -1, 12) << 0 << scene(Kind::stat, -1, 8);
    QTest::newRow("screenshot without screenshots becomes a title")
        << scene(Kind::screenshot, 2) << 0 << scene(Kind::title, -1);
    QTest::newRow("screenshot with a negative count becomes a title")
        << scene(Kind::screenshot, 0) << -1 << scene(Kind::title, -1);
    QTest::newRow("index past the end") << scene(Kind::screenshot, 5) << 3 << scene(Kind::screenshot, 0);
    QTest::newRow("index equal to the count") << scene(Kind::screenshot, 3) << 3 << scene(Kind::screenshot, 0);
    QTest::newRow("index in range") << scene(Kind::screenshot, 2) << 3 << scene(Kind::screenshot, 2);
    QTest::newRow("negative index stays") << scene(Kind::screenshot, -1) << 3 << scene(Kind::screenshot, -1);
    QTest::newRow("title keeps its index") << scene(Kind::title, 7) << 3 << scene(Kind::title, 7);
}

void tst_StoryboardPrompt::normalisesScenes()
{
    QFETCH(VideoStoryboard::Scene, in);
    QFETCH(int, screenshots);
    QFETCH(VideoStoryboard::Scene, out);
    VideoStoryboard board;
    board.scenes = {in};
    board.callToAction = u"Go"_s;
    const VideoStoryboard normal = StoryboardPrompt::normalized(board, 4, screenshots);
    QCOMPARE(normal.scenes.size(), 1);
    QCOMPARE(normal.scenes.first(), out);
    QCOMPARE(normal.callToAction, u"Go"_s);
}

void tst_StoryboardPrompt::screenshotRule_data()
{
    QTest::addColumn<int>("screenshots");
    QTest::addColumn<QString>("line");
    QTest::newRow("none") << 0
                          << u"Captures disponibles : 0. N'utilise pas de scène screenshot ; screenshotIndex = -1."_s;
    QTest::newRow("one")
        << 1
        << u"Captures disponibles : 1. Utilise au moins une scène screenshot avec screenshotIndex entre "
           u"0 et 0."_s;
}

void tst_StoryboardPrompt::screenshotRule()
{
    QFETCH(int, screenshots);
    QFETCH(QString, line);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const auto context = ModelContext::openInMemory(veskoSchema());
    Project *project = context->insert(std::make_unique<Project>(u"M"_s, QString(), u"✨"_s, u"000000"_s));
    const AITextRequest request = StoryboardPrompt::request(u"b"_s, *project, 4, screenshots, u"avant / après"_s);
    QVERIFY2(request.system.split(u'\n').contains(line), qPrintable(request.system));
    QVERIFY(request.system.contains(u"\nMarque : M\nÉcris un storyboard"_s));
    QVERIFY(request.prompt.contains(u"\nAngle créatif imposé pour cette version : avant / après. Ne réutilise"_s));
    QCOMPARE(request.maxTokens, 4000);
}

VESKO_TEST_MAIN(tst_StoryboardPrompt)
#include "tst_StoryboardPrompt.moc"
