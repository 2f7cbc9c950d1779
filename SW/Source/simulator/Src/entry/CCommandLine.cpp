/*
 * Parse checks the word count and the product word before it stores any path, so a rejected
 * command line leaves the earlier values in place. Whether the files exist is not checked here.
 */
#include "CCommandLine.h"

#include <cstring>

const char* const CCommandLine::kUsage =
    "KeltoSimu productType globalsFile detectorsFile logFile persistenceFolder defaultsFile passwordFile "
    "simulationFile\n";
// Starts with a slash because Parse appends it directly to the working folder, without Under:
// "/a/b/c" gives "/a/b/c/../../Data/Simulator/", which resolves to "/a/Data/Simulator/".
const char* const CCommandLine::kDataFolder = "/../../Data/Simulator/";

namespace {

struct ProductWord {
    const char* word;
    ProductType productType;
};

// Tried in this order.
const ProductWord kProductWords[] = {
    {"TenbrookeMR", TenbrookeMR},
    {"TenbrookeMRPlus", TenbrookeMRPlus},
    {"DunmarrowPX", DunmarrowPX},
    {"DunmarrowPXPlus", DunmarrowPXPlus},
};

}  // namespace

bool CCommandLine::ParseProductType(const char* word, ProductType& productType)
{
    if (word == nullptr)
        return false;
    for (const ProductWord& row : kProductWords) {
        if (std::strcmp(word, row.word) == 0) {
            productType = row.productType;
            return true;
        }
    }
    return false;
}

CCommandLine::Result CCommandLine::Parse(int argc, const char* const* argv, const aString& workingFolder)
{
    // The exact count is what makes argv[1] to argv[8] valid to read below.
    if (argc != kWordCount || argv == nullptr)
        return Result::BadWordCount;
    if (!ParseProductType(argv[1], productType_))
        return Result::BadProductType;
    workingFolder_ = workingFolder;
    globalsFile_ = Under(argv[2]);
    detectorsFile_ = Under(argv[3]);
    logFile_ = Under(argv[4]);
    persistenceFolder_ = Under(argv[5]);
    defaultsFile_ = Under(argv[6]);
    passwordFile_ = Under(argv[7]);
    simulationFile_ = Under(argv[8]);
    dataFolder_ = workingFolder_ + kDataFolder;
    return Result::Ok;
}

aString CCommandLine::Under(const char* argument) const
{
    // A null argument yields the folder with a trailing slash; an absolute one is still placed
    // under the folder.
    return aString::Format("%s/%s", workingFolder_.CStr(), argument != nullptr ? argument : "");
}
