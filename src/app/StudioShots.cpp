/*
 * Produces the visual studio's screenshots. It seeds the store with sample projects whose brand
 * kits carry images drawn in code, opens a real StudioView, puts its state into the shot's case,
 * waits for the renderer to go idle and saves a grab under "shots/". A shot name is a base plus an
 * optional "-dark" suffix: the suffix only picks the colour scheme, and the base picks the data
 * and the studio state. studioShotLogo and studioShotScreen produce the encoded bytes the brand
 * kit stores as its logo and screenshot assets.
 */
#include "app/StudioShots.h"

#include "app/AppContainer.h"
#include "app/ShotSettle.h"
#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/studio/StudioView.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Encodes the image into an in-memory buffer in the named format and returns the bytes; the result
// of save is not checked.
QByteArray studioShotBytes(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 256-pixel rounded square with a centred letter, antialiased on a transparent background,
// returned as PNG bytes for the kit's logo.
QByteArray studioShotLogo()
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2B, 0x59, 0xFF));
    painter.drawRoundedRect(QRectF(0, 0, 256, 256), 60, 60);
    painter.setPen(Qt::white);
    painter.setFont(Theme::systemFont(150, QFont::Bold));
    painter.drawText(QRectF(0, 0, 256, 256), Qt::AlignCenter, u"F"_s);
    painter.end();
    return studioShotBytes(image, "PNG");
}

// A made-up invoicing dashboard, as a product screenshot would show it.
QByteArray studioShotScreen(const QColor &accent, int variant)
{
    // An opaque 1440×900 image, encoded as JPEG at the end; `accent` tints the selected menu row,
    // the first card's value and the bars.
    QImage image(1440, 900, QImage::Format_RGB32);
    image.fill(QColor(0xF7, 0xF8, 0xFB));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, 260, 900), QColor(0x14, 0x1B, 0x2D));
    painter.setPen(Qt::white);
    painter.setFont(Theme::systemFont(30, QFont::Bold));
    painter.drawText(QRect(36, 30, 200, 50), Qt::AlignLeft | Qt::AlignVCenter, u"Facturo"_s);
    painter.setFont(Theme::systemFont(20));
    const QStringList menu{u"Tableau de bord"_s, u"Factures"_s, u"Relances"_s, u"Clients"_s, u"Réglages"_s};
    for (int i = 0; i < menu.size(); ++i) {
        // `variant` picks the highlighted menu row modulo the five entries, so screens 0, 1 and 2
        // highlight the first three rows.
        if (i == variant % menu.size())
            painter.fillRect(QRect(20, 118 + i * 58, 220, 46), accent);
        painter.drawText(QRect(40, 118 + i * 58, 200, 46), Qt::AlignLeft | Qt::AlignVCenter, menu.at(i));
    }
    painter.setPen(QColor(0x14, 0x1B, 0x2D));
    painter.setFont(Theme::systemFont(36, QFont::Bold));
    painter.drawText(QRect(320, 40, 900, 60), Qt::AlignLeft | Qt::AlignVCenter, u"Encaissements de mars"_s);
    for (int i = 0; i < 3; ++i) {
        const QRect card(320 + i * 360, 130, 330, 150);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(card, 18, 18);
        painter.setPen(i == 0 ? accent : QColor(0x4B, 0x55, 0x63));
        painter.setFont(Theme::systemFont(44, QFont::Bold));
        const QStringList values{u"42 180 €"_s, u"-63 %"_s, u"12 j"_s};
        painter.drawText(card.adjusted(28, 20, -20, -60), Qt::AlignLeft | Qt::AlignVCenter, values.at(i));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRect(320, 320, 1060, 520), 18, 18);
    for (int i = 0; i < 12; ++i) {
        // Bar heights depend on i and variant and stay between 60 and 359 px above y = 800. For
        // variant 0, bar 0 is 60 px and bar 1 is 97 px; each variant adds 53 before the modulo, so
        // the three screenshots differ.
        const int h = 60 + ((i * 37 + variant * 53) % 300);
        QLinearGradient bar(0, 800 - h, 0, 800);
        bar.setColorAt(0, accent);
        bar.setColorAt(1, accent.lighter(160));
        painter.setBrush(bar);
        painter.drawRoundedRect(QRect(370 + i * 82, 800 - h, 46, h), 8, 8);
    }
    painter.end();
    return studioShotBytes(image, "JPEG");
}

