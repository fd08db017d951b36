#pragma once

#include <QApplication>
#include <QTest>

namespace kvdtest {
// Before the application object exists: points APPDATA, the settings store and the standard folders of
// the whole process at a temporary folder, so no test touches the real user's data.
void prepareEnvironment();
// After the application object exists: application names and the compiled-in resources.
void initApplication();
} // namespace kvdtest

// main() for one QTest class, with the sandboxed environment and the program's resources.
#define KAVADECK_TEST_MAIN(TestClass)                                                                   \
    int main(int argc, char **argv)                                                                     \
    {                                                                                                   \
        kvdtest::prepareEnvironment();                                                                  \
        QApplication app(argc, argv);                                                                   \
        kvdtest::initApplication();                                                                     \
        TestClass tc;                                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                                      \
        return QTest::qExec(&tc, argc, argv);                                                           \
    }
