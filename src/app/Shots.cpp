/*
 * Draws one named view into a PNG for a person to look at. drawShot first rejects names missing
 * from shotNames, then hands any name owned by another area's list to that area's drawer.
 * Otherwise it picks the colour scheme from the "-dark" suffix, switches to French, and matches
 * the name by prefix in a fixed order. Before the view is built it changes shared state in the
 * container: guide progress, and a store seeded by fill or by hand. Every branch ends in save,
 * which waits for the view to come to rest and writes shots/NAME.png.
 */
#include "app/Shots.h"

#include "ai/BrandSuggestion.h"
#include "ai/WebsiteSnapshot.h"
#include "app/AppContainer.h"
#include "app/AssistantShots.h"
#include "app/CalendarShots.h"
#include "app/ConnectionSettingsShots.h"
#include "app/DesignSystemShots.h"
#include "app/GuideAccountShots.h"
#include "app/ProjectShots.h"
#include "app/SchedulerHooks.h"
#include "app/SettingsShots.h"
#include "app/ShotSettle.h"
#include "app/StudioShots.h"
#include "app/VideoStudioShots.h"
#include "model/BrandKit.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"
#include "ui/common/SignOutNotice.h"
#include "ui/composer/ComposerTexts.h"
#include "ui/composer/PostComposerView.h"
#include "ui/designsystem/LogoPickerView.h"
#include "ui/onboarding/FirstPostStepView.h"
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/postdetail/PostDetailSheet.h"
#include "ui/projects/NewProjectSheet.h"
#include "ui/projects/ProjectProfileCard.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/FeedbackSheet.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/QuitWaitWindow.h"
#include "ui/shell/SidebarItem.h"
#include "ui/shell/TrayPopup.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Paints a 256 × 256 transparent image holding a rounded square (corner radius 56) in
// `background`, with `letter` centred in bold 150-point type in `mark`. It returns the PNG bytes,
// which serve both as a brand kit's logo and as the file handed to the logo picker.
QByteArray drawnLogo(QColor background, QColor mark, const QString &letter)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(background);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, 256, 256), 56, 56);
    painter.setPen(mark);
    QFont font = Theme::systemFont(150, QFont::Bold);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, 256, 256), Qt::AlignCenter, letter);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Inserts the project and a default brand kit built from the same colour, then links the two; a
// `logo` of nullopt leaves the kit without a logo. Colours here are given as six hex digits with
// no leading "#".
Project *addProject(ModelContext &store, const QString &name, const QString &emoji, const QString &color,
                    std::optional<QByteArray> logo)
{
    auto *project = store.insert(std::make_unique<Project>(name, QString(), emoji, color));
    auto *kit = store.insert(BrandKit::makeDefault(color));
    project->setBrandKit(kit);
    kit->setLogoData(logo);
    return project;
}

// The time is always half past `hour`. For example, daysFromNow 1 with hour 9 gives tomorrow at
// 09:30, and a negative day count dates the post in the past. Every post gets the same body text.
void addPost(ModelContext &store, Project *project, const QString &title, int daysFromNow, int hour, PostStatus status)
{
    QDateTime at = QDateTime::currentDateTime().addDays(daysFromNow);
    at.setTime(QTime(hour, 30));
    auto *post = store.insert(std::make_unique<Post>(title, u"Texte du post"_s, at, status));
    post->setProject(project);
}

