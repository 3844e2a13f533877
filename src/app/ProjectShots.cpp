#include "app/ProjectShots.h"

#include "app/AppContainer.h"
#include "app/ShotSecrets.h"
#include "backend/AccountStore.h"
#include "model/BrandKit.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SecretStore.h"
#include "model/SocialAccount.h"
#include "model/store/ModelContext.h"
#include "publishing/platforms/HandoffRegistry.h"
#include "ui/networks/LinkNetworkButton.h"
#include "ui/networks/LinkedInConnectSheet.h"
#include "ui/networks/MetaConnectSheet.h"
#include "ui/networks/TikTokConnectSheet.h"
#include "ui/networks/XConnectSheet.h"
#include "ui/projects/ProjectDetailView.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QStringList kProjectShots{
    u"project-overview"_s, u"project-accounts"_s,     u"project-posts"_s,         u"project-posts-empty"_s,
    u"link-menu"_s,        u"connect-meta"_s,         u"connect-meta-choosing"_s, u"connect-linkedin-choosing"_s,
    u"connect-x"_s,        u"connect-tiktok-linked"_s};

bool saveProjectShot(QWidget &widget, const QString &name)
{
    QDir().mkpath(u"shots"_s);
    const QString file = u"shots/%1.png"_s.arg(name);
    QApplication::processEvents();
    QApplication::processEvents();
    if (!widget.grab().save(file))
        return false;
    std::printf("%s\n", qPrintable(QDir().absoluteFilePath(file)));
    return true;
}

Post *addShotPost(ModelContext &store, Project *project, const QString &title, const QString &body, int day, int hour,
                  PostStatus status, QList<std::pair<SocialPlatform, PublishState>> variants)
{
    const QDateTime at(QDate(2027, 3, day), QTime(hour, 30));
    Post *post = store.insert(std::make_unique<Post>(title, body, at, status));
    post->setProject(project);
    for (const auto &[platform, state] : variants) {
        PostVariant *variant = store.insert(std::make_unique<PostVariant>(platform, body, true));
        variant->setPost(post);
        variant->setPublishStateRaw(rawValue(state));
        if (state == PublishState::published)
            variant->setPermalink(u"https://www.linkedin.com/feed/update/urn:li:share:1"_s);
        if (state == PublishState::failed)
            variant->setErrorMessage(u"Le réseau a refusé la publication : le texte dépasse 280 caractères."_s);
    }
    return post;
}

Project *fillProject(ModelContext &store, bool withPosts)
{
    Project *project = store.insert(std::make_unique<Project>(
        u"Boulangerie Lumen"_s, u"Le pain au levain, cuit chaque matin à Lyon."_s, u"🥐"_s, u"E0872B"_s));
    BrandKit *kit = store.insert(BrandKit::makeDefault(u"E0872B"_s));
    kit->setSecondaryColorHex(u"3B2A1A"_s);
    kit->setAccentColorHex(u"F4C95D"_s);
    kit->setBackgroundColorHex(u"FFF8EE"_s);
    kit->setToneOfVoice(u"Chaleureux, gourmand et précis ; on tutoie nos clients."_s);
    kit->setHashtags({u"levain"_s, u"boulangerie"_s, u"lyon"_s, u"painmaison"_s});
    project->setBrandKit(kit);
    Project *other = store.insert(std::make_unique<Project>(u"Jardins du Rhône"_s, QString(), u"🌿"_s, u"1A7F45"_s));
    store
        .insert(std::make_unique<SocialAccount>(SocialPlatform::facebook, u"Boulangerie Lumen"_s, u"1044"_s,
                                                u"social.meta.page.1044"_s))
        ->setProject(project);
    store
        .insert(std::make_unique<SocialAccount>(SocialPlatform::instagram, u"@boulangerie.lumen"_s, u"1789"_s,
                                                u"social.meta.page.1044"_s))
        ->setProject(project);
    store
        .insert(std::make_unique<SocialAccount>(SocialPlatform::linkedin, u"Jardins du Rhône SAS"_s,
                                                u"urn:li:organization:77"_s, u"social.linkedin.m9"_s))
        ->setProject(other);
    if (withPosts) {
        addShotPost(
            store, project, u"Nouvelle fournée de brioches 🧈"_s,
            u"Nos brioches pur beurre sortent du four à 7 h : réserve la tienne avant midi !"_s, 18, 7,
            PostStatus::scheduled,
            {{SocialPlatform::facebook, PublishState::pending}, {SocialPlatform::instagram, PublishState::pending}});
        addShotPost(store, project, u"Atelier pain au levain samedi"_s,
                    u"Trois heures pour apprendre à nourrir ton levain, façonner et cuire ta première miche."_s, 12, 10,
                    PostStatus::partial,
                    {{SocialPlatform::linkedin, PublishState::published}, {SocialPlatform::x, PublishState::failed}});
        addShotPost(store, project, u"Merci pour vos retours !"_s, u"Vous avez été 120 à goûter notre fougasse."_s, 9,
                    18, PostStatus::published, {{SocialPlatform::instagram, PublishState::published}});
        addShotPost(store, project, QString(), u"Brouillon sans titre pour la fête du pain."_s, 25, 9,
                    PostStatus::draft, {{SocialPlatform::facebook, PublishState::pending}});
    }
    store.processPendingChanges();
    return project;
}

