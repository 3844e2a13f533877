// The project badge and the cached logo image: a logo covers the square, a project without logo shows its emoji
// on its colour, a removed or replaced logo is followed at once.
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/designsystem/ProjectLogo.h"

#include "support/ImageBytes.h"
#include "support/TestMain.h"
#include <QApplication>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

namespace {

// A wide logo (3:2): left third red, middle third green, right third blue.
QByteArray wideLogo(QColor middle = Qt::green)
{
    QImage image(150, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 50, 100, Qt::red);
    painter.fillRect(50, 0, 50, 100, middle);
    painter.fillRect(100, 0, 50, 100, Qt::blue);
    return test::pngOf(image);
}

QImage badge(const Project &project)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    ProjectBadge::paint(painter, QRectF(0, 0, 40, 40), project, 6);
    return image;
}

} // namespace

class tst_ProjectBadge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logoCoversTheSquare()
    {
        auto context = ModelContext::openInMemory(veskoSchema());
        auto *project = context->insert(std::make_unique<Project>(u"Atelier"_s, QString(), u"🥐"_s, u"FF8800"_s));
        auto *kit = context->insert(BrandKit::makeDefault(u"FF8800"_s));
        project->setBrandKit(kit);
        kit->setLogoData(wideLogo());

        const std::optional<QImage> logo = projectLogoImage(*project);
        QVERIFY(logo);
        QCOMPARE(logo->size(), QSize(256, 256));
        // The wide logo fills the height and is cut equally left and right: the middle third fills the centre,
        // what shows of the outer thirds is cut equally.
        QCOMPARE(QColor(logo->pixel(128, 128)), QColor(Qt::green));
        QCOMPARE(QColor(logo->pixel(2, 128)), QColor(Qt::red));
        QCOMPARE(QColor(logo->pixel(253, 128)), QColor(Qt::blue));
        QCOMPARE(QColor(badge(*project).pixel(20, 20)), QColor(Qt::green));

        // A replacement of exactly the same size is shown too, not the cached image.
        kit->setLogoData(wideLogo(Qt::yellow));
        QCOMPARE(QColor(projectLogoImage(*project)->pixel(128, 128)), QColor(Qt::yellow));

        // Removing the logo goes back to the emoji on the colour wash.
        kit->setLogoData(std::nullopt);
        QVERIFY(!projectLogoImage(*project));
        const QColor corner = badge(*project).pixel(3, 20);
        QVERIFY2(corner.red() > corner.blue() + 20, qPrintable(corner.name()));
    }

    void withoutKitOrWithBadBytes()
    {
        auto context = ModelContext::openInMemory(veskoSchema());
        auto *project = context->insert(std::make_unique<Project>(u"Sans kit"_s, QString(), u"🌿"_s, u"1A7F45"_s));
        QVERIFY(!projectLogoImage(*project));
        auto *kit = context->insert(BrandKit::makeDefault(u"1A7F45"_s));
        project->setBrandKit(kit);
        QVERIFY(!projectLogoImage(*project));
        kit->setLogoData("not an image"_ba);
        QVERIFY(!projectLogoImage(*project));
        // The wash: white blended with 16 % of the project's green.
        const QColor wash = badge(*project).pixel(3, 20);
        QVERIFY2(wash.green() > wash.red() && wash.red() < 255, qPrintable(wash.name()));
    }

    void widgetDrawsNothingOnceTheProjectIsGone()
    {
        auto context = ModelContext::openInMemory(veskoSchema());
        auto *project = context->insert(std::make_unique<Project>(u"Éphémère"_s, QString(), u"⭐"_s, u"5B5CF6"_s));
        ProjectBadge widget(*context, *project, 20, 6);
        QCOMPARE(widget.size(), QSize(20, 20));
        context->deleteObject(project);
        widget.grab(); // must not touch the deleted project
    }
};

VESKO_GUI_TEST_MAIN(tst_ProjectBadge)
#include "tst_ProjectBadge.moc"
