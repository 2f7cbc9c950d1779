// ProgramInfo: what the simulator program says about itself (version map, banner, the fatal
// fault's line) and the log writer the configuration server's operation lines go through.
#pragma once

// Fills the process-wide version map with the program's eight entries, in order.
void FillVersionInfo();

// The four banner lines printed at start-up.
extern const char* const kBanner;
// Written at Error level when a fatal fault ends the process.
extern const char* const kAbnormalSituationText;

// Writes the text at the Message level of the process log.
void LogMessage(const char* text);
