// MRSimu: one simulated unit and its configuration server, run until the central system reboots
// the unit or SIGINT/SIGTERM asks for the same orderly end.
#include <cstdio>
#include <memory>

#include "CCommandLine.h"
#include "CConfigurationServer.h"
#include "CIncidence.h"
#include "CSimu.h"
#include "CTerminationWatcher.h"
#include "CUnit.h"
#include "ProgramInfo.h"
#include "UnitRoutines.h"
#include "VersionInfo.h"
#include "aGuard.h"
#include "aLog.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Signals.h"

namespace {

// On POSIX a parent process sees only the low 8 bits of an exit code, so -1, -2 and -3 arrive
// there as 255, 254 and 253.
constexpr int kExitNormal = 0;
constexpr int kExitVersion = 1;
constexpr int kExitFatal = -1;
constexpr int kExitUnitFailed = -2;
constexpr int kExitServerFailed = -3;

// Ends the process at once: the unit's tasks still run, so no static destructor may run beside them.
[[noreturn]] void ExitWhileRunning(int code)
{
    // Both streams are flushed by hand so that buffered lines are out before the process ends
    // abruptly.
    std::fflush(stdout);
    std::fflush(stderr);
    platform::ExitNow(code);
}

// True only for a parsed command line; for the other results it prints the reason, and Run then
// ends before any unit is built.
bool ReportCommandLine(CCommandLine::Result result, int argc, const char* const* argv)
{
    switch (result) {
    case CCommandLine::Result::Ok:
        return true;
    case CCommandLine::Result::BadWordCount:
        std::printf("Invalid parameters usage. (curr:%d total:%d)\n", argc, CCommandLine::kWordCount);
        std::fputs(CCommandLine::kUsage, stdout);
        break;
    case CCommandLine::Result::BadProductType:
        std::printf("Invalid produt type %s\n", argv[1]);
        break;
    }
    std::fflush(stdout);
    return false;
}

// Stores the product type, simulation file and data folder process-wide. Run calls it before
// RunUnit, so the values are in place when the unit is built and initialized.
void PublishProcessPaths(const CCommandLine& commandLine)
{
    SetProcessProductType(commandLine.GetProductType());
    CSimu::SetSimulationFile(commandLine.GetSimulationFile());
    CIncidence::SetDataFolder(commandLine.GetDataFolder());
}

// From the unit's start to its end; returns the exit code or ends the process on a failed start.
int RunUnit(const CCommandLine& commandLine)
{
    std::unique_ptr<CUnit> unit(new CUnit());
    // The unit is published before Initialize, and withdrawn again just before it is deleted, so
    // the process-wide pointer never outlives the object.
    SetProcessUnit(unit.get());
    if (!unit->Initialize(commandLine.GetGlobalsFile().CStr(), commandLine.GetDetectorsFile().CStr(),
                          commandLine.GetLogFile().CStr(), commandLine.GetPersistenceFolder().CStr()))
        ExitWhileRunning(kExitUnitFailed);

    std::unique_ptr<CConfigurationServer> server(new CConfigurationServer(unit.get()));
    if (!server->Initialize(commandLine.GetGlobalsFile().CStr(), commandLine.GetDetectorsFile().CStr(),
                            commandLine.GetDefaultsFile().CStr(), commandLine.GetPasswordFile().CStr(),
                            commandLine.GetProductType()))
        ExitWhileRunning(kExitServerFailed);

    // The watcher's callback holds this plain pointer, not ownership, so the watcher has to be
    // terminated before the unit is deleted.
    CUnit* running = unit.get();
    CTerminationWatcher watcher([running] { running->Stop(); });
    watcher.Start();

    // The main thread stays here for the whole run. The teardown below is ordered by who uses the
    // unit: first the configuration server, which was given its pointer, then the watcher, whose
    // callback calls Stop on it, and last the unit itself.
    unit->WaitForEnd();
    server->Terminate();
    server.reset();
    watcher.Terminate();
    // A reboot is handled on the receiver's own thread, which can't join itself, so that thread
    // may still be leaving its handler. Deleting the unit before it has ended would pull the
    // handler's object away.
    unit->WaitForReceiverEnd();
    SetProcessUnit(nullptr);
    unit.reset();
    return kExitNormal;
}

int Run(int argc, const char* const* argv)
{
    FillVersionInfo();
    // The version request is answered before the banner and before the other arguments are parsed,
    // so it works without a full command line and has its own exit code.
    if (CheckVersionArgument(argv, argc)) {
        std::fflush(stdout);
        return kExitVersion;
    }
    std::fputs(kBanner, stdout);
    std::fflush(stdout);

    aString workingFolder;
    {
        std::string folder;
        if (!platform::CurrentFolder(&folder)) {
            std::printf("Can't read the working directory\n");
            std::fflush(stdout);
            // A plain return is enough here, unlike in RunUnit, because no unit or server has been
            // created yet.
            return kExitUnitFailed;
        }
        workingFolder = folder.c_str();
    }
    CCommandLine commandLine;
    if (!ReportCommandLine(commandLine.Parse(argc, argv, workingFolder), argc, argv))
        return kExitNormal;
    PublishProcessPaths(commandLine);

    std::printf("PATH:%s\n", commandLine.GetWorkingFolder().CStr());
    std::printf("globalsFile:%s\n", commandLine.GetGlobalsFile().CStr());
    std::fflush(stdout);

    CreateFolder(commandLine.GetPersistenceFolder());
    // Installed after parsing, because it needs the log file's path, and before the unit starts,
    // so that a crash during start-up is covered too. A failure only costs the crash report, so
    // the run goes on with a warning.
    if (!platform::InstallFatalSignalHandler(aLog::LevelName(aLog::LevelError), kAbnormalSituationText,
                                             commandLine.GetLogFile().CStr(), kExitFatal))
        aLog::Warning("Main: Can't install the fatal signal handler");
    return RunUnit(commandLine);
}

}  // namespace

// New threads inherit the signal mask of the thread that creates them, which is why the blocking
// has to come first here.
int main(int argc, char** argv)
{
    // Before any thread exists, so that only the watcher ever takes SIGINT and SIGTERM.
    platform::BlockTerminationSignals();
    int code = kExitNormal;
    A_GUARD_BEGIN
        code = Run(argc, argv);
    A_GUARD_END
    std::fflush(stdout);
    return code;
}
