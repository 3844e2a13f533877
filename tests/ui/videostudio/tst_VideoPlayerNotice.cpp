// Without Qt Multimedia the player cannot show a video: it says so in French in place of the picture, only while it
// has a video to show; with the media module it says nothing.
#include "ui/common/MediaModule.h"
#include "ui/videostudio/VideoPlayerView.h"

#include "support/TestMain.h"
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

class tst_VideoPlayerNotice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saysWhyItCannotPlay()
    {
        VideoPlayerView player(static_cast<MediaModule *>(nullptr));
        QVERIFY(player.unavailableText().isEmpty()); // nothing asked yet
        player.play(u"/tmp/rendu.mp4"_s);
        QCOMPARE(player.unavailableText(),
                 u"Lecture impossible : Qt Multimedia n'a pas pu être chargé sur cet ordinateur. La vidéo est bien "
                 u"enregistrée ; ouvre-la avec un autre lecteur."_s);
        player.play({});
        QVERIFY(player.unavailableText().isEmpty());
    }

    void playsWithTheModule()
    {
        MediaModule *media = MediaModule::instance();
        if (!media)
            QSKIP("the media module is not built beside this test");
        VideoPlayerView player(media);
        player.play(u"/tmp/rendu.mp4"_s);
        QVERIFY(player.unavailableText().isEmpty());
        player.play({});
    }
};

VESKO_GUI_TEST_MAIN(tst_VideoPlayerNotice)
#include "tst_VideoPlayerNotice.moc"