ConnectServices shotServices(AppContainer &container)
{
    static ShotSecrets secrets;
    ConnectServices services{container.store(), secrets};
    services.account = &container.account();
    services.handoffs = &container.handoffs();
    services.presentSheet = [](QDialog *) { return false; };
    return services;
}

} // namespace

QStringList projectShotNames()
{
    QStringList names;
    for (const QString &name : kProjectShots)
        names << name << name + u"-dark"_s;
    return names;
}

int drawProjectShot(AppContainer &container, const QString &name)
{
    Theme::instance().setScheme(name.endsWith(u"-dark") ? ColorScheme::dark : ColorScheme::light);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString base = name.endsWith(u"-dark") ? name.chopped(5) : name;
    ModelContext &store = container.store();
    Project *project = fillProject(store, base != u"project-posts-empty");
    const ConnectServices services = shotServices(container);

    if (base.startsWith(u"project-")) {
        ProjectPageServices pageServices{services};
        pageServices.importPanel = [](QString, ProjectProfileEditor::ApplyImport) { return new QWidget; };
        ProjectDetailView page(std::move(pageServices), project->persistentModelID());
        page.resize(1000, 760);
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, themeColor(ColorToken::canvas));
        page.setPalette(palette);
        if (base == u"project-accounts")
            page.selectTab(ProjectDetailView::Tab::accounts);
        else if (base.startsWith(u"project-posts"))
            page.selectTab(ProjectDetailView::Tab::posts);
        page.show();
        return saveProjectShot(page, name) ? 0 : 1;
    }
    if (base == u"link-menu") {
        LinkNetworkButton button(services, project->persistentModelID(), false);
        std::unique_ptr<QMenu> menu(button.buildMenu());
        menu->adjustSize();
        menu->show();
        return saveProjectShot(*menu, name) ? 0 : 1;
    }
    if (base.startsWith(u"connect-meta")) {
        MetaConnectSheet sheet(services, project->persistentModelID());
        if (base == u"connect-meta-choosing") {
            MetaHandoff handoff;
            handoff.user = {u"u1"_s, u"Léa Roy"_s};
            handoff.pages.append({u"1044"_s, u"Boulangerie Lumen"_s, u"t"_s, std::nullopt,
                                  MetaPage::Instagram{u"1789"_s, u"boulangerie.lumen"_s, std::nullopt}});
            handoff.pages.append({u"2210"_s, u"Lumen Traiteur"_s, u"t"_s, std::nullopt, std::nullopt});
            sheet.showHandoff(handoff);
        }
        sheet.show();
        return saveProjectShot(sheet, name) ? 0 : 1;
    }
    if (base == u"connect-linkedin-choosing") {
        LinkedInConnectSheet sheet(services, project->persistentModelID());
        LinkedInHandoff handoff;
        handoff.member = {u"m1"_s, u"Léa Roy"_s, std::nullopt};
        handoff.organizations.append({u"77"_s, u"Boulangerie Lumen SAS"_s, std::nullopt});
        sheet.showHandoff(handoff);
        sheet.show();
        return saveProjectShot(sheet, name) ? 0 : 1;
    }
    if (base == u"connect-x") {
        XConnectSheet sheet(services, project->persistentModelID());
        sheet.show();
        return saveProjectShot(sheet, name) ? 0 : 1;
    }
    TikTokConnectSheet sheet(services, project->persistentModelID());
    TikTokServerAuth::Handoff handoff;
    handoff.accessToken = u"a"_s;
    handoff.refreshToken = u"r"_s;
    handoff.expiresIn = 86400;
    handoff.openId = u"open-shot"_s;
    handoff.user = {u"Boulangerie Lumen"_s, u"boulangerie.lumen"_s, std::nullopt};
    DirectConnectSheet::Claimed claimed{AccountLinking::tiktokPlan(handoff), {}};
    claimed.successNotices.append(u"Ton app TikTok n'est pas encore auditée : les vidéos seront publiées en privé "
                                  u"(visibles par toi seul) jusqu'à la validation par TikTok."_s);
    sheet.linkClaimed(claimed);
    sheet.showCloudNotice();
    sheet.show();
    return saveProjectShot(sheet, name) ? 0 : 1;
}

} // namespace vesko
