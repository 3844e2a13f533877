#pragma once
// The main() of every test. Before the application object exists it makes the run hermetic: QStandardPaths in test
// mode (nothing read from or written to the user's folders), a fixed time zone and a French default locale, so a
// result never depends on the machine that runs it. A test that needs another zone or locale sets it itself.
//
//   VESKO_TEST_MAIN(tst_Name)      a QCoreApplication
//   VESKO_GUI_TEST_MAIN(tst_Name)  a QApplication when the test links Qt Widgets, else a QGuiApplication
#include <QCoreApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include <ctime>

namespace vesko::test {

// A zone with daylight saving, so date code meets its transitions; the product's users mostly live in it.
inline constexpr char testTimeZone[] = "Europe/Paris";

inline void prepareTestEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("TZ", testTimeZone);
    ::tzset();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // Qt WebEngine must share OpenGL contexts, and the attribute only counts before the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace vesko::test

#define VESKO_TEST_MAIN_WITH(TestObject, Application)                                                                  \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        ::vesko::test::prepareTestEnvironment();                                                                       \
        Application app(argc, argv);                                                                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject testObject;                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&testObject, argc, argv);                                                                  \
    }

#define VESKO_TEST_MAIN(TestObject) VESKO_TEST_MAIN_WITH(TestObject, QCoreApplication)

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#define VESKO_GUI_TEST_MAIN(TestObject) VESKO_TEST_MAIN_WITH(TestObject, QApplication)
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define VESKO_GUI_TEST_MAIN(TestObject) VESKO_TEST_MAIN_WITH(TestObject, QGuiApplication)
#endif
