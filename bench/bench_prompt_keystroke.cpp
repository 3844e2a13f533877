// One keystroke in the assistant's prompt field at the end of a 500-character prompt with 8 badges and 20 projects:
// the mention badging, entity styling and reporting extractions, display formats, layout and a repaint, against
// the same keystroke in a plain QTextEdit holding the same text without badges, measured in the same run.
#include "ui/assistant/PromptEditorController.h"
#include "ui/assistant/PromptTextView.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextEdit>
#include <cstdio>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

QList<PromptBadgeProject> keystrokeProjects()
{
    const QStringList names = {u"Atelier Nova"_s, u"Café Crème"_s, u"Nova Lab"_s, u"Brindille"_s, u"Maison Oré"_s,
                               u"Pixel & Co"_s,   u"Verdure"_s,    u"Lumen"_s,    u"Studio Ka"_s, u"Boréal"_s,
                               u"Kiosque"_s,      u"Fjord"_s,      u"Hélice"_s,   u"Mirabelle"_s, u"Ondine"_s,
                               u"Quartz"_s,       u"Sillage"_s,    u"Tilleul"_s,  u"Ubac"_s,      u"Zénith"_s};
    QList<PromptBadgeProject> projects;
    for (qsizetype i = 0; i < names.size(); ++i)
        projects.append({u"id-"_s + QString::number(i), names[i], u"5B5CF6"_s, std::nullopt});
    return projects;
}

// Eight badges: two projects, a count, two days, a time and two networks; padded with plain words to 500.
QString keystrokePrompt()
{
    QString text = u"Prépare 3 posts pour Atelier Nova et Lumen demain à 18h sur Instagram et LinkedIn, puis lundi "_s;
    const QString filler = u"avec un ton chaleureux et des visuels lumineux pour la saison "_s;
    while (text.size() < 500)
        text += filler;
    text.truncate(499);
    return text;
}

void typeOneKey(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, u"e"_s);
    QApplication::sendEvent(target, &press);
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(target, &erase);
}

void keystrokeInPromptField(benchmark::State &state)
{
    PromptEditorController controller;
    controller.setProjects(keystrokeProjects());
    PromptTextView view(&controller);
    view.setSpellChecker(nullptr);
    view.resize(640, 200);
    view.show();
    view.setPlainText(keystrokePrompt());
    QApplication::processEvents();
    for (auto _ : state) {
        typeOneKey(&view);
        view.viewport()->repaint();
    }
    state.counters["badges"] = double(view.badges().size() + 2);
}

void keystrokeInPlainTextEdit(benchmark::State &state)
{
    QTextEdit edit;
    edit.resize(640, 200);
    edit.show();
    edit.setPlainText(keystrokePrompt());
    edit.moveCursor(QTextCursor::End);
    QApplication::processEvents();
    for (auto _ : state) {
        typeOneKey(&edit);
        edit.viewport()->repaint();
    }
}

BENCHMARK(keystrokeInPlainTextEdit);
BENCHMARK(keystrokeInPromptField);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double field = reporter.secondsOf("keystrokeInPromptField") * 1e9;
    const double plain = reporter.secondsOf("keystrokeInPlainTextEdit") * 1e9;
    if (field > 0 && plain > 0)
        std::printf("\nkeystroke (type and erase one letter, repaint): %.0f us in the prompt field, %.0f us in a plain "
                    "QTextEdit, %.1fx\n",
                    field / 1000.0, plain / 1000.0, field / plain);
    benchmark::Shutdown();
    return 0;
}