// Seeds four projects, two of them with a drawn logo, and seven posts. Six are scheduled from
// today up to eight days ahead and one was published yesterday. processPendingChanges runs once,
// after all the inserts.
void fill(ModelContext &store)
{
    Project *bakery = addProject(store, u"Boulangerie Lumen"_s, u"🥐"_s, u"E0872B"_s,
                                 drawnLogo(QColor(0xE0, 0x87, 0x2B), Qt::white, u"L"_s));
    // A very long project name, next to short ones.
    Project *studio = addProject(store, u"Studio Ardoise — design graphique & identité"_s, u"🎨"_s, u"5B5CF6"_s,
                                 std::nullopt);
    Project *garden = addProject(store, u"Jardins du Rhône"_s, u"🌿"_s, u"1A7F45"_s,
                                 drawnLogo(QColor(0x14, 0x3D, 0x2A), QColor(0xB9, 0xF0, 0xC8), u"J"_s));
    addProject(store, u"Café Nomade"_s, u"☕"_s, u"7A4E2D"_s, std::nullopt);
    addPost(store, bakery, u"Nouvelle fournée de brioches 🧈"_s, 0, 17, PostStatus::scheduled);
    addPost(store, studio, u"Étude de cas : refonte complète de l'identité visuelle d'une coopérative viticole"_s, 1, 9,
            PostStatus::scheduled);
    // This post has an empty title.
    addPost(store, garden, QString(), 2, 12, PostStatus::scheduled);
    addPost(store, bakery, u"Atelier pain au levain samedi"_s, 3, 10, PostStatus::scheduled);
    addPost(store, garden, u"Les tulipes sont là 🌷"_s, 5, 8, PostStatus::scheduled);
    addPost(store, studio, u"Portfolio 2026"_s, 8, 11, PostStatus::scheduled);
    addPost(store, bakery, u"Merci pour vos retours !"_s, -1, 18, PostStatus::published);
    store.processPendingChanges();
}

// The folder is made relative to the working directory. The readiness check also waits for guide
// steps to finish their entrance. If the view does not settle within the limit, it is still
// grabbed after settleForShot's message on stderr. False only when the PNG cannot be written; on
// success the absolute path goes to stdout.
bool save(QWidget &widget, const QString &name)
{
    QDir().mkpath(u"shots"_s);
    const QString file = u"shots/%1.png"_s.arg(name);
    // Layouts settle over a few passes (text that wraps asks again for its height), and steps fade in.
    settleForShot(widget, [&widget] { return guideStepsHaveAppeared(widget); });
    if (!widget.grab().save(file))
        return false;
    std::printf("%s\n", qPrintable(QDir().absoluteFilePath(file)));
    return true;
}

} // namespace

// The names drawn in this file, each with a "-dark" twin, followed by those of every area's
// drawer. drawShot accepts a name only if it is in this list.
QStringList shotNames()
{
    return QStringList{u"main"_s,
                       u"main-dark"_s,
                       u"main-empty"_s,
                       u"main-empty-dark"_s,
                       u"tray"_s,
                       u"tray-dark"_s,
                       u"feedback"_s,
                       u"feedback-dark"_s,
                       u"new-project"_s,
                       u"new-project-dark"_s,
                       u"new-project-filled"_s,
                       u"new-project-filled-dark"_s,
                       u"profile"_s,
                       u"profile-dark"_s,
                       u"first-screen"_s,
                       u"first-screen-dark"_s,
                       u"composer"_s,
                       u"composer-dark"_s,
                       u"post-detail"_s,
                       u"post-detail-dark"_s,
                       u"onboarding-welcome"_s,
                       u"onboarding-welcome-dark"_s,
                       u"onboarding-project"_s,
                       u"onboarding-project-dark"_s,
                       u"onboarding-done"_s,
                       u"onboarding-done-dark"_s,
                       u"onboarding-sheet"_s,
                       u"onboarding-sheet-dark"_s,
                       u"onboarding-networks"_s,
                       u"onboarding-networks-dark"_s,
                       u"onboarding-networks-no-backend"_s,
                       u"onboarding-networks-no-backend-dark"_s,
                       u"onboarding-first-post"_s,
                       u"onboarding-first-post-dark"_s,
                       u"quit-wait"_s,
                       u"quit-wait-dark"_s}
           + calendarShotNames() + guideAccountShotNames() + projectShotNames() + studioShotNames()
           + assistantShotNames() + settingsShotNames() + connectionSettingsShotNames() + designSystemShotNames()
           + videoStudioShotNames();
}

