// The main of every test binary: a Qt application object (widgets on the offscreen platform
// for the UI tests) and GoogleTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef KESTROVA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TestApplication application(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("KestrovaTests"));
    TestApplication::setApplicationName(QStringLiteral("KestrovaTests"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
