#pragma once
// What the tests of the logo picker and of the screens that hold one share: choosing a file and waiting, on the
// picker's own signal, until its check (off the main thread) ends.
#include "ui/designsystem/LogoPickerView.h"

#include <QSignalSpy>

namespace vesko::test {

// True when the picker took the file as its logo.
inline bool chooseLogo(LogoPickerView &picker, const QString &path)
{
    QSignalSpy checked(&picker, &LogoPickerView::fileChecked);
    picker.loadFile(path);
    return (!checked.isEmpty() || checked.wait()) && checked.first().first().toBool();
}

} // namespace vesko::test
