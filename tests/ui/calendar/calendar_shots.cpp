// Draws the calendar's four modes, light and dark, from a realistic store in memory into PNG files, for a person
// to look at: calendar_shots OUTPUT_FOLDER. The clock is fixed (Wednesday 17 March 2027, 14:37 in Paris).
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "ui/calendar/CalendarView.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace vesko;

// The only argument is an optional output folder, "shots" in the working directory by default;
// mkpath creates it and any missing parents.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The theme is applied before any widget exists, so every view is built with its styling.
    Theme::instance().applyTo(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"shots"_s;
    QDir().mkpath(folder);

    // The store lives only in memory and autosave is off.
    auto context = ModelContext::openInMemory(veskoSchema());
    context->setAutosaveEnabled(false);
    const QTimeZone paris("Europe/Paris");
    // at(d, h, m) is day d of March 2027 in Paris: at(1, 9, 0) is 1 March at 09:00 and at(17, 14,
    // 37) is the fixed now.
    auto at = [&](int d, int h, int m) { return QDateTime(QDate(2027, 3, 1).addDays(d - 1), QTime(h, m), paris); };
    QList<Project *> projects = {
        context->insert(std::make_unique<Project>(u"Atelier Lune"_s, u""_s, u"🌙"_s, u"5B5CF6"_s)),
        context->insert(std::make_unique<Project>(u"Boulangerie Martin"_s, u""_s, u"🥐"_s, u"E8833A"_s)),
        context->insert(std::make_unique<Project>(u"Vélo Club Rhône"_s, u""_s, u"🚲"_s, u"1A9E6A"_s)),
    };
    const QStringList titles = {u"Lancement de la collection printemps"_s, u"Pain du jour"_s, u"Sortie du dimanche"_s,
                                u"Coulisses de l'atelier"_s, u""_s, u"Offre de la semaine 🎉"_s,
                                u"Portrait : Léa, cheffe pâtissière"_s, u"Résultats de la course"_s};
    // The fixed seed 7 produces the same 70 posts on every run, so shots from different runs can
    // be compared.
    QRandomGenerator random(7);
    for (int i = 0; i < 70; ++i) {
        // Days fall from 1 to 31. Before the 17th a post is published, or failed one time in five;
        // from the 17th on, including today, it is scheduled, or a draft one time in three.
        const int day = 1 + int(random.bounded(31));
        PostStatus status = day < 17 ? (random.bounded(5) == 0 ? PostStatus::failed : PostStatus::published)
                                     : (random.bounded(3) == 0 ? PostStatus::draft : PostStatus::scheduled);
        // Hours run from 8 to 20 and minutes are 0, 15, 30 or 45; titles and projects repeat in
        // turn by index.
        auto *post = context->insert(std::make_unique<Post>(titles[i % titles.size()],
                                                            u"Un texte pour présenter « "_s + titles[i % titles.size()]
                                                                + u" » à nos abonnés."_s,
                                                            at(day, 8 + int(random.bounded(13)), 15 * int(random.bounded(4))),
                                                            status));
        post->setProject(projects[i % projects.size()]);
        QList<PostVariant *> variants;
        // Each post gets one variant for every selectable platform, with its flag set at random.
        for (SocialPlatform platform : SocialPlatforms::selectable())
            variants.append(context->insert(std::make_unique<PostVariant>(platform, u""_s, random.bounded(2) == 0)));
        post->setVariants(variants);
    }
    // A crowded day, and a post without project.
    for (int i = 0; i < 5; ++i) {
        // Five scheduled posts on 18 March, each on the hour from 09:00 to 13:00, spread across
        // the three projects in turn.
        auto *post = context->insert(std::make_unique<Post>(titles[i], u"Texte"_s, at(18, 9 + i, 0), PostStatus::scheduled));
        post->setProject(projects[i % 3]);
    }
    context->insert(std::make_unique<Post>(u"Idée sans projet"_s, u"Texte"_s, at(19, 11, 30), PostStatus::draft));
    // Called once, after every insert and before any view reads the store.
    context->processPendingChanges();

    // Settings are kept in an INI file inside a temporary folder, which is removed when
    // settingsDir goes out of scope.
    QTemporaryDir settingsDir;
    QSettings backing(settingsDir.filePath(u"settings.ini"_s), QSettings::IniFormat);
    Settings settings(backing);
    CalendarEnvironment environment;
    const QDateTime now = at(17, 14, 37);
    // Every view reads the same frozen moment, 14:37 on 17 March.
    environment.clock = [now] { return now; };
    environment.calendar = CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s);

    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Theme::instance().setScheme(scheme);
        const QString suffix = scheme == ColorScheme::dark ? u"-dark"_s : QString();
        for (CalendarMode mode : allCalendarModes()) {
            // Each mode is stored in the settings before its view is built from them.
            storeCalendarMode(settings, mode);
            CalendarView view(*context, settings, environment);
            // Lets show() lay out and polish the view without opening a window on screen.
            view.setAttribute(Qt::WA_DontShowOnScreen);
            view.setAutoFillBackground(true);
            QPalette palette = view.palette();
            palette.setColor(QPalette::Window, themeColor(ColorToken::canvas));
            view.setPalette(palette);
            view.resize(1280, 860);
            view.show();
            // A second pass handles events posted while the first one ran, so the grab sees a
            // finished layout.
            QApplication::processEvents();
            QApplication::processEvents();
            // Files are named calendar-<mode>.png, with -dark before the extension for the dark
            // scheme.
            view.grab().save(folder + u"/calendar-"_s + rawValue(mode) + suffix + u".png"_s);
        }
    }
    return 0;
}
