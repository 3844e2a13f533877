#pragma once
// What the tests of the controls that check image files off the main thread share: choosing a logo and waiting, on
// the picker's own signal, until its check ends; and letting every check already started end, without a clock.
#include "ui/designsystem/LogoPickerView.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>

namespace vesko::test {

// True when the picker took the file as its logo.
inline bool chooseLogo(LogoPickerView &picker, const QString &path)
{
    QSignalSpy checked(&picker, &LogoPickerView::fileChecked);
    picker.loadFile(path);
    return (!checked.isEmpty() || checked.wait(60000)) && checked.first().first().toBool();
}

// Lets every check already started end and hand its result to the main thread: a check is at most two hops off the
// main thread.
inline void settleImageChecks()
{
    for (int hop = 0; hop < 3; ++hop) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace vesko::test
