/*
 * Small JSON helpers: quoting a string as a literal, writing a double in its shortest form,
 * reading an unsigned decimal, and finding the raw text of a member by a path of object keys
 * without building the document. Scanner walks the bytes with one position and a failure flag; a
 * nested key is searched by recursing into objects whose key matches the next step of the path,
 * other values being skipped.
 */
#include "model/video/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <limits>

namespace vesko::jsontext {

QByteArray quoted(const QString &text)
{
    // The array brackets are the first and last bytes of a compact document.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Quoting a"b yields the document ["a\"b"], whose inner bytes "a\"b" are returned with their
    // quotes.
    return array.mid(1, array.size() - 2);
}

QByteArray number(double value)
{
    // JSON has no NaN or infinity, so they are written as null.
    if (!std::isfinite(value))
        return QByteArrayLiteral("null");
    // FloatingPointShortest gives the fewest digits that read back to the same double: 0.1 becomes
    // "0.1".
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

namespace {

// Walks a JSON text without building it; every step returns false on malformed input.
class Scanner {
public:
    explicit Scanner(QByteArrayView text)
        : m_text(text)
    {
    }

    QByteArray find(const QByteArrayView *path, qsizetype depth)
    {
        skipSpace();
        return findIn(path, depth);
    }

private:
    QByteArray findIn(const QByteArrayView *path, qsizetype depth)
    {
        // A path already used up or a value that is no object yields nothing.
        if (depth == 0 || !peek('{'))
            return {};
        ++m_pos;
        QByteArray found;
        skipSpace();
        if (peek('}')) {
            ++m_pos;
            return {};
        }
        while (true) {
            skipSpace();
            QByteArray key;
            if (!string(&key))
                return found;
            skipSpace();
            if (!peek(':')) {
                fail();
                return found;
            }
            ++m_pos;
            skipSpace();
            const qsizetype start = m_pos;
            // For {"a":{"b":12}} and path a,b: key a matches with depth 2 and recurses into its
            // object; there key b matches with depth 1 and the raw text 12 is kept, quotes
            // included when the value is a string.
            if (key == path[0] && depth == 1) {
                if (!skipValue())
                    return found;
                // A repeated key overwrites the earlier match, so the last one in the text wins.
                found = m_text.sliced(start, m_pos - start).toByteArray();
            } else if (key == path[0] && peek('{')) {
                const QByteArray inner = findIn(path + 1, depth - 1);
                // Malformed text stops the walk; what was found before it is still returned.
                if (m_failed)
                    return found;
                if (!inner.isEmpty())
                    found = inner;
            } else if (!skipValue()) {
                return found;
            }
            skipSpace();
            if (peek(',')) {
                ++m_pos;
                continue;
            }
            // After a recursion the position is already past the inner object's closing brace.
            if (peek('}'))
                ++m_pos;
            else
                fail();
            return found;
        }
    }

    bool peek(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }

    void skipSpace()
    {
        while (m_pos < m_text.size()
               && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    // A string literal; its decoded text goes to out when asked.
    bool string(QByteArray *out)
    {
        if (!peek('"'))
            return fail();
        const qsizetype start = m_pos++;
        bool escaped = false;
        // A backslash steps over the next byte, so an escaped quote does not end the literal.
        while (m_pos < m_text.size() && m_text[m_pos] != '"') {
            if (m_text[m_pos] == '\\') {
                escaped = true;
                ++m_pos;
            }
            ++m_pos;
        }
        // A literal with no closing quote fails.
        if (m_pos >= m_text.size())
            return fail();
        ++m_pos;
        if (out) {
            const QByteArrayView literal = m_text.sliced(start, m_pos - start);
            if (!escaped) {
                *out = literal.sliced(1, literal.size() - 2).toByteArray();
            } else {
                const QJsonDocument doc = QJsonDocument::fromJson('[' + literal.toByteArray() + ']');
                *out = doc.array().at(0).toString().toUtf8();
            }
        }
        return true;
    }

    bool skipValue()
    {
        if (m_pos >= m_text.size())
            return fail();
        const char c = m_text[m_pos];
        if (c == '"')
            return string(nullptr);
        if (c == '{' || c == '[')
            return skipContainer(c == '{' ? '}' : ']');
        // A number or a word: everything up to the next delimiter.
        const qsizetype start = m_pos;
        while (m_pos < m_text.size()) {
            const char d = m_text[m_pos];
            if (d == ',' || d == '}' || d == ']' || d == ' ' || d == '\t' || d == '\n' || d == '\r')
                break;
            ++m_pos;
        }
        // An empty run, such as a stray colon where a value should be, fails.
        return m_pos > start || fail();
    }

    // Entered on the opening bracket; an object's members each need a string key and a colon
    // before their value.
    bool skipContainer(char close)
    {
        ++m_pos;
        skipSpace();
        if (peek(close)) {
            ++m_pos;
            return true;
        }
        while (true) {
            skipSpace();
            if (close == '}') {
                if (!string(nullptr))
                    return false;
                skipSpace();
                if (!peek(':'))
                    return fail();
                ++m_pos;
                skipSpace();
            }
            if (!skipValue())
                return false;
            skipSpace();
            if (peek(',')) {
                ++m_pos;
                continue;
            }
            if (peek(close)) {
                ++m_pos;
                return true;
            }
            return fail();
        }
    }

    bool fail()
    {
        m_failed = true;
        return false;
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

} // namespace

QByteArray memberText(QByteArrayView json, std::initializer_list<QByteArrayView> path)
{
    // An empty path finds nothing.
    if (path.size() == 0)
        return {};
    return Scanner(json).find(path.begin(), qsizetype(path.size()));
}

std::optional<quint64> unsignedInteger(QByteArrayView literal)
{
    if (literal.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const char c : literal) {
        // Signs, spaces and dots are refused; leading zeros are accepted.
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint64 digit = quint64(c - '0');
        // Checked before multiplying: for max 18446744073709551615, a last digit 6 after
        // 1844674407370955161 exceeds (max-6)/10 and is refused, while 5 gives exactly max.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace vesko::jsontext
