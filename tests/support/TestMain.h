#pragma once
// The main() of every test. Before the application object exists it makes the run hermetic: QStandardPaths in test
// mode (nothing read from or written to the user's folders), a fixed time zone and a French default locale, so a
// result never depends on the machine that runs it. A test that needs another zone or locale sets it itself.
//
//   VESKO_TEST_MAIN(tst_Name)      a QCoreApplication
//   VESKO_GUI_TEST_MAIN(tst_Name)  a QApplication when the test links Qt Widgets, else a QGuiApplication
//
// Test files are compiled into bundles (see vesko_add_test): there the macros register the test instead of defining
// main(), and CTest starts the bundle with the test's name.
#include <QCoreApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

#include <ctime>

// QtTest gives QTRY_VERIFY and QTRY_COMPARE 5 s. The suite runs on machines whose cores are all busy (eight tests at
// once beside other builds), where a condition that holds at once on an idle machine can take far longer: the
// checks of the suite get a minute. Only a failing check waits it out.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 60000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 60000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 60000)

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

// One test's whole run: the application object of the kind the test asked for, then Qt Test over its slots.
template <typename TestObject, typename Application>
int runTest(const char *name, int argc, char *argv[])
{
    prepareTestEnvironment();
    // The name the test's executable had when each test was its own program: settings and the test-mode data folders
    // are named after it, so two tests running side by side never share them.
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
    Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestObject testObject;
    const int status = QTest::qExec(&testObject, argc, argv);
    // Work a test left on the shared pool (a preview still drawing) ends while the application and its fonts exist:
    // the application object's own wait for the pool comes after the fonts are gone.
    QThreadPool::globalInstance()->waitForDone();
    return status;
}

#if defined(VESKO_TEST_BUNDLE)
// In a bundle (several test files compiled into one executable) each test registers its run under its name and
// the bundle's main() runs the one named by its first argument.
using TestRun = int (*)(int argc, char *argv[]);
bool registerTest(const char *name, TestRun run);
#endif

} // namespace vesko::test

#if defined(VESKO_TEST_BUNDLE)
#define VESKO_TEST_MAIN_WITH(TestObject, Application)                                                                  \
    [[maybe_unused]] static const bool veskoTestRegistered_##TestObject = ::vesko::test::registerTest(                 \
        #TestObject, [](int argc, char *argv[]) {                                                                      \
            return ::vesko::test::runTest<TestObject, Application>(#TestObject, argc, argv);                           \
        });
#else
#define VESKO_TEST_MAIN_WITH(TestObject, Application)                                                                  \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        return ::vesko::test::runTest<TestObject, Application>(#TestObject, argc, argv);                               \
    }
#endif

#define VESKO_TEST_MAIN(TestObject) VESKO_TEST_MAIN_WITH(TestObject, QCoreApplication)

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#define VESKO_GUI_TEST_MAIN(TestObject) VESKO_TEST_MAIN_WITH(TestObject, QApplication)
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define VESKO_GUI_TEST_MAIN(TestObject) VESKO_TEST_MAIN_WITH(TestObject, QGuiApplication)
#endif
