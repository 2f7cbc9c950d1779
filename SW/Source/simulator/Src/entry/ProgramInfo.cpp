/*
 * Holds the program's fixed identity texts, copies the version entries into the shared version map
 * and forwards single lines to the process log.
 */
#include "ProgramInfo.h"

#include "VersionInfo.h"
#include "aLog.h"

const char* const kBanner =
    "+----------------------------------------------+\n"
    "|     Halvorn Technologies - Simulator         |\n"
    "|     Running application: MRSimu              |\n"
    "+----------------------------------------------+\n";

const char* const kAbnormalSituationText = "Main: Abnormal situation detected, finishing.";

namespace {

struct VersionEntry {
    const char* key;
    const char* value;
};

const VersionEntry kVersionEntries[] = {
    {"Company", "Halvorn Technologies"},
    {"Copyright", "Copyright (C) Halvorn Technologies. All rights reserved."},
    {"File name", "KeltoSimu"},
    {"File version", "1.5.0"},
    {"Product name", "Kelto"},
    {"Product version", "1.5.0"},
    {"Description", "Kelto Simulator"},
    {"Build", "49"},
};

}  // namespace

void FillVersionInfo()
{
    // Entries are set in table order, so reordering the rows changes the order of the calls.
    for (const VersionEntry& entry : kVersionEntries)
        VersionInfo::SetAt(entry.key, entry.value);
}

void LogMessage(const char* text)
{
    // The text goes in as an argument, never as the format, so a percent sign in it is logged
    // literally.
    aLog::Message("%s", text != nullptr ? text : "");
}
