/*
 * Loads a Hunspell dictionary from an affix path and a dictionary path and answers whether a word
 * is spelled correctly, remembering each answer per word. The shared checker is a function-local
 * static built on the first call from the fr_FR files in the dictionary folder. Unless both files
 * exist no Hunspell is made, and isCorrect then passes every word.
 */
#include "ui/assistant/PromptSpellChecker.h"

#include <QFile>

#include <hunspell.hxx>

using namespace Qt::StringLiterals;

namespace vesko {

PromptSpellChecker &PromptSpellChecker::shared()
{
    const QString folder = QString::fromUtf16(dictionaryFolder);
    static PromptSpellChecker checker(folder + u"fr_FR.aff"_s, folder + u"fr_FR.dic"_s);
    return checker;
}

PromptSpellChecker::PromptSpellChecker(const QString &affixPath, const QString &dictionaryPath)
{
    if (QFile::exists(affixPath) && QFile::exists(dictionaryPath))
        m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(affixPath).constData(),
                                                QFile::encodeName(dictionaryPath).constData());
}

PromptSpellChecker::~PromptSpellChecker() = default;

bool PromptSpellChecker::isCorrect(const QString &word)
{
    if (!m_hunspell || word.isEmpty())
        return true;
    bool hasLetter = false;
    bool hasDigit = false;
    for (const QChar c : word) {
        hasLetter = hasLetter || c.isLetter();
        hasDigit = hasDigit || c.isDigit();
    }
    // A word with no letter, or with any digit, passes without asking the dictionary: "18h" has a
    // digit and returns true, while "été" goes on to the cache and Hunspell.
    if (!hasLetter || hasDigit)
        return true;
    const auto known = m_answers.constFind(word);
    if (known != m_answers.constEnd())
        return *known;
    const bool correct = m_hunspell->spell(word.toStdString());
    m_answers.insert(word, correct);
    return correct;
}

} // namespace vesko
