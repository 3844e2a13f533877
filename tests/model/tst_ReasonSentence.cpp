/*
 * Checks withReason, which joins a lead ending in " : ", a reason and a following sentence. It
 * trims the reason and adds a period only when the reason has no end of its own.
 */
#include "model/store/ReasonSentence.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_ReasonSentence : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withReason_data();
    void withReason();
};

void tst_ReasonSentence::withReason_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expected");
    const QString lead = u"La vidéo n'a pas pu être écrite : "_s;
    const QString next = u" La vidéo n'est pas gardée."_s;
    QTest::newRow("a system reason gets its period")
        << u"No space left on device"_s << lead + u"No space left on device."_s + next;
    QTest::newRow("white space around the reason goes")
        << u"  Permission denied\n"_s << lead + u"Permission denied."_s + next;
    QTest::newRow("a reason already ended keeps its punctuation")
        << u"Le disque est plein."_s << lead + u"Le disque est plein."_s + next;
    QTest::newRow("a question or an ellipsis is an end")
        << u"Réessayer plus tard ?"_s << lead + u"Réessayer plus tard ?"_s + next;
    QTest::newRow("a period inside a closing quote is an end")
        << u"« Fichier introuvable. »"_s << lead + u"« Fichier introuvable. »"_s + next;
    // A closing quote with no period inside is no end, so the period goes after it.
    QTest::newRow("a quoted name without a period gets one")
        << u"Cannot open \"clip.mp4\""_s << lead + u"Cannot open \"clip.mp4\"."_s + next;
    // The trailing colon is replaced by the period rather than kept before it.
    QTest::newRow("a dangling colon becomes the period") << u"Error: "_s << lead + u"Error."_s + next;
    // A reason that is only white space drops the lead's " : " and ends the lead with a period.
    QTest::newRow("no reason ends the lead") << u"  "_s << u"La vidéo n'a pas pu être écrite."_s + next;
}

void tst_ReasonSentence::withReason()
{
    QFETCH(QString, reason);
    QFETCH(QString, expected);
    // The following sentence is passed without a leading space; the expected text has one between
    // the two sentences.
    QCOMPARE(vesko::withReason(u"La vidéo n'a pas pu être écrite : "_s, reason, u"La vidéo n'est pas gardée."_s),
             expected);
}

VESKO_TEST_MAIN(tst_ReasonSentence)
#include "tst_ReasonSentence.moc"
