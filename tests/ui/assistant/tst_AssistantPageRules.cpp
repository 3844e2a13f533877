// The assistant page's rules without widgets: the AI in use, the header's subtitle, the text an idea gives, the
// answer text of a questions form, the typewriter's words, the status pills and which digest links may open.
#include "support/TestMain.h"
#include "ui/assistant/AIModelPicker.h"
#include "ui/assistant/AssistantPageRules.h"
#include "ui/assistant/NewsDigestView.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace vesko;
using Question = AssistantPlan::Question;
using Kinds = QList<AIProviderKind>;
using OptionalKind = std::optional<AIProviderKind>;
using Answers = QMap<int, QString>;

// Registers std::optional<AIProviderKind> with Qt's meta-type system. The "selected" and
// "expected" columns need this for QTest::addColumn and QFETCH to carry the type at all.
Q_DECLARE_METATYPE(OptionalKind)

class tst_AssistantPageRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each test starts on the light scheme, so any result that reads the theme does not depend on
    // a scheme an earlier test left set.
    void init() { Theme::instance().setScheme(ColorScheme::light); }

    // The selected kind wins while it is still available. With nothing selected, the default is
    // used. A selected kind that is no longer available (openai here) falls back to the default
    // when that is available. When neither is available, the first available kind is taken: gemini
    // ahead of localModel. An empty list gives no kind at all.
    void activeKind_data()
    {
        QTest::addColumn<OptionalKind>("selected");
        // The default kind goes through the table as an int and is cast back to AIProviderKind in
        // activeKind() below.
        QTest::addColumn<int>("defaultKind");
        QTest::addColumn<Kinds>("available");
        QTest::addColumn<OptionalKind>("expected");
        const auto claude = AIProviderKind::claude;
        const auto openai = AIProviderKind::openai;
        const auto gemini = AIProviderKind::gemini;
        QTest::newRow("selected") << OptionalKind(gemini) << int(claude) << Kinds{claude, gemini}
                                  << OptionalKind(gemini);
        QTest::newRow("default") << OptionalKind() << int(gemini) << Kinds{claude, gemini} << OptionalKind(gemini);
        QTest::newRow("removed key gives the default")
            << OptionalKind(openai) << int(gemini) << Kinds{claude, gemini} << OptionalKind(gemini);
        QTest::newRow("first usable") << OptionalKind(openai) << int(openai)
                                      << Kinds{gemini, AIProviderKind::localModel} << OptionalKind(gemini);
        QTest::newRow("none") << OptionalKind(claude) << int(claude) << Kinds{} << OptionalKind();
    }
    void activeKind()
    {
        QFETCH(OptionalKind, selected);
        QFETCH(int, defaultKind);
        QFETCH(Kinds, available);
        QFETCH(OptionalKind, expected);
        QCOMPARE(AssistantPageRules::activeKind(selected, AIProviderKind(defaultKind), available), expected);
    }

    // A post limit of zero or below falls back to 10 in the connected subtitle, while a positive
    // limit is shown as given. For example, 0 and -3 both read "10 publications max" and 7 reads
    // "7 publications max".
    void subtitle_data()
    {
        QTest::addColumn<int>("maxPosts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << u"Planifie en une phrase · 10 publications max par demande"_s;
        QTest::newRow("-3") << -3 << u"Planifie en une phrase · 10 publications max par demande"_s;
        QTest::newRow("7") << 7 << u"Planifie en une phrase · 7 publications max par demande"_s;
    }
    void subtitle()
    {
        QFETCH(int, maxPosts);
        QFETCH(QString, expected);
        QCOMPARE(AssistantPageRules::subtitle(true, maxPosts), expected);
        // Without a connected AI, the subtitle ignores the limit entirely, so every row also
        // checks the disconnected text.
        QCOMPARE(AssistantPageRules::subtitle(false, maxPosts), u"Connecte une IA pour commencer"_s);
    }

    // The project name is put in front with " · " only when the prompt does not already name it.
    // The rows show that a match in another case, without accents, or with punctuation in place of
    // the space still counts as named, so the prompt comes back unchanged. With no project, the
    // prompt is returned as is.
    void ideaText_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<std::optional<QString>>("project");
        QTest::addColumn<QString>("expected");
        QTest::newRow("adds the project")
            << u"Trois posts pour la rentrée"_s << std::optional<QString>(u"Café Lumière"_s)
            << u"Café Lumière · Trois posts pour la rentrée"_s;
        QTest::newRow("other case") << u"Un post pour café lumière"_s << std::optional<QString>(u"Café Lumière"_s)
                                    << u"Un post pour café lumière"_s;
        QTest::newRow("no accents") << u"Un post pour Cafe Lumiere"_s << std::optional<QString>(u"Café Lumière"_s)
                                    << u"Un post pour Cafe Lumiere"_s;
        QTest::newRow("punctuation") << u"Un post pour Café-Lumière !"_s << std::optional<QString>(u"Café Lumière"_s)
                                     << u"Un post pour Café-Lumière !"_s;
        QTest::newRow("no project") << u"Un post"_s << std::optional<QString>() << u"Un post"_s;
    }
    void ideaText()
    {
        QFETCH(QString, prompt);
        QFETCH(std::optional<QString>, project);
        QFETCH(QString, expected);
        QCOMPARE(AssistantPageRules::ideaText(prompt, project), expected);
    }

    // Answers are keyed by the question's index in the list, not by its id. allAnswered and
    // answersText are checked together on the same inputs.
    void answersText_data()
    {
        QTest::addColumn<QList<Question>>("questions");
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("expected");
        // Each question is built from its id, its text and its options.
        const Question when{u"q1"_s, u"Quand ?"_s, {u"Demain"_s, u"Lundi"_s}};
        const Question where{u"q2"_s, u"Où ?"_s, {u"Instagram"_s, u"LinkedIn"_s}};
        const Question tone{u"q3"_s, u"Quel ton ?"_s, {u"Drôle"_s, u"Sérieux"_s}};
        // With a single question, the text is the chosen option alone, with no question label or
        // arrow.
        QTest::newRow("one question: the answer alone")
            << QList<Question>{when} << QMap<int, QString>{{0, u"Lundi"_s}} << true << u"Lundi"_s;
        // Answers given out of order still come out in question order, one "question → answer"
        // line each, joined by line feeds: index 0, then 1, then 2.
        QTest::newRow("answered 3, 1, 2: listed in order")
            << QList<Question>{when, where, tone}
            << QMap<int, QString>{{2, u"Drôle"_s}, {0, u"Demain"_s}, {1, u"LinkedIn"_s}} << true
            << u"Quand ? → Demain\nOù ? → LinkedIn\nQuel ton ? → Drôle"_s;
        // sameID copies "where" but takes the id q1, so both questions share one id. Their answers
        // stay apart only because they are matched by position.
        Question sameID = where;
        sameID.id = u"q1"_s;
        QTest::newRow("two questions with one id keep their own answers")
            << QList<Question>{when, sameID} << QMap<int, QString>{{0, u"Lundi"_s}, {1, u"Instagram"_s}} << true
            << u"Quand ? → Lundi\nOù ? → Instagram"_s;
        // With one answer missing, allAnswered is false and the unanswered question still gets its
        // line, ending with an empty answer after the arrow.
        QTest::newRow("one of two with one id") << QList<Question>{when, sameID} << QMap<int, QString>{{0, u"Lundi"_s}}
                                                << false << u"Quand ? → Lundi\nOù ? → "_s;
        // A question without options counts neither for completeness nor in the text. One answered
        // question plus an open one therefore gives true and the bare answer "Demain", as in the
        // single-question case.
        const Question open{u"q4"_s, u"Autre chose ?"_s, {}};
        QTest::newRow("a question without options is not waited for")
            << QList<Question>{when, open} << QMap<int, QString>{{0, u"Demain"_s}} << true << u"Demain"_s;
    }
    void answersText()
    {
        QFETCH(QList<Question>, questions);
        QFETCH(Answers, answers);
        QFETCH(bool, complete);
        QFETCH(QString, expected);
        QCOMPARE(AssistantPageRules::allAnswered(questions, answers), complete);
        QCOMPARE(AssistantPageRules::answersText(questions, answers), expected);
    }

    // typewriterWords splits on single spaces only. "Un  deux trois" gives four pieces, one of
    // them empty. A line feed or a tab stays inside a piece. Empty text still gives one piece, and
    // "fin " gives "fin" plus an empty last piece.
    void typewriterWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("steps");
        QTest::newRow("two spaces count an empty word") << u"Un  deux trois"_s << 4;
        QTest::newRow("line feeds stay inside") << u"Un\ndeux\ttrois"_s << 1;
        QTest::newRow("empty text") << QString() << 1;
        QTest::newRow("trailing space") << u"fin "_s << 2;
    }
    void typewriterWords()
    {
        QFETCH(QString, text);
        QFETCH(int, steps);
        const QStringList words = AssistantPageRules::typewriterWords(text);
        QCOMPARE(words.size(), steps);
        // Joining the pieces with one space must give back the exact text, so the typed reveal
        // never drops or adds characters.
        QCOMPARE(words.join(u' '), text);
    }

    // Every post status has its own French pill label. A proposal reads "Proposition" even though
    // its status is draft, so the proposal flag outranks the status.
    void statusPills_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("proposal");
        QTest::addColumn<QString>("text");
        QTest::newRow("proposal") << int(PostStatus::draft) << true << u"Proposition"_s;
        QTest::newRow("draft") << int(PostStatus::draft) << false << u"Brouillon"_s;
        QTest::newRow("scheduled") << int(PostStatus::scheduled) << false << u"Planifié"_s;
        QTest::newRow("publishing") << int(PostStatus::publishing) << false << u"Publication…"_s;
        QTest::newRow("published") << int(PostStatus::published) << false << u"Publié"_s;
        QTest::newRow("partial") << int(PostStatus::partial) << false << u"Publié en partie"_s;
        QTest::newRow("failed") << int(PostStatus::failed) << false << u"Échec"_s;
    }
    void statusPills()
    {
        QFETCH(int, status);
        QFETCH(bool, proposal);
        QFETCH(QString, text);
        // Only the pill's text is compared here; its other fields are not checked.
        QCOMPARE(AssistantPageRules::statusPill(PostStatus(status), proposal).text, text);
    }

    // Each AI kind has a menu name, a short name and a symbol name. The local model and Gemini are
    // checked here.
    void pickerNames()
    {
        QCOMPARE(AIModelPicker::menuName(AIProviderKind::localModel), u"Modèle local"_s);
        QCOMPARE(AIModelPicker::shortName(AIProviderKind::localModel), u"Local"_s);
        QCOMPARE(AIModelPicker::symbol(AIProviderKind::localModel), u"apple.intelligence"_s);
        QCOMPARE(AIModelPicker::menuName(AIProviderKind::gemini), u"Gemini (Google)"_s);
        QCOMPARE(AIModelPicker::symbol(AIProviderKind::gemini), u"diamond.fill"_s);
    }

    // Only http and https links may open. The file scheme, the app's own vesko scheme, mailto and
    // a relative address are all refused.
    void digestLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << u"https://exemple.fr/article"_s << true;
        QTest::newRow("http") << u"http://exemple.fr"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("vesko") << u"vesko://auth?code=1"_s << false;
        QTest::newRow("mailto") << u"mailto:a@b.fr"_s << false;
        QTest::newRow("relative") << u"article.html"_s << false;
    }
    void digestLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QCOMPARE(NewsDigestView::isOpenable(QUrl(url)), opens);
    }

    // Markdown emphasis marks are dropped, and image and link labels are kept as plain words. The
    // HTML holds no img element, and the raw img tag's http address loads nothing. Clicks on
    // refused anchors never emit linkOpened.
    void digestLoadsNoResource()
    {
        NewsDigestView view;
        QSignalSpy opened(&view, &NewsDigestView::linkOpened);
        view.addDigest(u"Nova"_s, u"*Salon* du cycle ![photo](file:///tmp/x.png) [lien](file:///etc/passwd) "
                                  u"[autre](vesko://x) <img src=\"http://exemple.fr/p.png\">"_s);
        const QString text = view.toPlainText();
        QVERIFY(text.contains(u"Salon du cycle photo lien autre"_s));
        QVERIFY(!view.toHtml().contains(u"<img"_s));
        QVERIFY(view.loadResource(QTextDocument::ImageResource, QUrl(u"http://exemple.fr/p.png"_s)).isNull());
        // anchorClicked is emitted directly, as a click on the link would emit it, to reach the
        // view's own handling of refused schemes.
        Q_EMIT view.anchorClicked(QUrl(u"file:///etc/passwd"_s));
        Q_EMIT view.anchorClicked(QUrl(u"vesko://x"_s));
        QCOMPARE(opened.count(), 0);
    }

    // The project's badge is the one picture a digest shows; a digest naming the badge's address gets nothing.
    void digestShowsOnlyItsOwnBadge()
    {
        NewsDigestView view;
        QImage badge(20, 20, QImage::Format_ARGB32_Premultiplied);
        badge.fill(Qt::red);
        // The badge given to addDigest becomes the one image in the HTML. The digest text's own
        // vesko-badge:1 reference is not turned into a picture.
        view.addDigest(u"Nova"_s, u"Salon ![x](vesko-badge:1)"_s, badge);
        // A second digest without a badge adds no image, so the img count stays at one.
        view.addDigest(u"Lumen"_s, u"Rien"_s);
        QVERIFY2(view.toHtml().count(u"<img"_s) == 1, qPrintable(view.toHtml()));
        // The first digest's badge is served as vesko-badge:0 and comes back as the very same
        // image.
        QCOMPARE(view.loadResource(QTextDocument::ImageResource, QUrl(u"vesko-badge:0"_s)).value<QImage>(), badge);
        // vesko-badge:1, the address the digest text named, resolves to nothing because no badge
        // was registered under it.
        QVERIFY(view.loadResource(QTextDocument::ImageResource, QUrl(u"vesko-badge:1"_s)).isNull());
        // The image reference leaves only its label "x" in the plain text.
        QVERIFY(view.toPlainText().contains(u"Salon x"_s));
    }
};

VESKO_GUI_TEST_MAIN(tst_AssistantPageRules)
#include "tst_AssistantPageRules.moc"
