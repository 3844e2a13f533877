/*
 * what() returns message() as UTF-8 bytes, kept alive in m_what.
 */
#include "model/store/Error.h"

namespace vesko {

const char *Error::what() const noexcept
{
    try {
        m_what = message().toUtf8();
    } catch (...) {
        // A throwing conversion falls back to a fixed text, keeping noexcept.
        return "vesko::Error";
    }
    return m_what.constData();
}

} // namespace vesko
