// ctest-labels: threaded
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "platform/FileSystem.h"
#include "platform/Signals.h"
#include "platform/Thread.h"

namespace {

// InstallOrDie passes this text to the handler, and the tests search for it in the log file.
// kLineRegex repeats it with the dots escaped, so the two must change together.
const char* const kText = "Main: Abnormal situation detected, finishing.";
// The log line layout, time stamp and thread id included.
const char* const kLineRegex =
    "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} \\| Error    \\| [0-9]+ \\| "
    "Main: Abnormal situation detected, finishing\\.";

// Runs inside the child process of an exit test. Exit code 3 marks a failed installation, which
// cannot be mistaken for the 255 expected of the handler.
void InstallOrDie(const std::string& logPath)
{
    // The level is padded to eight characters. With the blank of the separator that makes the four
    // blanks after "Error" which kLineRegex demands.
    if (!platform::InstallFatalSignalHandler("Error   ", kText, logPath.c_str(), -1))
        std::_Exit(3);
}

// Being volatile, the flag is read again at each level, so the compiler cannot treat the recursion
// as endless and drop it.
volatile bool keepRecursing = true;

int Recurse(int depth)
{
    // Each level takes at least 4096 bytes of stack, and volatile keeps the block from being
    // optimised away. A stack of 8 MiB, for example, is used up after at most 2048 levels.
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    if (!keepRecursing)
        return block[0];
    // The addition after the call leaves work for this frame, so the call is not a tail call that
    // could become a loop using no stack.
    return Recurse(depth + 1) + block[0];
}

void OverflowTheStack(void*)
{
    Recurse(0);
}

struct FatalCase {
    const char* name;
    int signal;
};

TEST(PlatformSignals, AFatalSignalWritesTheLineToStandardErrorAndTheLogAndExits255)
{
    const FatalCase cases[] = {{"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGILL", SIGILL}};
    // EXPECT_EXIT runs its block in a child process, so the fatal signal ends the child while the
    // loop goes on here. Exit code 4 would mean that the child survived the signal.
    for (const FatalCase& fatal : cases) {
        SCOPED_TRACE(fatal.name);
        const TempFolder folder;
        const std::string logPath = folder / "fatal.log";
        EXPECT_EXIT(
            {
                InstallOrDie(logPath);
                ::kill(::getpid(), fatal.signal);
                std::_Exit(4);
            },
            ::testing::ExitedWithCode(255), kLineRegex);
        // The child wrote the file and has ended by now, so the parent reads it complete. The
        // folder must outlive both steps.
        const std::string log = TempFolder::Read(logPath);
        EXPECT_NE(log.find(std::string("| Error    | ")), std::string::npos) << log;
        EXPECT_NE(log.find(kText), std::string::npos) << log;
    }
}

TEST(PlatformSignals, AStackOverflowOnAWorkerThreadReachesTheHandler)
{
    const TempFolder folder;
    const std::string logPath = folder / "fatal.log";
    // A thread whose stack is full has no room on it for a signal handler. The handler can run
    // only on an alternate stack, which is set per thread, so this case needs a worker thread and
    // not just the main one.
    EXPECT_EXIT(
        {
            InstallOrDie(logPath);
            platform::Thread thread;
            thread.Create(&OverflowTheStack, nullptr, false);
            thread.Join();
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(255), kLineRegex);
    const std::string log = TempFolder::Read(logPath);
    EXPECT_NE(log.find(kText), std::string::npos) << log;
}

struct WaitResult {
    // Should the thread store nothing, the child would exit with -1, seen as 255, which matches
    // none of the expected codes.
    int signal = -1;
};

void WaitForSignal(void* argument)
{
    static_cast<WaitResult*>(argument)->signal = platform::WaitForTerminationSignal();
}

struct TerminationCase {
    const char* name;
    int signal;  // 0: woken without a signal
    int expected;
};

TEST(PlatformSignals, AWaitingThreadTakesTheEndSignalsOrAWakeUp)
{
    // The child blocks the signals before it creates the thread, because a new thread inherits its
    // creator's signal mask. Nothing makes the child wait until the thread is waiting, so a signal
    // or wake-up that comes early must still count.
    const TerminationCase cases[] = {{"SIGINT", SIGINT, SIGINT}, {"SIGTERM", SIGTERM, SIGTERM}, {"wake-up", 0, 0}};
    for (const TerminationCase& termination : cases) {
        SCOPED_TRACE(termination.name);
        // The child exits with what the waiting thread returned; the signal itself never ends it.
        EXPECT_EXIT(
            {
                if (!platform::BlockTerminationSignals())
                    std::_Exit(100);
                WaitResult result;
                platform::Thread thread;
                thread.Create(&WaitForSignal, &result, false);
                if (termination.signal != 0)
                    ::kill(::getpid(), termination.signal);
                else
                    platform::WakeTerminationWait();
                thread.Join();
                std::_Exit(result.signal);
            },
            ::testing::ExitedWithCode(termination.expected), "");
    }
}

TEST(PlatformFileSystem, ReadsAWorkingFolderLongerThanTheOldLimit)
{
    const TempFolder base;
    // The working folder belongs to the whole process, so the changes of folder stay in the child.
    // The exit codes 10 to 13 tell which step failed.
    EXPECT_EXIT(
        {
            if (base.Path().empty() || ::chdir(base.Path().c_str()) != 0)
                std::_Exit(10);
            std::string expected = base.Path();
            const std::string part(200, 'd');
            for (int level = 0; level < 30; ++level) {
                // Descends one relative name at a time, since Linux refuses a single path argument
                // beyond 4096 bytes.
                if (!platform::MakeFolder(part.c_str()) || ::chdir(part.c_str()) != 0)
                    std::_Exit(11);
                // Each level adds 201 characters, so 30 levels add 6030 to the base path and pass
                // 4096 with room to spare.
                expected += "/" + part;
            }
            std::string folder;
            if (!platform::CurrentFolder(&folder))
                std::_Exit(12);
            std::_Exit(folder == expected && folder.size() > 4096 ? 0 : 13);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
