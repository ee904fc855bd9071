// Several test files in one program.
//
// The test programs hold all test classes of a folder, compiled a few files
// at a time (see tests/CMakeLists.txt). Each test file stays an ordinary
// QtTest file ending in QTEST_MAIN, QTEST_GUILESS_MAIN or QTEST_APPLESS_MAIN:
// this header is included first in each of the program's files and turns
// that main() into a runner registered under the file's name. The program's
// main() (test_main.cpp) runs the one test named by its first argument:
//
//   tests/core/core_tests test_router -functions
//
// so that each test class still runs in a process of its own.
#pragma once

#include <QTest>
#include <QtCore/qplugin.h>

namespace TestRegistry {

using Runner = int (*)(int argc, char *argv[]);

// Registers the runner of the test file `file` (its __FILE__) under the
// file's base name ("test_router"); returns true.
bool add(const char *file, Runner runner);

// Registers a static Qt plugin once, however many files of the program
// import it; returns true.
using PluginInstance = const QStaticPlugin (*)();
bool importPlugin(PluginInstance instance);

} // namespace TestRegistry

#ifndef QTEST_MAIN_WRAPPER
#error "QTest no longer defines QTEST_MAIN_WRAPPER: the test programs' runners need another hook"
#endif

// The body is QtTest's own main(), in a function of the file's anonymous
// namespace.
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...) \
    namespace { \
    int runTest_##TestObject(int argc, char *argv[]) \
    { \
        TESTLIB_SELFCOVERAGE_START(#TestObject) \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        __VA_ARGS__ \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    } \
    [[maybe_unused]] const bool registered_##TestObject = TestRegistry::add(__FILE__, &runTest_##TestObject); \
    }

// Files that load the screens import their static QML plugin: the program
// registers it once.
#ifdef QT_QML_LIB
#include <QtQml/qqmlextensionplugin.h>
#define POS_TEST_CONCAT_(a, b) a##b
#define POS_TEST_CONCAT(a, b) POS_TEST_CONCAT_(a, b)
#undef Q_IMPORT_QML_PLUGIN
#define Q_IMPORT_QML_PLUGIN(PLUGIN) \
    extern const QT_PREPEND_NAMESPACE(QStaticPlugin) qt_static_plugin_##PLUGIN(); \
    namespace { \
    [[maybe_unused]] const bool POS_TEST_CONCAT(imported_##PLUGIN##_, __COUNTER__) = \
        TestRegistry::importPlugin(&qt_static_plugin_##PLUGIN); \
    }
#endif
