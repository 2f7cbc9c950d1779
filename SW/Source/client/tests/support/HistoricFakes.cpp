/*
 * Stores small test items as numbered text files and offers file helpers to check them. FakeItem
 * writes its type and id as one line, and FakeHistoric reads such a file into a new item or
 * deletes it, noting the number. Saving, loading and deleting build the path with the same
 * GetFileName arguments, so they meet at the same file.
 */
#include "HistoricFakes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CFilter.h"

namespace historictest {

// Rises in the constructor and falls in the destructor, which shows whether items were freed.
std::atomic<int> FakeItem::live(0);

FakeItem::FakeItem(int32_t type, int32_t id) : type(type), id(id) { ++live; }

FakeItem::~FakeItem() { --live; }

void FakeItem::Load(const aString& folder, int32_t number)
{
    SetNumber(number);
    std::ifstream in(GetFileName(folder, number, kTextFile, 0).CStr());
    in >> type >> id;
}

bool FakeItem::Save(const aString& folder, int32_t number)
{
    if (refuseSave) return false;
    std::ofstream out(GetFileName(folder, number, kTextFile, 0).CStr(), std::ios::binary | std::ios::trunc);
    out << type << ' ' << id << '\n';
    return static_cast<bool>(out);
}

bool FakeItem::Match(CFilter* filter)
{
    // -1 in the filter matches any value: type -1 with id 7 accepts each item whose id is 7.
    return (filter->GetDetectorType() == -1 || filter->GetDetectorType() == type) &&
           (filter->GetDetectorId() == -1 || filter->GetDetectorId() == id);
}

CItem* FakeHistoric::LoadItem(const aString& folder, int32_t number)
{
    // Checked first because Load reports no failure; a missing file would otherwise give an item
    // of zeros.
    if (!Exists(CItem::GetFileName(folder, number, CItem::kTextFile, 0).CStr())) return nullptr;
    CItem* item = new FakeItem(0, 0);
    item->Load(folder, number);
    return item;
}

void FakeHistoric::DeleteItem(const aString& folder, int32_t number)
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Recorded even when keepFiles leaves the file in place or no such file exists. The lock
        // is released before the disk is touched.
        deleted_.push_back(number);
    }
    if (!keepFiles) std::remove(CItem::GetFileName(folder, number, CItem::kTextFile, 0).CStr());
}

std::vector<int32_t> FakeHistoric::Deleted()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return deleted_;
}

TempFolder::TempFolder()
{
    char pattern[] = "/tmp/historic-XXXXXX";
    const char* made = mkdtemp(pattern);
    // An empty path marks a failed creation, and the destructor then removes nothing.
    path_ = made != nullptr ? made : "";
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool Exists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

std::vector<std::string> List(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code, a missing folder gives an empty list and no exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ItemName(int32_t number, const char* suffix)
{
    char name[32];
    // Pads the number to eight digits: 42 with ".txt" gives "00000042.txt". Longer results are cut
    // to 31 characters.
    std::snprintf(name, sizeof name, "%.8d%s", number, suffix);
    return name;
}

}  // namespace historictest
