// What libKelto.so shows the world: plain C names only, and the version entries filled when it is loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "ExportSystem.h"
#include "VersionInfo.h"

namespace {

// Defined dynamic symbols of the library, read with nm (an independent tool).
std::set<std::string> DynamicSymbols()
{
    std::set<std::string> names;
    std::string command = std::string("nm -D --defined-only '") + KIT_KELTO_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        size_t last = text.find_last_of(' ');
        std::string name = text.substr(last + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        names.insert(name);
    }
    pclose(pipe);
    return names;
}

// Symbols of the C++ standard library's own templates, instantiated inside the library.
bool IsStandardLibrarySymbol(const std::string& name)
{
    static const std::regex standard("^_Z(Z?N?K?)?(St|NSt|NKSt|TISt|TSSt|TVSt|ZNSt|ZNKSt|S[at]).*");
    return std::regex_match(name, standard);
}

TEST(ExportsTest, OnlyPlainExportNamesAreVisible)
{
    std::set<std::string> symbols = DynamicSymbols();
    ASSERT_FALSE(symbols.empty()) << "nm gave nothing for " << KIT_KELTO_PATH;
    const std::regex exportName("^[A-Z][A-Za-z]*_[A-Za-z_]+$");
    for (const std::string& name : symbols) {
        if (IsStandardLibrarySymbol(name)) continue;
        EXPECT_TRUE(std::regex_match(name, exportName)) << "visible: " << name;
    }
    for (const char* name : {"System_Initialize", "System_Terminate", "System_get_Status", "System_get_Units_Count",
                             "System_get_Units_Item", "System_get_Units_Id", "Unit_get_Id", "Unit_get_Status",
                             "UnitStatus_get_Status", "UnitStatus_get_Communication", "Notification_get_Code",
                             "Notification_get_Unit"})
        EXPECT_EQ(symbols.count(name), 1u) << name;
}

TEST(ExportsTest, LoadingRegistersTheVersionEntries)
{
    RegisterVersionInfo();
    const std::pair<const char*, const char*> entries[] = {
        {"Company", "Halvorn Technologies"}, {"File name", "Kelto"},      {"File version", "1.5.0"},
        {"Product name", "Kelto"},           {"Product version", "1.5.0"}, {"Description", "Kelto Dynamic Link Library"},
        {"Build", "275"},
    };
    for (const auto& entry : entries) {
        char buffer[64];
        GetVersionInfo(entry.first, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, entry.second) << entry.first;
    }
    char copyright[128];
    EXPECT_GT(GetVersionInfo("Copyright", copyright, sizeof copyright), 0);
    EXPECT_EQ(GetExportSystem(), nullptr);
}

}  // namespace
