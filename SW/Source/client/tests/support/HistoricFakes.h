// Fakes for the local historic's tests: an item whose text file holds its detector type and id, a
// historic of such items, a temporary folder and small file helpers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "CHistoric.h"
#include "CItem.h"

namespace historictest {

// Text file: "<type> <id>\n". Counts the live objects so tests can see every reference given back.
class FakeItem : public CItem {
public:
    FakeItem(int32_t type, int32_t id);
    void Load(const aString& folder, int32_t number) override;
    bool Save(const aString& folder, int32_t number) override;
    bool Match(CFilter* filter) override;

    int32_t type;
    int32_t id;
    bool refuseSave = false;
    static std::atomic<int> live;

protected:
    ~FakeItem() override;
};

class FakeHistoric : public CHistoric {
public:
    CItem* LoadItem(const aString& folder, int32_t number) override;
    // Removes the text file unless keepFiles is set; records the number either way.
    void DeleteItem(const aString& folder, int32_t number) override;
    std::vector<int32_t> Deleted();

    std::atomic<bool> keepFiles{false};

private:
    std::mutex mutex_;
    std::vector<int32_t> deleted_;
};

// A fresh folder under /tmp, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    // The folder with a trailing slash, as the historics take it.
    std::string Slashed() const { return path_ + "/"; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Plain file names of the folder, sorted.
std::vector<std::string> List(const std::string& folder);
std::string ItemName(int32_t number, const char* suffix = ".txt");

}  // namespace historictest
