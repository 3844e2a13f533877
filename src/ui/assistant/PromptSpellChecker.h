#pragma once
// French spell checking for the prompt field, with Hunspell's fr_FR dictionary. The shared checker loads the
// dictionary once per process, on first use; a missing dictionary is no error: every word then reads as correct
// and nothing is underlined. Answers are remembered per word. Main thread only.
#include <QHash>
#include <QString>

#include <memory>

class Hunspell;

namespace vesko {

class PromptSpellChecker {
public:
    static constexpr char16_t dictionaryFolder[] = u"/usr/share/hunspell/";

    // The process's checker on fr_FR.
    static PromptSpellChecker &shared();

    PromptSpellChecker(const QString &affixPath, const QString &dictionaryPath);
    ~PromptSpellChecker();

    bool hasDictionary() const { return bool(m_hunspell); }
    // Words without a letter (numbers, "18h" reads as a time elsewhere) are always correct.
    bool isCorrect(const QString &word);

private:
    std::unique_ptr<Hunspell> m_hunspell;
    QHash<QString, bool> m_answers;
};

} // namespace vesko
