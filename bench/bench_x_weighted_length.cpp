// X's weighted length of a 280-character and a 25,000-character text (mixed French, links, emoji and CJK),
// against a plain grapheme count of the same text in the same run.
#include "BenchSupport.h"

#include "publishing/platforms/XWeightedLength.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

#include <cstdio>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

// Repeats the pattern until it is long enough, then cuts it to exactly `length` UTF-16 code units,
// so a sample may end inside an emoji or a surrogate pair.
QString sample(qsizetype length)
{
    // Static, so the pattern is built once and both benchmarks share it.
    static const QString pattern = u"Découvrez notre nouvelle offre 🎉 dès aujourd'hui sur https://vesko.fr/offre "
                                   "— «vraiment» 日本語 👨‍👩‍👧 #promo\n"_s;
    QString text;
    while (text.size() < length)
        text += pattern;
    text.truncate(length);
    return text;
}

qsizetype plainGraphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // toNextBoundary returns -1 once no boundary is left, and every boundary after the start is
    // above 0. Each pass therefore counts one grapheme, and an empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

void BM_WeightedLength(benchmark::State &state)
{
    // The sample is built outside the timed loop, so only the length computation is measured.
    // range(0) is the Arg, 280 or 25000.
    const QString text = sample(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(weightedLength(text));
}

void BM_PlainGraphemeCount(benchmark::State &state)
{
    const QString text = sample(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(plainGraphemeCount(text));
}

// Both benchmarks take the same two arguments, so main can pair the runs by name, such as
// "BM_WeightedLength/280" with "BM_PlainGraphemeCount/280".
BENCHMARK(BM_PlainGraphemeCount)->Arg(280)->Arg(25000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WeightedLength)->Arg(280)->Arg(25000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAgainst a plain grapheme count of the same text in this run:\n");
    reporter.printRatio("BM_WeightedLength/280", "BM_PlainGraphemeCount/280");
    reporter.printRatio("BM_WeightedLength/25000", "BM_PlainGraphemeCount/25000");
    return 0;
}
