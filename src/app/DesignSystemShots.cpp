#include "app/DesignSystemShots.h"

#include "ai/AIService.h"
#include "app/AppContainer.h"
#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/DesignSystemDraft.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/BrandPreview.h"
#include "ui/designsystem/DesignSystemGenerations.h"
#include "ui/designsystem/DesignSystemHub.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QByteArray designShotPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray designShotLogo(QColor fill, QColor mark, const QString &letter)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, 256, 256), 60, 60);
    painter.setPen(mark);
    painter.setFont(Theme::systemFont(150, QFont::Bold));
    painter.drawText(QRectF(0, 0, 256, 256), Qt::AlignCenter, letter);
    painter.end();
    return designShotPng(image);
}

// A made-up booking screen, as a product capture would show it.
QByteArray designShotScreen(QColor accent, int variant)
{
    QImage image(1200, 750, QImage::Format_RGB32);
    image.fill(QColor(0xF7, 0xF6, 0xF2));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, 1200, 90), accent);
    painter.setPen(Qt::white);
    painter.setFont(Theme::systemFont(40, QFont::Bold));
    painter.drawText(QRect(40, 0, 800, 90), Qt::AlignVCenter, u"Petalcourt"_s);
    for (int i = 0; i < 3; ++i) {
        const QRect card(40 + i * 380, 140 + (variant * 40) % 80, 340, 520);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(card, 24, 24);
        painter.setBrush(accent.lighter(150 + 20 * i));
        painter.drawRoundedRect(card.adjusted(20, 20, -20, -300), 18, 18);
        painter.setBrush(QColor(0xDD, 0xDB, 0xD5));
        for (int line = 0; line < 4; ++line)
            painter.drawRoundedRect(QRect(card.left() + 20, card.top() + 250 + line * 50, 260 - line * 40, 22), 11, 11);
    }
    painter.end();
    return designShotPng(image);
}

Project *designShotRichProject(ModelContext &store)
{
    auto *project = store.insert(
        std::make_unique<Project>(u"Petalcourt"_s, u"Fleurs de saison livrées à vélo"_s, u"🌷"_s, u"D9466F"_s));
    project->setSummary(u"Fleuriste de quartier à Lyon : bouquets de saison livrés à vélo le jour même."_s);
    auto *kit = store.insert(BrandKit::makeDefault(u"D9466F"_s));
    project->setBrandKit(kit);
    kit->setLogoData(designShotLogo(QColor(0xD9, 0x46, 0x6F), Qt::white, u"P"_s));
    kit->setLogoDarkData(designShotLogo(QColor(0x14, 0x12, 0x10), QColor(0xF4, 0xC7, 0xD3), u"P"_s));
    kit->setSecondaryColorHex(u"2F6B4F"_s);
    kit->setAccentColorHex(u"F2B33D"_s);
    kit->setBackgroundColorHex(u"FFF7F2"_s);
    kit->setExtraColorsHex({u"F4C7D3"_s, u"8FB8A2"_s});
    kit->setHeadlineFont(u"Inter"_s);
    kit->setBodyFont(u"SF Pro Text"_s);
    kit->setAccentFont(u"DejaVu Serif"_s);
    kit->setToneOfVoice(u"Chaleureux et poétique, jamais mièvre. On tutoie."_s);
    kit->setAudienceDescription(u"Citadins de 25 à 45 ans qui offrent des fleurs pour le plaisir."_s);
    kit->setVoiceDo({u"Parler des saisons"_s, u"Nommer les fleurs"_s});
    kit->setVoiceDont({u"Promesses exagérées"_s});
    kit->setKeywords({u"bouquet de saison"_s, u"livraison à vélo"_s, u"circuit court"_s});
    kit->setBannedWords({u"révolutionnaire"_s, u"pas cher"_s});
    kit->setSlogans({u"La saison, livrée à vélo"_s, u"Des fleurs qui ont poussé près d'ici"_s});
    kit->setCallsToAction({u"Commander un bouquet"_s});
    kit->setValueProps({u"Fleurs cueillies à moins de 80 km"_s, u"Livraison le jour même"_s});
    kit->setPromoTexts({u"Cette semaine, les pivoines arrivent : 10 % sur les bouquets avec le code PIVOINE."_s});
    kit->setHashtags({u"fleuristelyon"_s, u"fleursdesaison"_s, u"petalcourt"_s});
    kit->setImageStyle(u"Lumière naturelle, fonds pastel, gros plans sur les pétales."_s);
    kit->setVisualDont(u"Photos de banque d'images, fonds surchargés."_s);
    for (int i = 0; i < 3; ++i) {
        auto *asset = store.insert(std::make_unique<BrandAsset>(
            BrandAsset::Kind::screenshot, designShotScreen(QColor(0xD9, 0x46, 0x6F), i), u"petalcourt.fr"_s));
        asset->setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(i - 10));
        kit->addAsset(asset);
    }
    return project;
}

