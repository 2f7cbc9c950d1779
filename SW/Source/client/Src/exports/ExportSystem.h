// The export layer's system: the one CSystem created by System_Initialize, null before it and after
// System_Terminate. Every export that needs the system goes through RequireSystem.
#pragma once

class CSystem;

CSystem* GetExportSystem();
void SetExportSystem(CSystem* system);
// The system, or null after logging "[DLL] System is not initialized.".
CSystem* RequireSystem();

// Fills the process's version-information map; run when the library is loaded.
void RegisterVersionInfo();
