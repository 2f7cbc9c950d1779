/*
 * Supplies what sets incidences apart from the other historic: their folder, size setting and file
 * names. CHistoric does the scan with them, and the folder has to be set before Initialize, which
 * passes on its value at that moment.
 */
#include "CHistoricIncidences.h"

#include "CIncidence.h"

void CHistoricIncidences::SetFolderPath(const aString& folder)
{
    SetKindFolder(EKind::kIncidences, folder);
}

aString CHistoricIncidences::GetFolderPath()
{
    return GetKindFolder(EKind::kIncidences);
}

bool CHistoricIncidences::Initialize(const aString& globalsFile)
{
    // Has to name the same files as GetFiles: item 42's second picture is 00000042_2.jpg in both.
    static const char* const kSuffixes[] = {".xml", "_%d.jpg", ".avi", nullptr};
    static const SKindSettings kSettings = {"HistoricIncidences initialize...", "Global/DiskIncidenceSize",
                                            "CHistoricIncidences", kSuffixes};
    return CHistoric::Initialize(globalsFile, GetFolderPath(), kSettings);
}

void CHistoricIncidences::GetFiles(int32_t number, aList<aString>& names) const
{
    names.AddTail(aString::Format("%.8d.xml", number));
    // Every picture an incidence can hold, so none is left behind when the item goes.
    for (int32_t picture = 1; picture <= CIncidence::kMaxFrames; ++picture)
        names.AddTail(aString::Format("%.8d_%d.jpg", number, picture));
    names.AddTail(aString::Format("%.8d.avi", number));
}