void designShotSettle(int milliseconds)
{
    QEventLoop settle;
    QTimer::singleShot(milliseconds, &settle, &QEventLoop::quit);
    settle.exec();
}

} // namespace

QStringList designSystemShotNames()
{
    QStringList names;
    for (const QString &base : {u"design-system"_s, u"design-system-new"_s, u"design-system-hub-empty"_s,
                                u"design-system-import"_s, u"design-system-error"_s})
        names << base << base + u"-dark"_s;
    return names;
}

int drawDesignSystemShot(AppContainer &container, const QString &name)
{
    Theme::instance().setScheme(name.endsWith(u"-dark") ? ColorScheme::dark : ColorScheme::light);
    const QString base = QString(name).remove(u"-dark"_s);
    ModelContext &store = container.store();
    if (base == u"design-system-new") {
        auto *project = store.insert(
            std::make_unique<Project>(u"Atelier Brume"_s, QString(), u"🕯️"_s, u"7A5CFA"_s));
        Q_UNUSED(project);
    } else if (base != u"design-system-hub-empty") {
        designShotRichProject(store);
        store.insert(std::make_unique<Project>(u"Atelier Brume"_s, QString(), u"🕯️"_s, u"7A5CFA"_s));
    }
    store.processPendingChanges();

    AIService &ai = container.ai();
    DesignSystemGenerations generations(store, [&ai](const Project &project, QString instructions) {
        return ai.generateDesignSystemDraft(project, std::move(instructions));
    });
    DesignSystemServices services{&store, &ai, &generations, {}};
    const bool error = base == u"design-system-error";
    services.aiConfigured = [&ai, error] { return error || ai.isConfigured(ai.defaultProvider()); };
    DesignSystemHubView hub(services, container.settings());
    hub.resize(1180, base == u"design-system" ? 2700 : 900);
    hub.show();
    QApplication::processEvents();
    designShotSettle(100);
    DesignSystemPage *page = hub.editor() ? hub.editor()->page() : nullptr;
    QWidget *target = &hub;
    if (page && error) {
        page->instructionsField()->setText(u"Plus premium"_s);
        page->generateDesignSystem();
        designShotSettle(500);
    }
    if (page && base == u"design-system-import") {
        page->openWebsiteImport();
        designShotSettle(300);
        if (QDialog *sheet = page->websiteImportSheet()) {
            sheet->adjustSize();
            target = sheet;
        }
    }
    if (page && target == &hub) {
        // Let the preview's first drawing arrive.
        QEventLoop loop;
        QObject::connect(&page->preview(), &BrandPreview::imageChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        if (page->preview().image().isNull())
            loop.exec();
    }
    // The entrance of the blocks and the last transitions end.
    designShotSettle(1200);
    QDir().mkpath(u"shots"_s);
    const QString file = u"shots/%1.png"_s.arg(name);
    if (!target->grab().save(file))
        return 1;
    std::printf("%s\n", qPrintable(QDir().absoluteFilePath(file)));
    return 0;
}

} // namespace vesko
