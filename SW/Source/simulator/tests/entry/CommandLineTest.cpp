/*
 * Checks how CCommandLine turns the program's words into a product type, file paths and a result
 * code. Parse takes the word count, the words and the working folder; the getters are read only
 * after it has returned Ok. The refusal tests each break a single condition, so the expected code
 * can have only one cause.
 */
#include <gtest/gtest.h>

#include "CCommandLine.h"

namespace {

// One word and the outcome expected for it; productType counts only when recognised is true.
struct ProductCase {
    const char* word;
    bool recognised;
    ProductType productType;
};

// The refused words are near misses: other letter case, a trailing blank, one letter too many, and
// nothing at all.
TEST(CommandLine, RecognisesOnlyTheFourProductWordsExactly)
{
    const ProductCase cases[] = {
        {"TenbrookeMR", true, TenbrookeMR},       {"TenbrookeMRPlus", true, TenbrookeMRPlus},
        {"DunmarrowPX", true, DunmarrowPX},       {"DunmarrowPXPlus", true, DunmarrowPXPlus},
        {"tenbrookemr", false, TenbrookeMR},      {"DUNMARROWPX", false, TenbrookeMR},
        {"TenbrookeMR ", false, TenbrookeMR},     {"DunmarrowPXPlusX", false, TenbrookeMR},
        {"", false, TenbrookeMR},
    };
    for (const ProductCase& row : cases) {
        ProductType productType = TenbrookeMR;
        EXPECT_EQ(CCommandLine::ParseProductType(row.word, productType), row.recognised) << "'" << row.word << "'";
        // For a refused word only the return value is checked, not what the output argument holds.
        if (row.recognised) {
            EXPECT_EQ(productType, row.productType) << row.word;
        }
    }
}

TEST(CommandLine, RefusesAnyWordCountButNine)
{
    // Ten words, so that the largest count tried, 10, stays inside the array. The product word is
    // valid, which leaves the count as the only reason to refuse.
    const char* words[] = {"MRSimu", "DunmarrowPX", "g", "d", "l", "p", "def", "pw", "sim", "extra"};
    for (int argc : {1, 2, 8, 10}) {
        CCommandLine commandLine;
        EXPECT_EQ(commandLine.Parse(argc, words, "/sim"), CCommandLine::Result::BadWordCount) << argc;
    }
}

TEST(CommandLine, RefusesAProductWordInOtherLetterCase)
{
    // Nine words including the program name, so the count passes and the product word decides.
    const char* words[] = {"MRSimu", "dunmarrowpx", "g", "d", "l", "p", "def", "pw", "sim"};
    CCommandLine commandLine;
    EXPECT_EQ(commandLine.Parse(9, words, "/sim"), CCommandLine::Result::BadProductType);
}

TEST(CommandLine, PutsTheWorkingFolderBeforeEveryArgumentAbsoluteOnesIncluded)
{
    // The second file starts with a slash on purpose: it is still appended to the folder and a
    // separator, which gives the double slash in "/home/sim/run/x//etc/Detectors.ini".
    const char* words[] = {"MRSimu",       "TenbrookeMRPlus", "cfg/Globals.ini",  "/etc/Detectors.ini", "log/MRSimu.log",
                           "persist",      "cfg/Defaults.ini", "cfg/Password.ini", "cfg/Simulation.ini"};
    CCommandLine commandLine;
    // ASSERT, because the paths below mean nothing unless parsing succeeded.
    ASSERT_EQ(commandLine.Parse(9, words, "/home/sim/run/x"), CCommandLine::Result::Ok);
    EXPECT_EQ(commandLine.GetProductType(), TenbrookeMRPlus);

    struct PathCase {
        const char* name;
        aString got;
        const char* expected;
    };
    // Seven paths come from the words after the product, in their order; the data folder comes
    // from the working folder alone, two levels up, and ends in a slash.
    const PathCase paths[] = {
        {"globals", commandLine.GetGlobalsFile(), "/home/sim/run/x/cfg/Globals.ini"},
        {"detectors", commandLine.GetDetectorsFile(), "/home/sim/run/x//etc/Detectors.ini"},
        {"log", commandLine.GetLogFile(), "/home/sim/run/x/log/MRSimu.log"},
        {"persistence", commandLine.GetPersistenceFolder(), "/home/sim/run/x/persist"},
        {"defaults", commandLine.GetDefaultsFile(), "/home/sim/run/x/cfg/Defaults.ini"},
        {"password", commandLine.GetPasswordFile(), "/home/sim/run/x/cfg/Password.ini"},
        {"scenario", commandLine.GetSimulationFile(), "/home/sim/run/x/cfg/Simulation.ini"},
        {"data", commandLine.GetDataFolder(), "/home/sim/run/x/../../Data/Simulator/"},
    };
    for (const PathCase& path : paths)
        EXPECT_STREQ(path.got.CStr(), path.expected) << path.name;
}

}  // namespace
