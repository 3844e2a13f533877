// The application speaks to its user with "tu". Every string literal of the sources is read and none may address
// the user with "vous", "votre", "vos" or an imperative in -ez. The few texts that are no words of the application
// to its user (a brand's sample posts, foreign number words) are listed below with the reason.
#include "support/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Literal {
    int line;
    QString text;
};

// The string literals of a C++ source, raw strings included; comments, character literals and digit separators are
// skipped.
QList<Literal> stringLiterals(const QString &source)
{
    QList<Literal> found;
    const qsizetype n = source.size();
    int line = 1;
    const auto advanceTo = [&](qsizetype from, qsizetype to) {
        line += int(QStringView(source).mid(from, to - from).count(u'\n'));
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = source.at(i);
        const QStringView rest = QStringView(source).mid(i);
        qsizetype end = i + 1;
        if (rest.startsWith(u"//")) {
            end = source.indexOf(u'\n', i);
            end = end < 0 ? n : end;
        } else if (rest.startsWith(u"/*")) {
            end = source.indexOf(u"*/", i + 2);
            end = end < 0 ? n : end + 2;
        } else if (rest.startsWith(u"R\"")
                   && (i == 0 || !source.at(i - 1).isLetterOrNumber() || source.at(i - 1) == u'u'
                       || source.at(i - 1) == u'8' || source.at(i - 1) == u'L')) {
            const qsizetype open = source.indexOf(u'(', i + 2);
            const QString closing = u')' + source.mid(i + 2, open - i - 2) + u'"';
            const qsizetype close = source.indexOf(closing, open);
            end = close < 0 ? n : close + closing.size();
            found.append({line, source.mid(open + 1, (close < 0 ? n : close) - open - 1)});
        } else if (c == u'\'' && i > 0 && source.at(i - 1).isDigit()) {
            // A digit separator (1'000).
        } else if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            while (j < n && source.at(j) != c)
                j += source.at(j) == u'\\' ? 2 : 1;
            end = std::min(j + 1, n);
            if (c == u'"')
                found.append({line, source.mid(i + 1, j - i - 1)});
        }
        advanceTo(i, end);
        i = end;
    }
    return found;
}

// Words of another voice. "chez", "assez", "nez" and "rez" end in -ez and are no verbs.
const QRegularExpression kOtherVoice(uR"((?<![\w-])(vous|votre|vos|(?!(?:chez|assez|nez|rez)(?!\w))\w+ez)(?!\w))"_s,
                                     QRegularExpression::CaseInsensitiveOption
                                         | QRegularExpression::UseUnicodePropertiesOption);

struct Allowed {
    // A path relative to src/ (a file, or a folder's prefix with a name's ending after "*").
    QString where;
    // A part of the literal; empty for every literal of the place.
    QString fragment;
    const char *why;
};

const Allowed kAllowed[] = {
    {u"app/*Shots.cpp"_s, {}, "sample posts a brand writes to its own customers, shown in pictures of the views"},
    {u"ui/designsystem/DesignSystemSections.cpp"_s, u"rendez-vous"_s, "the noun, an example of a brand's keyword"},
    {u"assistant/AssistantPrompts.cpp"_s, u"offrez un soin"_s,
     "an example of a brand's post quoted to the model, not a text shown to the user"},
    {u"assistant/PromptWordTables.cpp"_s, {}, "number words of other languages"},
};

bool isAllowed(const QString &path, const QString &literal)
{
    for (const Allowed &allowed : kAllowed) {
        const qsizetype star = allowed.where.indexOf(u'*');
        const bool place = star < 0
                               ? path == allowed.where
                               : path.startsWith(allowed.where.left(star)) && path.endsWith(allowed.where.mid(star + 1))
                                     && !path.mid(star).contains(u'/');
        if (place && (allowed.fragment.isEmpty() || literal.contains(allowed.fragment)))
            return true;
    }
    return false;
}

} // namespace

class tst_FrenchVoice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsLiteralsAndTheOtherVoice();
    void sourcesSayTu();
};

// The reader itself: a literal after a comment, a raw string over several lines, an escaped quote, a character
// literal holding a quote.
void tst_FrenchVoice::findsLiteralsAndTheOtherVoice()
{
    const QString source = u"// \"Réessayez\" in a comment\n"
                           u"const char q = '\"'; const int big = 1'000'000;\n"
                           u"auto a = u\"Session expirée : reconnectez-vous.\"_s; /* \"vos\" */\n"
                           u"auto b = uR\"(un\n\"texte\" : \\\"votre\\\" )\"_s;\n"
                           u"auto c = u\"Rends-toi chez toi \\\"assez\\\" vite\"_s;\n"_s;
    const QList<Literal> literals = stringLiterals(source);
    QStringList texts;
    for (const Literal &literal : literals)
        texts.append(u"%1:%2"_s.arg(literal.line).arg(literal.text));
    QCOMPARE(texts, (QStringList{u"3:Session expirée : reconnectez-vous."_s, u"4:un\n\"texte\" : \\\"votre\\\" "_s,
                                 u"6:Rends-toi chez toi \\\"assez\\\" vite"_s}));
    QStringList words;
    for (const Literal &literal : literals) {
        for (auto match = kOtherVoice.globalMatch(literal.text); match.hasNext();)
            words.append(match.next().captured(1));
    }
    // "reconnectez-vous" is caught by its verb.
    QCOMPARE(words, (QStringList{u"reconnectez"_s, u"votre"_s}));
}

void tst_FrenchVoice::sourcesSayTu()
{
    const QDir sources(qEnvironmentVariable("VESKO_TEST_DATA") + u"/../../src"_s);
    QVERIFY2(sources.exists(u"app"_s), qPrintable(sources.absolutePath()));
    QStringList offending;
    int files = 0;
    QDirIterator it(sources.absolutePath(), {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        ++files;
        const QString relative = sources.relativeFilePath(path);
        for (const Literal &literal : stringLiterals(QString::fromUtf8(file.readAll()))) {
            const QRegularExpressionMatch match = kOtherVoice.match(literal.text);
            if (match.hasMatch() && !isAllowed(relative, literal.text))
                offending.append(
                    u"%1:%2: « %3 » in \"%4\""_s.arg(relative).arg(literal.line).arg(match.captured(1), literal.text));
        }
    }
    QVERIFY(files > 100);
    QVERIFY2(offending.isEmpty(), qPrintable(offending.join(u'\n')));
}

VESKO_TEST_MAIN(tst_FrenchVoice)
#include "tst_FrenchVoice.moc"
