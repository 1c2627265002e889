// A launch of the application reduced to its single-instance hand-over: it says which role it got
// ("primary", "handed-over", "failed: …"), then, while primary, says "activated" for each request
// and runs until its standard input closes.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

#include "app/platform/SingleInstance.h"

namespace {

void say(const QString& line) {
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    kestrova::SingleInstance instance;
    switch (instance.start()) {
        case kestrova::SingleInstance::Role::primary:
            say(QStringLiteral("primary"));
            break;
        case kestrova::SingleInstance::Role::handedOver:
            say(QStringLiteral("handed-over"));
            return 0;
        case kestrova::SingleInstance::Role::failed:
            say(QStringLiteral("failed: ") + instance.errorString());
            return 1;
    }
    QObject::connect(&instance, &kestrova::SingleInstance::activationRequested,
                     [] { say(QStringLiteral("activated")); });
    // The test ends the primary by closing its input; so does the test's death.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
