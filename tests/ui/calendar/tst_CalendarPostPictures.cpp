// Month chips and timeline cards are drawn once per look and copied afterwards: every change a user can see (title,
// body, status, time, platforms, the project's colour, emoji or logo, the colour scheme) gives a new picture, and
// a picture copied again is the one drawn in place.
#include "model/BrandKit.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/calendar/CalendarPeriods.h"
#include "ui/calendar/CalendarPostChip.h"
#include "ui/calendar/TimelinePostCard.h"
#include "ui/theme/Theme.h"

#include "ParisTimes.h"
#include "support/ImageBytes.h"
#include "support/TestMain.h"
#include <QApplication>
#include <QPainter>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace vesko;
using namespace vesko::test;

namespace {

struct Scene {
    std::unique_ptr<ModelContext> context = ModelContext::openInMemory(veskoSchema());
    Project *project = nullptr;
    Post *post = nullptr;
    CalendarPeriods periods{CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s)};

    Scene()
    {
        project = context->insert(std::make_unique<Project>(u"Atelier"_s, QString(), u"🥐"_s, u"E8833A"_s));
        post = context->insert(std::make_unique<Post>(u"Lancement"_s, u"Le texte de la publication."_s,
                                                      QDateTime(QDate(2027, 3, 17), QTime(9, 30), paris),
                                                      PostStatus::scheduled));
        post->setProject(project);
        post->setVariants({context->insert(std::make_unique<PostVariant>(SocialPlatform::instagram, u"a"_s, true)),
                           context->insert(std::make_unique<PostVariant>(SocialPlatform::linkedin, u"b"_s, false))});
    }

    // The chip and the expanded card at a fractional position, as grids place them.
    QImage picture() const
    {
        QImage image(420, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        CalendarPostChip::paint(painter, QRectF(10.375, 10.5, 150, CalendarPostChip::height), *post, false);
        TimelinePostCard::paint(painter, QRectF(180.25, 10.125, 220, 90), *post, true, false, periods);
        return image;
    }
};

} // namespace

class tst_CalendarPostPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyVisibleChangeRedraws_data();
    void everyVisibleChangeRedraws();
    void aCopiedPictureIsTheOneDrawnInPlace();
};

using Change = std::function<void(Scene &)>;

void tst_CalendarPostPictures::everyVisibleChangeRedraws_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("title") << Change([](Scene &s) { s.post->setTitle(u"Lancement !"_s); });
    QTest::newRow("body") << Change([](Scene &s) { s.post->setBody(u"Un autre texte."_s); });
    QTest::newRow("status") << Change([](Scene &s) { s.post->setStatus(PostStatus::published); });
    QTest::newRow("time") << Change(
        [](Scene &s) { s.post->setScheduledAt(QDateTime(QDate(2027, 3, 17), QTime(9, 45), paris)); });
    QTest::newRow("platform") << Change([](Scene &s) { s.post->variants().last()->setIsEnabled(true); });
    QTest::newRow("project colour") << Change([](Scene &s) { s.project->setColorHex(u"5B5CF6"_s); });
    QTest::newRow("project emoji") << Change([](Scene &s) { s.project->setEmoji(u"🌿"_s); });
    QTest::newRow("project logo") << Change([](Scene &s) {
        auto *kit = s.context->insert(BrandKit::makeDefault(u"E8833A"_s));
        s.project->setBrandKit(kit);
        kit->setLogoData(test::filledPng(QSize(64, 64), QColor(Qt::darkGreen)));
    });
    QTest::newRow("colour scheme") << Change([](Scene &) { Theme::instance().setScheme(ColorScheme::dark); });
}

void tst_CalendarPostPictures::everyVisibleChangeRedraws()
{
    QFETCH(Change, change);
    Theme::instance().setScheme(ColorScheme::light);
    Scene scene;
    const QImage before = scene.picture();
    QCOMPARE(scene.picture(), before); // the copy of a cached picture
    change(scene);
    const QImage after = scene.picture();
    Theme::instance().setScheme(ColorScheme::light);
    QVERIFY(after != before);
}

// A logo replaced by another of the same size, then the post drawn again: the new logo shows, and a picture drawn
// once then copied equals a drawing on a painter that cannot use the copies (a scaled one, at scale 1).
void tst_CalendarPostPictures::aCopiedPictureIsTheOneDrawnInPlace()
{
    Scene scene;
    auto *kit = scene.context->insert(BrandKit::makeDefault(u"E8833A"_s));
    scene.project->setBrandKit(kit);
    kit->setLogoData(test::filledPng(QSize(64, 64), QColor(Qt::red)));
    const QImage red = scene.picture();
    kit->setLogoData(test::filledPng(QSize(64, 64), QColor(Qt::blue)));
    QVERIFY(scene.picture() != red);

    const QImage copied = scene.picture();
    QImage inPlace(copied.size(), copied.format());
    inPlace.fill(Qt::white);
    {
        QPainter painter(&inPlace);
        painter.scale(1.0000001, 1.0000001); // not a plain translation: drawn directly
        CalendarPostChip::paint(painter, QRectF(10.375, 10.5, 150, CalendarPostChip::height), *scene.post, false);
        TimelinePostCard::paint(painter, QRectF(180.25, 10.125, 220, 90), *scene.post, true, false, scene.periods);
    }
    // Drawn in place the text and edges go through the engine's scaled paths: antialiasing differs by a few levels.
    int worst = 0;
    for (int y = 0; y < copied.height(); ++y) {
        for (int x = 0; x < copied.width(); ++x) {
            const QRgb a = copied.pixel(x, y), b = inPlace.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    QVERIFY2(worst <= 48, qPrintable(u"a pixel differs by %1 levels"_s.arg(worst)));
}

VESKO_GUI_TEST_MAIN(tst_CalendarPostPictures)
#include "tst_CalendarPostPictures.moc"
