/*
 * Connects the main window's pages to the application's services. Each factory given to
 * ContentView or MainWindow builds its view when the page is built, with service bundles read from
 * the container at that moment, such as whether a scheduler exists. Composers and post detail
 * sheets pass through withVideoStudio, which connects their video button to a VideoStudioView
 * whose rendered bytes go back to the widget that asked. Lambdas hold the container by raw
 * pointer, so it must outlive every factory and sheet; the window and the usage recorder are held
 * through QPointer.
 */
#include "app/ViewWiring.h"

#include "ai/AIService.h"
#include "app/AppContainer.h"
#include "app/SchedulerHooks.h"
#include "backend/UsageEvents.h"
#include "model/DesignSystemDraft.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "publishing/cloud/TelegramService.h"
#include "publishing/platforms/HandoffRegistry.h"
#include "ui/assistant/AssistantView.h"
#include "ui/calendar/CalendarView.h"
#include "ui/composer/ComposerTexts.h"
#include "ui/composer/PostComposerView.h"
#include "ui/designsystem/DesignSystemGenerations.h"
#include "ui/designsystem/DesignSystemHub.h"
#include "ui/designsystem/WebsiteImportView.h"
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/postdetail/PostDetailSheet.h"
#include "ui/postdetail/PostMediaSection.h"
#include "ui/projects/ProjectDetailView.h"
#include "ui/projects/ProjectProfileCard.h"
#include "ui/settings/SettingsPage.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/SidebarItem.h"
#include "ui/studio/StudioView.h"
#include "ui/videostudio/VideoStudioView.h"

#include <QPointer>

