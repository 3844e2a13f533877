// One keystroke in the assistant's prompt field at the end of a prompt with 8 badges and 20 projects (a 200-character
// sentence, and 500 characters): the mention badging, entity styling and reporting extractions, display formats,
// layout and a repaint, and the work the field leaves for the event loop (its deferred report to the controller, the
// update requests), against the same keystroke in a plain QTextEdit holding the same text without badges, with its
// own deferred work, measured in the same run.
//
// The plain field is the floor: it uses the prompt field's font, frame and margins, and its block layouts keep their
// shaped glyphs as the prompt field's do. Qt's default font shapes several times faster than the application's font,
// so a plain field in it would count the font, not the badges, against the prompt field.
#include "ui/assistant/PromptEditorController.h"
#include "ui/assistant/PromptTextView.h"
#include "ui/theme/Theme.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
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

// Eight badges: two projects, a count, two days, a time and two networks; padded with plain words to `length`.
QString keystrokePrompt(qsizetype length)
{
    QString text = u"Prépare 3 posts pour Atelier Nova et Lumen demain à 18h sur Instagram et LinkedIn, puis lundi "_s;
    const QString filler = u"avec un ton chaleureux et des visuels lumineux pour la saison "_s;
    while (text.size() < length)
        text += filler;
    text.truncate(length - 1);
    return text;
}

// Types a letter and erases it, each key followed by what it left for the event loop (deferred reports, repaints).
void typeOneKey(QWidget *target, QWidget *viewport)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, u"e"_s);
    QApplication::sendEvent(target, &press);
    viewport->repaint();
    QApplication::processEvents();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(target, &erase);
    viewport->repaint();
    QApplication::processEvents();
}

void keystrokeInPromptField(benchmark::State &state)
{
    PromptEditorController controller;
    controller.setProjects(keystrokeProjects());
    PromptTextView view(&controller);
    view.setSpellChecker(nullptr);
    view.resize(640, 200);
    view.show();
    view.setPlainText(keystrokePrompt(state.range(0)));
    QApplication::processEvents();
    for (auto _ : state)
        typeOneKey(&view, view.viewport());
    state.counters["badges"] = double(view.badges().size() + 2);
}

void keystrokeInPlainTextEdit(benchmark::State &state)
{
    QTextEdit edit;
    edit.setFrameShape(QFrame::NoFrame);
    edit.document()->setDefaultFont(Theme::systemFont(PromptTextView::fontSize));
    edit.document()->setDocumentMargin(3);
    edit.resize(640, 200);
    edit.show();
    edit.setPlainText(keystrokePrompt(state.range(0)));
    edit.moveCursor(QTextCursor::End);
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    QApplication::processEvents();
    for (auto _ : state)
        typeOneKey(&edit, edit.viewport());
}

BENCHMARK(keystrokeInPlainTextEdit)->Arg(200)->Arg(500);
BENCHMARK(keystrokeInPromptField)->Arg(200)->Arg(500);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *length : {"200", "500"}) {
        const double field = reporter.secondsOf(std::string("keystrokeInPromptField/") + length) * 1e9;
        const double plain = reporter.secondsOf(std::string("keystrokeInPlainTextEdit/") + length) * 1e9;
        if (field > 0 && plain > 0)
            std::printf("\nkeystroke in %s characters (type and erase one letter, repaint, deferred work): %.0f us in "
                        "the prompt field, %.0f us in a plain QTextEdit, %.2fx (goal <= 2x)\n",
                        length, field / 1000.0, plain / 1000.0, field / plain);
    }
    benchmark::Shutdown();
    return 0;
}
