/*
 * Supplies the folder, size setting and single file name of a stored summary; the scan itself runs
 * in CHistoric, with the folder as it stands when Initialize is called.
 */
#include "CHistoricSummaries.h"

void CHistoricSummaries::SetFolderPath(const aString& folder)
{
    SetKindFolder(EKind::kSummaries, folder);
}

aString CHistoricSummaries::GetFolderPath()
{
    return GetKindFolder(EKind::kSummaries);
}

bool CHistoricSummaries::Initialize(const aString& globalsFile)
{
    // Has to agree with GetFiles, which names just the XML file.
    static const char* const kSuffixes[] = {".xml", nullptr};
    static const SKindSettings kSettings = {"HistoricSummaries initialize...", "Global/DiskSummarySize",
                                            "CHistoricSummaries", kSuffixes};
    return CHistoric::Initialize(globalsFile, GetFolderPath(), kSettings);
}

void CHistoricSummaries::GetFiles(int32_t number, aList<aString>& names) const
{
    names.AddTail(aString::Format("%.8d.xml", number));
}
