// Entity extraction per keystroke: a 200-character sentence with 20 projects, and a 2,000-character
// text, each against one plain case-insensitive search over the same text measured in the same run.
// The prompt editor extracts on every keystroke, so a sentence must stay well under a millisecond.
#include "assistant/PromptEntityExtractor.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

// Project names, counts, clock times, a numeric date, a weekday and an emoji in one sentence, so
// most kinds of entity are looked for on a single keystroke.
const QString kSentence =
    u"Prépare 3 posts pour Atelier Nova et Café Crème demain à 18h30 sur Instagram et LinkedIn, "
    "puis deux publications la semaine prochaine vers midi, pas le 14/03, ni lundi 🚀 merci beaucoup, à bientôt !"_s;

QString longText()
{
    // French, English and German phrasings of times, dates, platforms and aspect ratios, repeated
    // to build the long text.
    const QString paragraph =
        u"Pour le lancement, écris trois brouillons pour Nova Lab le 1er mai à 9:30 pm sur X, "
        "puis un carrousel en 4:5 dans 2 jours ; nos clients aiment l'après-midi et le format 16:9. "
        "Next week, two posts at 9 am on Facebook, alle 3 Beiträge am Montag um 18 Uhr. "_s;
    QString text;
    // The paragraph is repeated until it reaches 2,000 characters, then cut to exactly 2,000, so
    // the last copy ends mid-sentence and the "chars" counter reads 2000.
    while (text.size() < 2000)
        text += paragraph;
    text.truncate(2000);
    return text;
}

QList<PromptProjectRef> twentyProjects()
{
    QList<PromptProjectRef> projects;
    const QStringList names = {u"Atelier Nova"_s, u"Café Crème"_s, u"Nova Lab"_s, u"Brindille"_s, u"Maison Oré"_s,
                               u"Pixel & Co"_s,   u"Verdure"_s,    u"Lumen"_s,    u"Studio Ka"_s, u"Boréal"_s,
                               u"Kiosque"_s,      u"Fjord"_s,      u"Hélice"_s,   u"Mirabelle"_s, u"Ondine"_s,
                               u"Quartz"_s,       u"Sillage"_s,    u"Tilleul"_s,  u"Ubac"_s,      u"Zénith"_s};
    // Identifiers are "id-0" to "id-19" by position, paired with the names in order.
    for (qsizetype i = 0; i < names.size(); ++i)
        projects.append({u"id-"_s + QString::number(i), names[i]});
    return projects;
}

// A fixed instant, so relative words such as "demain" or "dans 2 jours" resolve to the same dates
// on every run.
const QDateTime kNow(QDate(2025, 3, 14), QTime(10, 30), QTimeZone("Europe/Paris"));

void extractSentence(benchmark::State &state)
{
    // The calendar uses the same time zone as kNow.
    const CalendarContext calendar(u"Europe/Paris"_s, u"fr_FR"_s);
    const auto projects = twentyProjects();
    for (auto _ : state)
        benchmark::DoNotOptimize(PromptEntityExtractor::extract(kSentence, projects, kNow, calendar));
    state.counters["chars"] = double(kSentence.size());
}

void baselineSentence(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(kSentence.indexOf(u"instagram", 0, Qt::CaseInsensitive));
}

void extractLongText(benchmark::State &state)
{
    const CalendarContext calendar(u"Europe/Paris"_s, u"fr_FR"_s);
    const auto projects = twentyProjects();
    const QString text = longText();
    for (auto _ : state)
        benchmark::DoNotOptimize(PromptEntityExtractor::extract(text, projects, kNow, calendar));
    state.counters["chars"] = double(text.size());
}

void baselineLongText(benchmark::State &state)
{
    const QString text = longText();
    for (auto _ : state)
        benchmark::DoNotOptimize(text.indexOf(u"zzz-not-there", 0, Qt::CaseInsensitive));
}

BENCHMARK(baselineSentence);
BENCHMARK(extractSentence);
BENCHMARK(baselineLongText);
BENCHMARK(extractLongText);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // secondsOf is turned into nanoseconds; the line prints microseconds per call (t / 1000) and
    // the ratio to the baseline, and prints nothing when either time is zero.
    const auto ratio = [&](const char *name, const char *baseline) {
        const double t = reporter.secondsOf(name) * 1e9;
        const double b = reporter.secondsOf(baseline) * 1e9;
        if (t > 0 && b > 0)
            std::printf("%-16s %9.1f us per call, %7.0fx one case-insensitive search (%.0f ns)\n", name, t / 1000.0,
                        t / b, b);
    };
    std::printf("\n");
    ratio("extractSentence", "baselineSentence");
    ratio("extractLongText", "baselineLongText");
    benchmark::Shutdown();
    return 0;
}
