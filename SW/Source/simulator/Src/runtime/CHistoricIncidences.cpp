#include "CHistoricIncidences.h"

#include <mutex>

#include "CIncidence.h"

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

void CHistoricIncidences::SetFolderPath(const aString& folder)
{
    std::lock_guard<std::mutex> lock(Path().mutex);
    Path().folder = folder;
}

aString CHistoricIncidences::GetFolderPath()
{
    std::lock_guard<std::mutex> lock(Path().mutex);
    return Path().folder;
}

bool CHistoricIncidences::Initialize(const aString& globalsFile)
{
    static const SKindSettings kSettings = {"HistoricIncidences initialize...", "Global/DiskIncidenceSize",
                                            "CHistoricIncidences"};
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
