/*
 * Supplies the generic CHistoric store with what is particular to summaries: a folder shared by
 * the whole process behind a mutex, the settings, and the file names of an item. SetFolderPath has
 * to come before Initialize, which takes a copy of the folder.
 */
#include "CHistoricSummaries.h"

#include <mutex>


namespace {

struct FolderPath {
    std::mutex mutex;
    aString folder;
};

// Never destroyed, so a late reader still finds it.
FolderPath& Path()
{
    static FolderPath* path = new FolderPath();
    return *path;
}

}  // namespace

void CHistoricSummaries::SetFolderPath(const aString& folder)
{
    std::lock_guard<std::mutex> lock(Path().mutex);
    Path().folder = folder;
}

aString CHistoricSummaries::GetFolderPath()
{
    std::lock_guard<std::mutex> lock(Path().mutex);
    return Path().folder;
}

bool CHistoricSummaries::Initialize(const aString& globalsFile)
{
    static const SKindSettings kSettings = {"HistoricSummaries initialize...", "Global/DiskSummarySize",
                                            "CHistoricSummaries"};
    return CHistoric::Initialize(globalsFile, GetFolderPath(), kSettings);
}

void CHistoricSummaries::GetFiles(int32_t number, aList<aString>& names) const
{
    // Padded to eight digits: number 42 gives "00000042.xml".
    names.AddTail(aString::Format("%.8d.xml", number));
}