Project *studioShotProject(ModelContext &store, const QString &name, const QString &color, bool screenshots)
{
    // insert hands back the stored object, which is then linked to its kit and filled in.
    auto *project = store.insert(std::make_unique<Project>(name, u"Vos factures, payées à temps"_s, u"🧾"_s, color));
    // The kit starts from the default for the project colour, and each field below is then set
    // explicitly.
    BrandKit *kit = store.insert(BrandKit::makeDefault(color));
    project->setBrandKit(kit);
    project->setWebsiteURL(u"https://www.facturo.fr"_s);
    kit->setPrimaryColorHex(color);
    kit->setSecondaryColorHex(u"101828"_s);
    kit->setAccentColorHex(u"FFB020"_s);
    kit->setBackgroundColorHex(u"0B1020"_s);
    kit->setHeadlineFont(u"Inter"_s);
    kit->setBodyFont(u"Inter"_s);
    kit->setLogoData(studioShotLogo());
    kit->setSlogans({u"Vos factures payées 3x plus vite"_s});
    kit->setValueProps({u"Relances automatiques, paiement en ligne et suivi en temps réel."_s});
    kit->setCallsToAction({u"Essai gratuit"_s});
    if (screenshots) {
        for (int i = 0; i < 3; ++i) {
            kit->addAsset(store.insert(std::make_unique<BrandAsset>(
                BrandAsset::Kind::screenshot, studioShotScreen(QColor(u'#' + color), i), QString())));
        }
    }
    return project;
}

} // namespace

QStringList studioShotNames()
{
    QStringList names;
    // Seven bases, each also with "-dark", giving fourteen names.
    for (const QString &base : {u"studio"_s, u"studio-product"_s, u"studio-warning"_s, u"studio-working"_s,
                                u"studio-error"_s, u"studio-landscape"_s, u"studio-empty"_s})
        names << base << base + u"-dark"_s;
    return names;
}

int drawStudioShot(AppContainer &container, const QString &name)
{
    // The scheme is set before any view exists, so the view draws in it from its first paint.
    Theme::instance().setScheme(name.endsWith(u"-dark") ? ColorScheme::dark : ColorScheme::light);
    // Every "-dark" is removed; from here on only the base decides the data and the state.
    const QString base = QString(name).remove(u"-dark"_s);
    ModelContext &store = container.store();
    // studio-empty seeds no project. studio-warning seeds the first project without screenshots,
    // so its mobile product template has none to show.
    if (base != u"studio-empty") {
        studioShotProject(store, u"Facturo"_s, u"2B59FF"_s, base != u"studio-warning");
        studioShotProject(store, u"Boulangerie Lumen"_s, u"E0872B"_s, false);
    }
    // Pending inserts are processed before the view is built, so its queries see both projects.
    store.processPendingChanges();

    // "Vidéos" opens the video studio in the application: offered here too, so the switch is drawn as a user sees it.
    StudioView view(
        StudioServices{store,
                       container.ai(),
                       {},
                       {},
                       [](QWidget *, const PersistentIdentifier &, const QString &, const QList<QByteArray> &) {}});
    // A fixed size gives every shot the same dimensions.
    view.resize(1320, 900);
    view.show();
    // One pass of events lets the shown view lay itself out before its state is changed.
    QApplication::processEvents();
    StudioState &state = view.state();
    if (base == u"studio-product") {
        state.setTemplate(VisualTemplate::productDesktop);
        state.selectShot(1);
    } else if (base == u"studio-warning") {
        state.setTemplate(VisualTemplate::productMobile);
        state.setFormat(VisualFormat::story);
    } else if (base == u"studio-working") {
        state.setBrief(u"Annonce du paiement en ligne, 3x moins d'impayés"_s);
        // Puts the studio into its writing phase with the brief already filled in.
        state.begin(StudioState::Working::writing);
    } else if (base == u"studio-error") {
        state.setBrief(u"Annonce du paiement en ligne"_s);
        // A sample provider message shown as the studio's failure.
        state.fail(u"Le fournisseur a répondu 401 : invalid x-api-key"_s);
    } else if (base == u"studio-landscape") {
        state.setTemplate(VisualTemplate::stat);
        state.setFormat(VisualFormat::landscape);
        VisualContent content = state.content();
        content.stat = u"3x"_s;
        state.setContent(content);
    }
    // Only a project gives the renderer something to draw. idle is connected before isIdle is
    // checked, so an idle reached in between still ends the loop, and the timer caps the wait at
    // 60 s.
    if (state.project()) {
        QEventLoop loop;
        QObject::connect(&view.renderer(), &StudioRenderer::idle, &loop, &QEventLoop::quit);
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        if (!view.renderer().isIdle())
            loop.exec();
    }
    // Let the last transitions end.
    settleForShot(view, [&view] { return view.renderer().isIdle(); });
    QDir().mkpath(u"shots"_s);
    const QString file = u"shots/%1.png"_s.arg(name);
    // Exit status 1 when the grab cannot be written; on success the absolute path is printed.
    if (!view.grab().save(file))
        return 1;
    std::printf("%s\n", qPrintable(QDir().absoluteFilePath(file)));
    return 0;
}

} // namespace vesko
