// Case- and accent-insensitive whole-word search, with ranges in UTF-16 code units of the text as
// typed, also where folding changes lengths.
#include "assistant/PromptEntity.h"
#include "assistant/TextFolding.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

// Registers the list type with the meta-type system so that addColumn and QFETCH can carry the
// expected ranges in the data rows.
Q_DECLARE_METATYPE(QList<vesko::TextRange>)

namespace QTest {
// Lets a failing QCOMPARE print each range as location+length; QTest releases the returned buffer
// itself, hence the qstrdup copy.
template <>
char *toString(const vesko::TextRange &r)
{
    return qstrdup(QByteArray::number(r.location) + '+' + QByteArray::number(r.length));
}
} // namespace QTest

class tst_TextFolding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wholeWordRanges_data();
    void wholeWordRanges();
    void fold_data();
    void fold();
    void entityKey();
};

// Expected ranges count UTF-16 code units of the text as typed: in "die Straße" the match starts
// after "die " at 4 and covers the 6 units of "Straße", though its folded form "strasse" has 7
// letters.
void tst_TextFolding::wholeWordRanges_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<TextRange>>("ranges");
    using R = QList<TextRange>;
    QTest::newRow("case") << u"demain"_s << u"DEMAIN Demain"_s << R{{0, 6}, {7, 6}};
    QTest::newRow("accent in text") << u"apres-demain"_s << u"Après-demain"_s << R{{0, 12}};
    QTest::newRow("accent in needle") << u"été"_s << u"ete"_s << R{{0, 3}};
    QTest::newRow("hyphen is a boundary") << u"demain"_s << u"après-demain"_s << R{{6, 6}};
    QTest::newRow("letter after") << u"demain"_s << u"demains"_s << R{};
    QTest::newRow("letter before") << u"demain"_s << u"lendemain"_s << R{};
    QTest::newRow("digit after") << u"demain"_s << u"demain2"_s << R{};
    // As with a plain letter or digit, an accented letter right after the match keeps it from
    // being a whole word.
    QTest::newRow("accented letter after") << u"mar"_s << u"maré"_s << R{};
    QTest::newRow("sharp s before the match") << u"demain"_s << u"Straße demain"_s << R{{7, 6}};
    QTest::newRow("sharp s matched as ss") << u"strasse"_s << u"die Straße"_s << R{{4, 6}};
    // The needle must end on a whole character of the text: "stras" covers only half of what ß
    // folds to, so nothing is found.
    QTest::newRow("half of a sharp s is no match") << u"stras"_s << u"Straße"_s << R{};
    QTest::newRow("ligature before the match") << u"demain"_s << u"cœur demain"_s << R{{5, 6}};
    QTest::newRow("ligature matched") << u"soeur"_s << u"Sœur"_s << R{{0, 4}};
    // The decomposed "été" takes 5 units (e, combining acute, t, e, combining acute), so with the
    // space the match starts at 6.
    QTest::newRow("decomposed accents before") << u"demain"_s << u"e\u0301te\u0301 demain"_s << R{{6, 6}};
    QTest::newRow("decomposed accents matched") << u"ete"_s << u"e\u0301te\u0301!"_s << R{{0, 5}};
    QTest::newRow("decomposed accent in needle") << u"e\u0301te\u0301"_s << u"été"_s << R{{0, 3}};
    QTest::newRow("dotted capital I") << u"istanbul"_s << u"İstanbul"_s << R{{0, 8}};
    // The rocket is a surrogate pair, two code units, so the match starts at 2; the sequence in
    // the next row is woman, joiner, laptop (2+1+2) plus a space, giving 6.
    QTest::newRow("emoji right before") << u"demain"_s << u"🚀demain"_s << R{{2, 6}};
    QTest::newRow("emoji sequence before") << u"demain"_s << u"👩‍💻 demain"_s << R{{6, 6}};
    QTest::newRow("emoji right after") << u"demain"_s << u"demain🚀"_s << R{{0, 6}};
    QTest::newRow("curly apostrophe differs") << u"aujourd'hui"_s << u"aujourd’hui"_s << R{};
    // "pour " is 5 units and "La Semaine Prochaine" is 2+1+7+1+9 = 20; the full stop after it is a
    // boundary.
    QTest::newRow("phrase") << u"la semaine prochaine"_s << u"pour La Semaine Prochaine."_s << R{{5, 20}};
    // Either side empty gives no ranges at all.
    QTest::newRow("empty needle") << QString() << u"demain"_s << R{};
    QTest::newRow("empty text") << u"demain"_s << QString() << R{};
}

void tst_TextFolding::wholeWordRanges()
{
    QFETCH(QString, needle);
    QFETCH(QString, text);
    QFETCH(QList<TextRange>, ranges);
    QCOMPARE(vesko::wholeWordRanges(needle, text), ranges);
}

void tst_TextFolding::fold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("accents and case") << u"Après-Demain"_s << u"apres-demain"_s;
    QTest::newRow("sharp s") << u"Straße"_s << u"strasse"_s;
    QTest::newRow("ligatures") << u"Œuvre, ÆON"_s << u"oeuvre, aeon"_s;
    QTest::newRow("decomposed") << u"E\u0301te\u0301"_s << u"ete"_s;
    QTest::newRow("cedilla and tilde") << u"Março mañana"_s << u"marco manana"_s;
    QTest::newRow("emoji kept") << u"🚀 Go"_s << u"🚀 go"_s;
}

void tst_TextFolding::fold()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(foldForSearch(text), folded);
}

// The key joins the kind's raw name and the folded text with a bar, so texts that differ only in
// case or accents share a key, while raw names parse case-sensitively.
void tst_TextFolding::entityKey()
{
    PromptEntity e;
    e.kind = PromptEntity::Kind::day;
    e.text = u"Après-demain"_s;
    QCOMPARE(e.key(), u"day|apres-demain"_s);
    e.text = u"Demain"_s;
    const QString upper = e.key();
    e.text = u"demain"_s;
    QCOMPARE(e.key(), upper);
    QCOMPARE(upper, u"day|demain"_s);
    e.kind = PromptEntity::Kind::platform;
    QCOMPARE(e.key(), u"platform|demain"_s);
    QCOMPARE(rawValue(PromptEntity::Kind::period), u"period"_s);
    QCOMPARE(promptEntityKindFromRaw(u"count"), PromptEntity::Kind::count);
    QCOMPARE(promptEntityKindFromRaw(u"Count"), std::nullopt);
}

VESKO_TEST_MAIN(tst_TextFolding)
#include "tst_TextFolding.moc"
