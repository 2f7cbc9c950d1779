#include <atomic>

#include "CSystem.h"
#include "ExportSystem.h"
#include "VersionInfo.h"
#include "aLog.h"

namespace {

std::atomic<CSystem*> exportSystem{nullptr};

// Runs when libKelto.so is loaded. The library writes nothing on the application's standard error:
// lines written while no log of its own is open are dropped.
__attribute__((constructor)) void OnLibraryLoad()
{
    aLog::GetDefault().SetEchoToStdErr(false);
    RegisterVersionInfo();
}

}  // namespace

CSystem* GetExportSystem()
{
    return exportSystem.load();
}

void SetExportSystem(CSystem* system)
{
    exportSystem.store(system);
}

CSystem* RequireSystem()
{
    CSystem* system = exportSystem.load();
    if (system == nullptr) aLog::Error("[DLL] System is not initialized.");
    return system;
}

void RegisterVersionInfo()
{
    VersionInfo::SetAt("Company", "Halvorn Technologies");
    VersionInfo::SetAt("Copyright", "Copyright (C) Halvorn Technologies. All rights reserved.");
    VersionInfo::SetAt("File name", "Kelto");
    VersionInfo::SetAt("File version", "1.5.0");
    VersionInfo::SetAt("Product name", "Kelto");
    VersionInfo::SetAt("Product version", "1.5.0");
    VersionInfo::SetAt("Description", "Kelto Dynamic Link Library");
    VersionInfo::SetAt("Build", "275");
    exportSystem.store(nullptr);
}