namespace vesko {

namespace {

// The composer's "Vidéo" tile: the studio on the composer's project, the rendered video back as its video.
PostComposerView *withVideoStudio(PostComposerView *composer, AppContainer *c)
{
    // The connection has the composer as context, so it ends when the composer goes. Nothing opens
    // while the composer has no project.
    QObject::connect(composer, &PostComposerView::createVideoRequested, composer, [c, composer] {
        const Project *project = composer->project();
        if (!project)
            return;
        // The studio's brief is the composer's title, or its text when the title is empty.
        const QString brief = composer->texts().title().isEmpty() ? composer->texts().text()
                                                                  : composer->texts().title();
        QList<QByteArray> images;
        for (const AIGeneratedImage &image : composer->images())
            images.append(image.data);
        // The guard drops the rendered video when the composer is already gone as the render
        // returns.
        QPointer<PostComposerView> target(composer);
        VideoStudioView::present(
            VideoStudioServices{c->store(), c->ai()}, *project, brief, images, {},
            [target](const QByteArray &bytes) {
                if (target)
                    target->attachVideo(bytes);
            },
            composer);
    });
    return composer;
}

// The detail sheet's "Studio vidéo": the studio on the post's project, the rendered video added to its media.
PostDetailSheet *withVideoStudio(PostDetailSheet *sheet, AppContainer *c)
{
    // The studio button lives in the sheet's media section, which also receives the video.
    PostMediaSection *media = sheet->mediaSection();
    QObject::connect(media, &PostMediaSection::studioRequested, sheet, [c, sheet, media] {
        const Post *post = sheet->post();
        const Project *project = post ? post->project() : nullptr;
        if (!project)
            return;
        QList<QByteArray> images;
        for (const PostMedia *medium : post->media()) {
            // Only image media go to the studio; other kinds are left out.
            if (medium->kind() == MediaKind::image)
                images.append(medium->data());
        }
        QPointer<PostMediaSection> target(media);
        VideoStudioView::present(
            VideoStudioServices{c->store(), c->ai()}, *project, post->title().isEmpty() ? post->body() : post->title(),
            images, {},
            [target](const QByteArray &bytes) {
                if (target)
                    target->addVideo(bytes);
            },
            sheet);
    });
    return sheet;
}

} // namespace

SettingsServices settingsServices(AppContainer &container, AppearanceController *appearance)
{
    // Store, settings and secrets are required by the bundle's constructor; the rest are optional
    // pointers filled in below.
    SettingsServices services{container.store(), container.settings(), container.secrets()};
    services.onboarding = &container.onboarding();
    services.account = &container.account();
    services.ai = &container.ai();
    // Without a scheduler hook both the publish scheduler and the publishing pointer stay null.
    services.scheduler = container.scheduler() ? container.scheduler()->publishScheduler() : nullptr;
    services.publishing = container.scheduler();
    services.cloud = &container.cloud();
    services.telegram = &container.telegram();
    services.signOut = &container.signOut();
    services.appearance = appearance;
    services.tokenSecrets = &container.tokenSecrets();
    services.handoffs = &container.handoffs();
    services.network = &container.network();
    return services;
}

void completeGuideServices(OnboardingServices &guide, AppContainer &container)
{
    AppContainer *c = &container;
    guide.ai = &c->ai();
    guide.cloud = &c->cloud();
    guide.signOut = &c->signOut();
    // The same connection bundle the project page builds, minus presentSheet; emplace replaces any
    // bundle already in the guide.
    ConnectServices connect{c->store(), c->tokenSecrets()};
    connect.account = &c->account();
    connect.handoffs = &c->handoffs();
    connect.cloud = &c->cloud();
    connect.publishing = c->scheduler();
    connect.network = &c->network();
    guide.connect.emplace(connect);
}

void wireViews(MainWindow &window, AppContainer &container, AppearanceController *appearance)
{
    ContentView *content = window.content();
    AppContainer *c = &container;
    // QPointer guards, because the lambdas below can run after the window or the usage recorder is
    // gone.
    QPointer<MainWindow> settingsOwner(&window);
    QPointer<UsageEvents> usage(&container.usage());
    // Analytics events are dropped silently once the usage recorder is gone.
    const auto track = [usage](const QString &name, const QMap<QString, QString> &properties) {
        if (usage)
            usage->trackAnalyticsEvent(name, properties);
    };
    // Shared by the content view's composer factory, which passes no date, and by the calendar's
    // new-post request, which passes the chosen slot.
    const auto composer = [c, track, settingsOwner](QWidget *parent, std::optional<PersistentIdentifier> project,
                                                    std::optional<QDateTime> date) -> QDialog * {
        auto *view = new PostComposerView(ComposerServices{c->store(), c->settings(), c->ai(), track},
                                          std::move(project), std::move(date), {}, {}, {}, parent);
        // "Connecter une IA" opens the settings window over the composer, which stays as it is.
        QObject::connect(view, &PostComposerView::openSettingsRequested, view, [settingsOwner] {
            if (settingsOwner)
                settingsOwner->showSettingsWindow();
        });
        return withVideoStudio(view, c);
    };

    // The separate settings window and the sidebar's settings page each get a new SettingsPage
    // with fresh services.
    window.setSettingsWindowFactory([c, appearance]() -> QWidget * {
        auto *page = new SettingsPage(settingsServices(*c, appearance));
        page->setWindowTitle(QStringLiteral("Réglages"));
        return page;
    });
    content->setSettingsPageFactory(
        [c, appearance]() -> QWidget * { return new SettingsPage(settingsServices(*c, appearance)); });
    content->setComposerFactory([composer](QWidget *parent, std::optional<PersistentIdentifier> project) {
        return composer(parent, std::move(project), std::nullopt);
    });

    // The browser hands a connection back: the window that waits for it comes to the front.
    QPointer<MainWindow> raised(&window);
    // The connection has the content view as context; the guard covers a window already gone.
    QObject::connect(&container.handoffs(), &HandoffRegistry::callbackTaken, content, [raised]() {
        if (!raised)
            return;
        raised->raise();
        raised->activateWindow();
    });

    // One owner of the AI generations for every design-system page, so a rebuilt page finds its kit's generation.
    auto *generations = new DesignSystemGenerations(
        c->store(),
        [c](const Project &project, QString instructions) {
            // Generations are forwarded to the AI service; the shared owner below keeps them
            // across rebuilt pages.
            return c->ai().generateDesignSystemDraft(project, std::move(instructions));
        },
        content);
    // Each call builds a fresh bundle, but all bundles share one generations owner.
    const auto designSystem = [c, generations] {
        DesignSystemServices services{&c->store(), &c->ai(), generations, {}};
        // Evaluated at each call, so a provider configured after the page opened counts.
        services.aiConfigured = [c] { return c->ai().isConfigured(c->ai().defaultProvider()); };
        return services;
    };
    content->setDesignSystemPageFactory(
        [c, designSystem]() -> QWidget * { return new DesignSystemHubView(designSystem(), c->settings()); });

    // Each project page gets its own connection bundle, whose sheets are presented by the content
    // view.
    content->setProjectPageFactory([c, content, track, designSystem](PersistentIdentifier project) -> QWidget * {
        PublishScheduler *scheduler = c->scheduler() ? c->scheduler()->publishScheduler() : nullptr;
        ConnectServices connect{c->store(), c->tokenSecrets()};
        connect.account = &c->account();
        connect.handoffs = &c->handoffs();
        connect.cloud = &c->cloud();
        connect.publishing = c->scheduler();
        connect.network = &c->network();
        connect.presentSheet = [content](QDialog *sheet) { return content->presentSheet(sheet); };
        ProjectPageServices services{connect};
        services.scheduler = scheduler;
        services.usageEvents = track;
        // Without a publish scheduler a post's detail sheet cannot be built, so the request is
        // ignored.
        services.openPost = [c, content, scheduler, track](PersistentIdentifier post) {
            if (!scheduler)
                return;
            content->presentSheet(withVideoStudio(
                new PostDetailSheet(PostDetailServices{c->store(), c->settings(), *scheduler, track}, post, content),
                c));
        };
        services.brandEditor = [designSystem](PersistentIdentifier id) -> QWidget * {
            return new BrandKitEditorView(designSystem(), std::move(id));
        };
        // The same website import factory the assistant's project profile sheet uses.
        services.importPanel = websiteImportPanel(*c);
        return new ProjectDetailView(std::move(services), std::move(project));
    });

    content->setCalendarPageFactory([c, content, composer, track]() -> QWidget * {
        auto *view = new CalendarView(c->store(), c->settings());
        PublishScheduler *scheduler = c->scheduler() ? c->scheduler()->publishScheduler() : nullptr;
        view->setScheduler(scheduler);
        QObject::connect(view, &CalendarView::createPostRequested, view,
                         [content, composer, view](const QDateTime &date) {
                             QDialog *sheet = composer(content, std::nullopt, date);
                             // The calendar tracks the sheet only when the content view actually
                             // presented it.
                             if (content->presentSheet(sheet))
                                 view->setPresentedSheet(sheet);
                         });
        QObject::connect(view, &CalendarView::openPostRequested, view,
                         [c, content, view, scheduler, track](const PersistentIdentifier &post) {
                             // Same rule as the project page: no scheduler, no detail sheet.
                             if (!scheduler)
                                 return;
                             auto *sheet = withVideoStudio(
                                 new PostDetailSheet(PostDetailServices{c->store(), c->settings(), *scheduler, track},
                                                     post, content),
                                 c);
                             if (content->presentSheet(sheet))
                                 view->setPresentedSheet(sheet);
                         });
        return view;
    });

    content->setStudioPageFactory([c, track]() -> QWidget * {
        StudioServices services{c->store(), c->ai(), {}, {}, {}};
        // A composer seeded from the studio's project, title, texts and images, with no date, and
        // with its own video studio tile.
        services.makeComposer = [c, track](const StudioComposerSeed &seed, QWidget *parent) -> QDialog * {
            return withVideoStudio(new PostComposerView(ComposerServices{c->store(), c->settings(), c->ai(), track},
                                                        seed.project, std::nullopt, seed.title, seed.texts, seed.images,
                                                        parent),
                                   c);
        };
        // An unknown project id opens nothing; the screenshots go in their own argument while the
        // images stay empty.
        services.openVideoStudio = [c](QWidget *parent, const PersistentIdentifier &id, const QString &brief,
                                       const QList<QByteArray> &screenshots) {
            if (const Project *project = c->store().model<Project>(id))
                VideoStudioView::present(VideoStudioServices{c->store(), c->ai()}, *project, brief, {}, screenshots, {},
                                         parent);
        };
        return new StudioView(std::move(services));
    });

    content->setAssistantPageFactory([c, content, track]() -> QWidget * {
        PublishScheduler *scheduler = c->scheduler() ? c->scheduler()->publishScheduler() : nullptr;
        AssistantServices services{c->store(), c->settings(), c->assistant(), c->ai()};
        services.network = &c->network();
        services.scheduler = scheduler;
        services.usageEvents = track;
        services.openPost = [c, content, scheduler, track](const PersistentIdentifier &post) {
            // Returns false so the assistant knows no sheet opened.
            if (!scheduler)
                return false;
            return content->presentSheet(withVideoStudio(
                new PostDetailSheet(PostDetailServices{c->store(), c->settings(), *scheduler, track}, post, content),
                c));
        };
        services.openProjectProfile = [c, content](const PersistentIdentifier &id) {
            const Project *project = c->store().model<Project>(id);
            // False when the project no longer exists or the content view does not present the
            // sheet.
            return project
                   && content->presentSheet(
                       new ProjectProfileSheet(c->store(), *project, websiteImportPanel(*c), content));
        };
        // Opens settings as a sidebar page, not as the separate settings window.
        services.openSettings = [content] { content->select(SidebarItem{SidebarItem::settings, {}}); };
        return new AssistantView(services);
    });
}

ProjectProfileEditor::ImportPanelFactory websiteImportPanel(AppContainer &container)
{
    // Captures the container by pointer; each call builds a new import view on the given URL,
    // passing `onApply` through.
    return [c = &container](QString initialURL, ProjectProfileEditor::ApplyImport onApply) -> QWidget * {
        return new WebsiteImportView(c->ai(), std::move(initialURL), true, std::move(onApply));
    };
}

} // namespace vesko
