// Start-up against its floor, in one run: from the start of the process to its first frame with
// the codes drawn, for a vault of 1 000 accounts, and the peak resident memory of that process.
//
// The runner saves a real encrypted vault in a private temporary folder, then starts two
// programs found beside it, one after the other, several times in alternating order:
//   startup-ours   the application's start on that vault (ours.cpp)
//   startup-floor  a bare Qt Widgets list of as many plain text rows (floor.cpp)
// Each is timed from just before it is spawned until it writes its "frame" line on the pipe
// that is its standard output (FirstFrame.h); its peak RSS is the ru_maxrss that wait4() reports
// for it. Both run on the same Qt platform, "offscreen" unless --platform names another (xcb
// measures under the X server of $DISPLAY). The figures are the medians of the runs.
//
// Usage: startup [--runs N] [--platform NAME]
//        startup --prepare FOLDER   only saves the vault and the container in the empty or new
//                                   FOLDER, to run or profile "startup-ours FOLDER" by hand
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/config/ApplicationInfo.h"
#include "core/storage/EncryptedAccountStore.h"
#include "core/storage/KeychainStore.h"
#include "support/AwaitTask.h"
#include "support/MemoryKeychain.h"
#include "support/SampleAccounts.h"

extern char** environ;

namespace {

using namespace kestrova;

constexpr int accountCount = 1000;
constexpr double targetRatio = 1.5;
constexpr std::chrono::milliseconds frameTimeout(60'000);

struct Sample {
    double milliseconds = 0;
    double megabytes = 0;
    double cpuMilliseconds = 0;  // user and system time of all its threads
};

struct Options {
    std::string platform = "offscreen";
    int runs = 7;
    std::optional<QString> prepareOnly;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "startup: %s\n", message.c_str());
    std::exit(1);
}

std::optional<Options> parse(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& name = arguments.at(i);
        if (i + 1 >= arguments.size()) return std::nullopt;
        const QString value = arguments.at(++i);
        if (name == QLatin1String("--platform") && !value.isEmpty()) {
            options.platform = value.toStdString();
        } else if (name == QLatin1String("--prepare") && !value.isEmpty()) {
            options.prepareOnly = value;
        } else if (name == QLatin1String("--runs")) {
            bool valid = false;
            options.runs = value.toInt(&valid);
            if (!valid || options.runs < 1) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// What the user's computer holds between starts: the vault, saved by the real store under a
// fresh master key, and the keychain container holding that key, in a file of its own for
// startup-ours to put in its memory keychain.
void prepare(const QString& folder) {
    const QString service = ApplicationInfo::applicationId();
    auto keychain = std::make_shared<MemoryKeychain>();
    {
        EncryptedAccountStore vault(
            folder + QStringLiteral("/Kestrova/") + QLatin1String(EncryptedAccountStore::fileName),
            std::make_shared<KeychainStore>(service, keychain));
        test::await(vault.saveAccounts(test::sampleAccounts(accountCount)));
    }  // the store's lock on the vault goes with it, so the next process can take it
    const auto container = keychain->item(service, QLatin1String(KeychainStore::containerAccount));
    QFile file(folder + QStringLiteral("/keychain-container"));
    if (!container ||
        !file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(*container) != container->size()) {
        fail("cannot save the keychain container");
    }
}

// The runner's environment with the children's Qt platform. A session without a runtime folder
// (a bare container, a CI job) gets a private one, as a desktop session has: Qt would otherwise
// warn about it in every run.
std::vector<std::string> childEnvironment(const std::string& platform, const QString& folder) {
    const std::string variable = "QT_QPA_PLATFORM=";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, variable.c_str(), variable.size()) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back(variable + platform);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = folder + QStringLiteral("/runtime");
        if (!QDir().mkdir(runtime) ||
            !QFile::setPermissions(runtime,
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            fail("cannot create a runtime folder");
        }
        environment.push_back("XDG_RUNTIME_DIR=" + runtime.toStdString());
    }
    return environment;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Starts `program` once and measures it; fails unless it reports a frame of accountCount rows
// and exits normally.
Sample measure(std::vector<std::string> command, std::vector<std::string>& environment) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) fail("pipe2: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> argv = pointers(command);
    std::vector<char*> envp = pointers(environment);

    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) fail(command[0] + ": " + std::strerror(spawned));

    std::string output;
    std::optional<std::chrono::steady_clock::time_point> frame;
    while (!frame) {
        pollfd readable{pipeEnds[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(frameTimeout.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;  // no frame in time
        char buffer[256];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // ended without a frame
        output.append(buffer, static_cast<size_t>(got));
        if (output.find('\n') != std::string::npos) frame = std::chrono::steady_clock::now();
    }
    ::close(pipeEnds[0]);
    if (!frame) ::kill(pid, SIGKILL);

    // A program that hangs on its way out is killed too, and fails below by its signal.
    int status = 0;
    rusage usage{};
    const auto exitDeadline = std::chrono::steady_clock::now() + frameTimeout;
    for (;;) {
        const pid_t ended = ::wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid) break;
        if (ended < 0 && errno != EINTR) fail("wait4: " + std::string(std::strerror(errno)));
        if (std::chrono::steady_clock::now() > exitDeadline) ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string expected = "frame " + std::to_string(accountCount) + "\n";
    if (!frame || output != expected || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(command[0] + " did not end at a frame of " + std::to_string(accountCount) +
             " rows (output \"" + output + "\", wait status " + std::to_string(status) + ")");
    }
    const std::chrono::duration<double, std::milli> elapsed = *frame - start;
    const auto milliseconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return {elapsed.count(), static_cast<double>(usage.ru_maxrss) / 1024.0,  // ru_maxrss: KiB
            milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime)};
}

// The machine's load averages, printed with the figures: the benchmark shares its cores.
std::string loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return "unknown";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() < 3 ? "unknown"
                             : (fields[0] + ' ' + fields[1] + ' ' + fields[2]).toStdString();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

const char* verdict(double ratio) {
    return ratio <= targetRatio ? "OK" : "MISSED";
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const std::optional<Options> options = parse(QCoreApplication::arguments());
    if (!options) {
        std::fprintf(stderr, "usage: startup [--runs N] [--platform NAME] | --prepare FOLDER\n");
        return 2;
    }
    if (options->prepareOnly) {
        if (!QDir().mkpath(*options->prepareOnly)) fail("cannot create the folder");
        prepare(*options->prepareOnly);
        return 0;
    }

    QTemporaryDir folder;  // created 0700: the vault and its key are nobody else's
    if (!folder.isValid()) fail("cannot create a temporary folder");
    prepare(folder.path());

    const std::string directory = QCoreApplication::applicationDirPath().toStdString();
    const std::vector<std::string> ours = {directory + "/startup-ours",
                                           folder.path().toStdString()};
    const std::vector<std::string> floor = {directory + "/startup-floor",
                                            std::to_string(accountCount)};
    std::vector<std::string> environment = childEnvironment(options->platform, folder.path());

    std::printf("startup: %d runs of each program, alternating, on the %s platform; load %s\n",
                options->runs, options->platform.c_str(), loadAverage().c_str());
    // One unmeasured run of each first, so both find the libraries and fonts in the page cache.
    measure(floor, environment);
    measure(ours, environment);

    std::vector<double> oursTimes, floorTimes, oursMemory, floorMemory, oursCpu, floorCpu;
    for (int run = 0; run < options->runs; ++run) {
        // Alternating which goes first evens out a drift of the machine's load.
        Sample floorSample, oursSample;
        if (run % 2 == 0) {
            floorSample = measure(floor, environment);
            oursSample = measure(ours, environment);
        } else {
            oursSample = measure(ours, environment);
            floorSample = measure(floor, environment);
        }
        std::printf(
            "run %d: ours %6.1f ms %5.1f MB cpu %6.1f ms | floor %6.1f ms %5.1f MB cpu %6.1f ms\n",
            run + 1, oursSample.milliseconds, oursSample.megabytes, oursSample.cpuMilliseconds,
            floorSample.milliseconds, floorSample.megabytes, floorSample.cpuMilliseconds);
        std::fflush(stdout);
        oursTimes.push_back(oursSample.milliseconds);
        floorTimes.push_back(floorSample.milliseconds);
        oursMemory.push_back(oursSample.megabytes);
        floorMemory.push_back(floorSample.megabytes);
        oursCpu.push_back(oursSample.cpuMilliseconds);
        floorCpu.push_back(floorSample.cpuMilliseconds);
    }

    const double oursTime = median(oursTimes), floorTime = median(floorTimes);
    const double oursPeak = median(oursMemory), floorPeak = median(floorMemory);
    const double timeRatio = oursTime / floorTime, memoryRatio = oursPeak / floorPeak;
    // Reported, no target: the processor time of all threads tells a slow run under load from a
    // slow program. Ours overlaps the vault's load with its first paint on a second core, so a
    // busy machine stretches its time more than the floor's.
    std::printf("processor time (reported): ours %.1f ms, floor %.1f ms -> ratio %.2fx; load %s\n",
                median(oursCpu), median(floorCpu), median(oursCpu) / median(floorCpu),
                loadAverage().c_str());
    std::printf("target: at most %.2fx the floor; time %s, peak RSS %s\n", targetRatio,
                verdict(timeRatio), verdict(memoryRatio));
    std::printf(
        "startup %d accounts: ours %.1f ms, floor %.1f ms -> ratio %.2fx; "
        "peak RSS ours %.1f MB, floor %.1f MB -> ratio %.2fx\n",
        accountCount, oursTime, floorTime, timeRatio, oursPeak, floorPeak, memoryRatio);
    return 0;
}
