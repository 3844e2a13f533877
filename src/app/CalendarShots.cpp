/*
 * Draws the calendar's screenshots, one per calendar mode, each in light and dark, into
 * shots/<name>.png and prints the written path. fill() seeds the store from a fixed random seed,
 * so every run places the same posts in March 2027. The view's clock is pinned to March 17,
 * matching the split between past and future statuses. The mode is read from the name and stored
 * in settings before the view is built, so the view opens in that mode.
 */
#include "app/CalendarShots.h"

#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/store/ModelContext.h"
#include "ui/calendar/CalendarView.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTimeZone>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Read when a picture is drawn, not at every start of the application.
const QTimeZone &paris()
{
    // The zone is built on the first call and reused for every later one.
    static const QTimeZone zone("Europe/Paris");
    return zone;
}

QDateTime inMarch(int day, int hour, int minute)
{
    // Day 1 is March 1, 2027 in Paris time; for example, inMarch(17, 14, 37) is March 17 at 14:37,
    // the view's "now".
    return QDateTime(QDate(2027, 3, 1).addDays(day - 1), QTime(hour, minute), paris());
}

void fill(ModelContext &store)
{
    const QList<Project *> projects = {
        store.insert(std::make_unique<Project>(u"Atelier Lune"_s, u""_s, u"🌙"_s, u"5B5CF6"_s)),
        store.insert(std::make_unique<Project>(u"Boulangerie Martin"_s, u""_s, u"🥐"_s, u"E8833A"_s)),
        store.insert(std::make_unique<Project>(u"Vélo Club Rhône"_s, u""_s, u"🚲"_s, u"1A9E6A"_s)),
    };
    const QStringList titles = {u"Lancement de la collection printemps"_s,
                                u"Pain du jour"_s,
                                u"Sortie du dimanche"_s,
                                u"Coulisses de l'atelier"_s,
                                QString(),
                                u"Offre de la semaine 🎉"_s,
                                u"Portrait : Léa, cheffe pâtissière"_s,
                                u"Résultats de la course"_s};
    // A fixed seed makes each run produce the same posts, so pictures compare across runs.
    QRandomGenerator random(7);
    for (int i = 0; i < 70; ++i) {
        // bounded(31) yields 0 to 30, so posts fall on days 1 to 31.
        const int day = 1 + int(random.bounded(31));
        // Days before the 17th, the pinned today, are published, about one in five failed; later
        // days are scheduled, about one in three a draft.
        const PostStatus status = day < 17 ? (random.bounded(5) == 0 ? PostStatus::failed : PostStatus::published)
                                           : (random.bounded(3) == 0 ? PostStatus::draft : PostStatus::scheduled);
        // Titles cycle through eight entries, one of them empty, so some posts show with no title.
        const QString title = titles[i % titles.size()];
        auto *post = store.insert(
            std::make_unique<Post>(title, u"Un texte pour présenter « %1 » à nos abonnés."_s.arg(title),
                                   inMarch(day, 8 + int(random.bounded(13)), 15 * int(random.bounded(4))), status));
        post->setProject(projects[i % projects.size()]);
        QList<PostVariant *> variants;
        for (SocialPlatform platform : SocialPlatforms::selectable())
            variants.append(store.insert(std::make_unique<PostVariant>(platform, QString(), random.bounded(2) == 0)));
        post->setVariants(variants);
    }
    // A crowded day, a post without project.
    for (int i = 0; i < 5; ++i) {
        auto *post = store.insert(
            std::make_unique<Post>(titles[i], u"Texte"_s, inMarch(18, 9 + i, 0), PostStatus::scheduled));
        post->setProject(projects[i % projects.size()]);
    }
    store.insert(std::make_unique<Post>(u"Idée sans projet"_s, u"Texte"_s, inMarch(19, 11, 30), PostStatus::draft));
    store.processPendingChanges();
}

} // namespace

QStringList calendarShotNames()
{
    QStringList names;
    for (CalendarMode mode : allCalendarModes()) {
        names.append(u"calendar-"_s + rawValue(mode));
        names.append(u"calendar-"_s + rawValue(mode) + u"-dark"_s);
    }
    return names;
}

int drawCalendarShot(ModelContext &store, Settings &settings, const QString &name)
{
    Theme::instance().setScheme(name.endsWith(u"-dark") ? ColorScheme::dark : ColorScheme::light);
    fill(store);
    // mid(9) drops the nine characters of "calendar-", and the "-dark" suffix is removed; a name
    // that matches no mode falls back to month.
    const QString modeText = name.mid(9).remove(u"-dark"_s);
    storeCalendarMode(settings, calendarModeFromRaw(modeText).value_or(CalendarMode::month));
    CalendarEnvironment environment;
    environment.clock = [] { return inMarch(17, 14, 37); };
    environment.calendar = CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s);
    CalendarView view(store, settings, environment);
    view.setAutoFillBackground(true);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, themeColor(ColorToken::canvas));
    view.setPalette(palette);
    view.resize(1280, 860);
    view.show();
    QApplication::processEvents();
    QApplication::processEvents();
    QDir().mkpath(u"shots"_s);
    const QString file = u"shots/%1.png"_s.arg(name);
    if (!view.grab().save(file))
        return 1;
    std::printf("%s\n", qPrintable(QDir().absoluteFilePath(file)));
    return 0;
}

} // namespace vesko