int drawShot(AppContainer &container, const QString &name)
{
    // Exit status 2 for an unknown name keeps it apart from 1, which means a known view could not
    // be drawn. The message lists every known name.
    if (!shotNames().contains(name)) {
        std::fprintf(stderr, "unknown view: %s (known: %s)\n", qPrintable(name), qPrintable(shotNames().join(u", "_s)));
        return 2;
    }
    // The area lists are checked before the prefix tests below, so their names never reach this
    // file's views. Only some branches set the French locale first; the others leave the locale as
    // it is.
    if (calendarShotNames().contains(name))
        return drawCalendarShot(container.store(), container.settings(), name);
    if (assistantShotNames().contains(name)) {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        return drawAssistantShot(container.store(), container.settings(), container.network(), name);
    }
    if (projectShotNames().contains(name))
        return drawProjectShot(container, name);
    if (guideAccountShotNames().contains(name)) {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        return drawGuideAccountShot(container, name);
    }
    if (studioShotNames().contains(name))
        return drawStudioShot(container, name);
    if (designSystemShotNames().contains(name))
        return drawDesignSystemShot(container, name);
    if (videoStudioShotNames().contains(name))
        return drawVideoStudioShot(container, name);
    if (settingsShotNames().contains(name)) {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        return drawSettingsShot(container, name);
    }
    if (connectionSettingsShotNames().contains(name))
        return drawConnectionSettingsShot(container, name);
    // The suffix alone picks the scheme: "tray-dark" draws dark, "tray" light.
    Theme::instance().setScheme(name.endsWith(u"-dark") ? ColorScheme::dark : ColorScheme::light);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // The account is set after the aggregate is built, as a pointer to the container's back end.
    ShellServices services{container.store(), container.settings(), container.secrets(), container.onboarding()};
    services.account = &container.account();
    // This branch comes before guide progress is marked and before fill. The window therefore
    // starts on empty settings and an empty store.
    if (name.startsWith(u"first-screen")) {
        // What a new user meets: empty settings, an empty store.
        MainWindow window(services);
        window.resize(1180, 760);
        window.show();
        return save(window, name) ? 0 : 1;
    }
    if (name.startsWith(u"onboarding")) {
        // The fourth member is left null and the AI service is set just after.
        OnboardingServices guide{container.store(), container.onboarding(), &container.account(), nullptr};
        guide.ai = &container.ai();
        if (name.startsWith(u"onboarding-sheet")) {
            // With account and AI marked completed, nextStep gives the step that follows them, and
            // the sheet opens there.
            container.onboarding().markCompleted(OnboardingStep::account);
            container.onboarding().markCompleted(OnboardingStep::ai);
            OnboardingFlowView sheet(guide, true, container.onboarding().nextStep());
            sheet.show();
            return save(sheet, name) ? 0 : 1;
        }
        // Stays empty for a name matched by none of the prefixes below, such as
        // "onboarding-welcome".
        std::optional<OnboardingStep> step;
        if (name.startsWith(u"onboarding-project"))
            step = OnboardingStep::project;
        if (name.startsWith(u"onboarding-networks")) {
            step = OnboardingStep::networks;
            // Because prefixes are used, "onboarding-networks-dark" also takes this path. Only the
            // "-no-backend" names skip the project and its linked Page.
            if (!name.startsWith(u"onboarding-networks-no-backend")) {
                // The guide's project with its Facebook Page already linked.
                ModelContext &store = container.store();
                Project *project = store.insert(
                    std::make_unique<Project>(u"Boulangerie Lumen"_s, u"Du pain, vraiment."_s, u"🥖"_s, u"D2461B"_s));
                // The account is linked to the project after both are inserted.
                // processPendingChanges then runs before the flow view is built.
                auto *page = store.insert(std::make_unique<SocialAccount>(
                    SocialPlatform::facebook, u"Boulangerie Lumen"_s, u"1044"_s, u"social.facebook.1044"_s));
                page->setProject(project);
                store.processPendingChanges();
            }
        }
        if (name.startsWith(u"onboarding-first-post")) {
            step = OnboardingStep::firstPost;
            container.store().insert(
                std::make_unique<Project>(u"Boulangerie Lumen"_s, u"Du pain, vraiment."_s, u"🥖"_s, u"D2461B"_s));
            container.store().processPendingChanges();
        }
        if (name.startsWith(u"onboarding-done")) {
            // With account and project completed, the done step opens as the guide's end.
            container.onboarding().markCompleted(OnboardingStep::account);
            container.onboarding().markCompleted(OnboardingStep::project);
            step = OnboardingStep::done;
        }
        OnboardingFlowView window(guide, false, step);
        // Both the title field and the step's text model get the title, so the field and the model
        // agree. This applies only when the opening step view is the first-post step.
        window.resize(1280, 720); // the smallest common screen: no field may hide below the fold
        if (auto *post = qobject_cast<FirstPostStepView *>(window.currentStepView())) {
            post->titleField()->setText(u"Ouverture du dimanche"_s);
            post->texts().setTitle(u"Ouverture du dimanche"_s);
            post->texts().setText(u"Dès ce dimanche, la boutique ouvre de 8 h à 13 h. Croissants tout chauds et "
                                  u"pain au levain du jour 🥐"_s);
        }
        window.show();
        return save(window, name) ? 0 : 1;
    }
    if (name.startsWith(u"quit-wait")) {
        // The window shows the sign-out notice's working text at once, through showNow.
        QuitWaitWindow window;
        window.waitFor(SignOutNotice::workingText);
        window.showNow();
        return save(window, name) ? 0 : 1;
    }
    // Every view below sees a finished guide, with account and AI marked completed.
    container.onboarding().setFlowFinished(true);
    container.onboarding().markCompleted(OnboardingStep::account);
    container.onboarding().markCompleted(OnboardingStep::ai);
    // "main-empty", "main-empty-dark" and both new-project variants start from an empty store.
    // Every other name gets fill's projects and posts.
    if (!name.startsWith(u"main-empty") && !name.startsWith(u"new-project"))
        fill(container.store());

    if (name.startsWith(u"composer")) {
        // Takes the first project the store returns, so this relies on fill having run. The draft
        // is dated two days ahead and carries texts for two platforms.
        const Project *project = container.store().fetch<Project>().first();
        PostComposerView composer(ComposerServices{container.store(), container.settings(), container.ai(), {}},
                                  project->persistentModelID(), QDateTime::currentDateTime().addDays(2),
                                  u"Atelier pain au levain"_s,
                                  {{SocialPlatform::instagram, u"Samedi matin, on vous apprend le levain 🥖 "
                                                               u"Inscriptions en boutique · places limitées"_s},
                                   {SocialPlatform::linkedin, u"Nos ateliers reprennent ce samedi."_s}});
        composer.resize(composer.sizeHint()); // the offscreen screen is smaller than a desktop's
        composer.show();
        return save(composer, name) ? 0 : 1;
    }
    if (name.startsWith(u"post-detail")) {
        // A build without a scheduler cannot show this sheet, so it exits with status 1 before
        // touching the store.
        PublishScheduler *scheduler = container.scheduler() ? container.scheduler()->publishScheduler() : nullptr;
        if (!scheduler) {
            std::fprintf(stderr, "no scheduler in this build\n");
            return 1;
        }
        Post *post = container.store().fetch<Post>().first();
        PostDetailSheet sheet(PostDetailServices{container.store(), container.settings(), *scheduler, {}},
                              post->persistentModelID());
        // Turns on two platforms and writes a text into each variant the sheet returns for it. The
        // changes are processed before the sheet is shown.
        for (SocialPlatform platform : {SocialPlatform::instagram, SocialPlatform::linkedin}) {
            sheet.togglePlatform(platform);
            if (PostVariant *variant = sheet.variant(platform))
                variant->setText(u"Nouvelle fournée de brioches ce matin · pur beurre, comme toujours 🧈"_s);
        }
        container.store().processPendingChanges();
        sheet.show();
        return save(sheet, name) ? 0 : 1;
    }
    if (name.startsWith(u"main")) {
        MainWindow window(services);
        window.resize(1180, 760);
        window.show();
        // The empty variants keep the default selection. The others open the first project the
        // store returns, through its sidebar item.
        if (!name.startsWith(u"main-empty")) {
            const QList<Project *> projects = container.store().fetch<Project>();
            window.content()->select(SidebarItem::forProject(projects.first()->persistentModelID()));
        }
        return save(window, name) ? 0 : 1;
    }
    if (name.startsWith(u"tray")) {
        TrayPopup popup(container.store(), container.settings());
        popup.show();
        return save(popup, name) ? 0 : 1;
    }
    if (name.startsWith(u"new-project")) {
        NewProjectSheet sheet(container.store(), nullptr, {});
        // The import panel is a plain empty widget.
        sheet.setImportPanelFactory([](QString, ProjectProfileEditor::ApplyImport) { return new QWidget; });
        if (name.startsWith(u"new-project-filled")) {
            // The temporary folder and its logo are removed when `dir` leaves scope at the end of
            // this block. The picker must therefore finish reading before then.
            QTemporaryDir dir;
            const QString logo = dir.filePath(u"logo.png"_s);
            QFile file(logo);
            file.open(QIODevice::WriteOnly);
            file.write(drawnLogo(QColor(0xC2, 0x41, 0x7F), QColor(0xFF, 0xE4, 0xEF), u"P"_s));
            file.close();
            // The picker reads the file off the main thread: wait for it while the file is still there.
            QEventLoop reading;
            // `checked` covers fileChecked being emitted inside loadFile itself. The loop then
            // must not start, since nothing would be left to quit it.
            bool checked = false;
            QObject::connect(sheet.logoPicker(), &LogoPickerView::fileChecked, &reading, [&] {
                checked = true;
                reading.quit();
            });
            sheet.logoPicker()->loadFile(logo);
            if (!checked)
                reading.exec();
            // The suggestion and snapshot go through the editor's import path, filling the sheet
            // as a website import would.
            BrandSuggestion suggestion;
            suggestion.projectName = u"Petal Court"_s;
            suggestion.tagline = u"La gestion de salon, sans friction."_s;
            suggestion.summary = u"Logiciel de réservation et de gestion pour instituts de beauté : les clientes "
                                 u"réservent en ligne 24h/24 et reçoivent des rappels SMS."_s;
            suggestion.offering = u"Réservation en ligne ; rappels SMS ; paiement à la réservation"_s;
            suggestion.audience = u"Gérantes d'instituts de beauté indépendants, 25-50 ans"_s;
            suggestion.primaryColor = u"#C2417F"_s;
            WebsiteSnapshot snapshot;
            snapshot.url = QUrl(u"https://petalcourt.fr/"_s);
            sheet.profileEditor()->applyImport(suggestion, snapshot);
        }
        sheet.show();
        return save(sheet, name) ? 0 : 1;
    }
    if (name.startsWith(u"profile")) {
        // Writes the profile fields onto the first project before the sheet opens, so the sheet
        // shows them filled in.
        Project *project = container.store().fetch<Project>().first();
        project->setSummary(u"Boulangerie artisanale au levain naturel, ouverte 7 jours sur 7."_s);
        project->setOffering(u"Pains au levain ; viennoiseries pur beurre ; ateliers le samedi"_s);
        project->setWebsiteURL(u"boulangerie-lumen.fr"_s);
        // The sheet as the assistant presents it, with the website import.
        ProjectProfileSheet sheet(container.store(), *project,
                                  [](QString, ProjectProfileEditor::ApplyImport) { return new QWidget; });
        sheet.show();
        return save(sheet, name) ? 0 : 1;
    }
    // Only the feedback names reach here, after every earlier prefix test has failed. The sheet
    // shows a bug report rated four stars with a message filled in.
    FeedbackSheet sheet(&container.account());
    sheet.setKind(FeedbackSender::Kind::bug);
    sheet.clickStar(4);
    sheet.messageField()->setPlainText(
        u"Quand je glisse une publication d'un jour à l'autre dans le calendrier, l'heure revient à 9 h."_s);
    sheet.show();
    return save(sheet, name) ? 0 : 1;
}

} // namespace vesko
