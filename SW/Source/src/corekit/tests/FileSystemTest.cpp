/*
 * These tests drive the `aFileSystem` calls, the free functions beside them and
 * `platform::CreatePrivateFile` against real files in a temporary folder. The fixture fills a
 * fresh folder with the same small tree before each test, and the test bodies then add, copy,
 * rename or remove entries in it. Results are checked against a second source, either the C++
 * filesystem library or a shell command, so the code under test does not confirm itself. For
 * listings, one helper drains a cursor and another builds the expected entries, and both sort by
 * name before they are compared. Failure paths are tested for what they leave behind as well as
 * for their return value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "aFileSystem.h"
#include "aString.h"
#include "platform/FileSystem.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// One listed entry. Ordering uses the name alone, which is enough to sort a folder because names
// there are unique, while equality also compares the folder flag, so a file reported as a folder
// still fails a test.
struct Listed {
    std::string name;
    bool isFolder;
    bool operator<(const Listed& o) const { return name < o.name; }
    bool operator==(const Listed& o) const { return name == o.name && isFolder == o.isFolder; }
};

// Every entry a cursor yields, or a single "<null>" entry when FindFirst gave none.
std::vector<Listed> List(const std::string& folder, const char* pattern, int mode) {
    std::unique_ptr<aFileFind> cursor(aFileSystem::FindFirst(folder.c_str(), pattern, mode));
    // The marker entry keeps "could not be listed" apart from "listed, but nothing matched", which
    // comes back as an empty vector.
    if (!cursor) return {{"<null>", false}};
    std::vector<Listed> out;
    aString name;
    bool isFolder = false;
    while (aFileSystem::FindNext(cursor.get(), &name, &isFolder)) {
        out.push_back({name.CStr(), isFolder});
        // A cursor that never reports its end would otherwise hang the test run; stopping at 1001
        // entries turns that into an ordinary mismatch.
        if (out.size() > 1000) break;
    }
    // Directory order is unspecified, so both sides are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
}

// The folder's entries as the C++ library sees them, with "." and "..".
std::vector<Listed> Expected(const std::string& folder, int mode) {
    std::vector<Listed> out;
    // `directory_iterator` skips "." and "..", so they are added by hand. Mode 0 lists files only
    // and therefore has neither.
    if (mode != 0) {
        out.push_back({".", true});
        out.push_back({"..", true});
    }
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        bool isFolder = e.is_directory();
        // Mode 0 drops folders and mode 1 drops files. Other values drop nothing, so 2 and 7 both
        // expect the full listing.
        if ((mode == 0 && isFolder) || (mode == 1 && !isFolder)) continue;
        out.push_back({e.path().filename().string(), isFolder});
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Output of a shell command, without its trailing line break.
std::string RunCommand(const std::string& command) {
    // Only standard output is returned and the exit status is dropped, so a command that reports
    // through its status has to echo something. A pipe that cannot be opened gives an empty
    // string. Callers put paths in single quotes, which works as long as the path contains no
    // single quote itself.
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class FileSystemTest : public ::testing::Test {
protected:
    // A failed assertion here makes the test framework skip the test body, so no test runs against
    // an empty folder path. The tree holds plain names, names starting with a dot, a name without
    // an extension and one nested file, which gives each mode and pattern something to include and
    // something to leave out.
    void SetUp() override {
        ASSERT_FALSE(tmp.Path().empty());
        tmp.Write("a.txt", "alpha");
        tmp.Write("b.xml", "<b/>");
        tmp.Write(".hidden", "h");
        tmp.Write("noext", "n");
        fs::create_directory(tmp / "sub");
        fs::create_directory(tmp / ".dot");
        tmp.Write("sub/inner.xml", "i");
    }
    TempFolder tmp;
};

TEST_F(FileSystemTest, ListsFilesFoldersOrEverything) {
    // 7 stands for a mode outside 0 to 2 and is expected to list everything, as 2 does.
    for (int mode : {0, 1, 2, 7}) {
        EXPECT_EQ(List(tmp.Path(), "*", mode), Expected(tmp.Path(), mode)) << "mode " << mode;
    }
    // "*.*" is every entry, as "*" is.
    EXPECT_EQ(List(tmp.Path(), "*.*", 2), Expected(tmp.Path(), 2));
}

TEST_F(FileSystemTest, ListingAcceptsPatternsBackslashesAndTrailingSeparators) {
    const std::vector<Listed> xml = {{"b.xml", false}};
    EXPECT_EQ(List(tmp.Path(), "*.xml", 0), xml);
    EXPECT_EQ(List(tmp.Path() + "/", "*.xml", 0), xml);
    EXPECT_EQ(List(Backslashed(tmp.Path()), "*.xml", 0), xml);
    EXPECT_EQ(List(Backslashed(tmp.Path()) + "\\", "*.xml", 0), xml);
    EXPECT_EQ(List(tmp.Path(), "?.txt", 0), (std::vector<Listed>{{"a.txt", false}}));
    // A pattern may carry a folder part of its own. The search then moves into `sub`, and the name
    // returned is "inner.xml" without that part.
    EXPECT_EQ(List(tmp.Path(), "sub\\*.xml", 0), (std::vector<Listed>{{"inner.xml", false}}));
}

TEST_F(FileSystemTest, EmptyMissingAndUnmatchedFolders) {
    fs::create_directory(tmp / "empty");
    // Mode 0 is needed for an empty result, since the other modes would still list "." and "..".
    // The cursor itself is not null here.
    EXPECT_EQ(List(tmp / "empty", "*", 0), std::vector<Listed>{});
    // Mode 2 includes the dot entries, but they too must match the pattern, so "*.none" leaves
    // nothing.
    EXPECT_EQ(List(tmp.Path(), "*.none", 2), std::vector<Listed>{});
    EXPECT_EQ(List(tmp / "missing", "*", 2), (std::vector<Listed>{{"<null>", false}}));
    // A path that names a file cannot be listed and gives no cursor, just as a missing folder
    // does.
    EXPECT_EQ(List(tmp / "a.txt", "*", 2), (std::vector<Listed>{{"<null>", false}}));
    EXPECT_FALSE(aFileSystem::FindNext(nullptr, nullptr, nullptr));

    // A cursor at its end stays at its end.
    std::unique_ptr<aFileFind> cursor(aFileSystem::FindFirst(tmp.Path().c_str(), "noext", 0));
    ASSERT_TRUE(cursor);
    // Both outputs may be null; the cursor still advances past the single match, so the next call
    // reports the end.
    EXPECT_TRUE(aFileSystem::FindNext(cursor.get(), nullptr, nullptr));
    EXPECT_FALSE(aFileSystem::FindNext(cursor.get(), nullptr, nullptr));
    EXPECT_FALSE(aFileSystem::FindNext(cursor.get(), nullptr, nullptr));
    EXPECT_TRUE(cursor->IsDone());
}

TEST_F(FileSystemTest, FileSizeAsTwoWords) {
    struct Case {
        uint64_t size;
        uint32_t low;
        uint32_t high;
    };
    // The size is `high * 2^32 + low`. 3000000000 still fits the low word but not a signed 32-bit
    // integer. 5 GiB is 5368709120, which is 4294967296 + 1073741824, so high is 1 and low is `1U
    // << 30`.
    const std::vector<Case> cases = {
        {0, 0, 0},
        {5, 5, 0},
        {3000000000ULL, 3000000000U, 0},
        {5ULL << 30, 1U << 30, 1},
    };
    for (const Case& c : cases) {
        std::string path = tmp / "sized.bin";
        tmp.Write("sized.bin", "");
        fs::resize_file(path, c.size);  // sparse: takes no room
        // Both words start at a value no case expects, so a word that was never written shows up
        // even where the right answer is 0.
        uint32_t low = 77, high = 77;
        ASSERT_TRUE(aFileSystem::GetFileSize(path.c_str(), &low, &high)) << c.size;
        EXPECT_EQ(low, c.low) << c.size;
        EXPECT_EQ(high, c.high) << c.size;
    }
    // A failed call must leave both outputs as they were. The two start values differ so that a
    // swap would be seen as well.
    uint32_t low = 77, high = 78;
    EXPECT_FALSE(aFileSystem::GetFileSize((tmp / "missing").c_str(), &low, &high));
    EXPECT_EQ(low, 77u);
    EXPECT_EQ(high, 78u);
    // A folder counts as found and reports 0 in the low word; the high word is not checked.
    EXPECT_TRUE(aFileSystem::GetFileSize(aString((tmp / "sub").c_str()), &low, &high));
    EXPECT_EQ(low, 0u);
}

TEST_F(FileSystemTest, SizeOnDiskRoundsUpToWholeClusters) {
    // The file system's block size, asked independently.
    const std::string reported = RunCommand("stat -f -c %s '" + tmp.Path() + "'");
    // `std::stoll` throws on text without a number, so a `stat` command that fails ends the test
    // here.
    const int64_t cluster = std::stoll(reported);
    ASSERT_GT(cluster, 0);
    struct Case {
        uint64_t size;
        int64_t expected;
    };
    // With a cluster of 4096 bytes, sizes 1, 4095 and 4096 all take 4096, and 4097 takes 8192. The
    // last case rounds 3000000000 up to 3000000512, beyond the signed 32-bit range. The files are
    // grown without writing data, so the expected value follows from the length and not from the
    // blocks actually allocated.
    const std::vector<Case> cases = {
        {0, 0},
        {1, cluster},
        {static_cast<uint64_t>(cluster) - 1, cluster},
        {static_cast<uint64_t>(cluster), cluster},
        {static_cast<uint64_t>(cluster) + 1, 2 * cluster},
        {3000000000ULL, (3000000000LL + cluster - 1) / cluster * cluster},
    };
    for (const Case& c : cases) {
        std::string path = tmp / "disk.bin";
        tmp.Write("disk.bin", "");
        fs::resize_file(path, c.size);
        EXPECT_EQ(aFileSystem::GetSizeOnDisk(path.c_str()), c.expected) << c.size;
    }
    // A missing file gives 0, the same as an empty one, so the result alone cannot tell them
    // apart.
    EXPECT_EQ(aFileSystem::GetSizeOnDisk((tmp / "missing").c_str()), 0);
}

TEST_F(FileSystemTest, CopyHonoursOverwriteAndLeavesNoTemporaryFile) {
    const std::string source = tmp / "a.txt";
    const std::string target = tmp / "copy.txt";
    ASSERT_TRUE(aFileSystem::CopyFile(source.c_str(), target.c_str(), false));
    EXPECT_EQ(TempFolder::Read(target), "alpha");
    // `cmp -s` answers only through its exit status, so the `echo` turns success into text that
    // `RunCommand` can return.
    EXPECT_EQ(RunCommand("cmp -s '" + source + "' '" + target + "' && echo same"), "same");

    tmp.Write("copy.txt", "older");
    // With overwriting off, an existing target makes the copy fail and keeps its own content.
    EXPECT_FALSE(aFileSystem::CopyFile(source.c_str(), target.c_str(), false));
    EXPECT_EQ(TempFolder::Read(target), "older");
    EXPECT_TRUE(aFileSystem::CopyFile(aString(source.c_str()), aString(target.c_str()), true));
    EXPECT_EQ(TempFolder::Read(target), "alpha");

    // A larger file crosses the copy buffer.
    std::string big(300000, '\0');
    // `i * 7` alone repeats every 256 bytes, so a block written twice or out of order could go
    // unnoticed. Adding `i / 251` shifts the pattern: byte 0 is 0, while byte 65536 is 261 modulo
    // 256, which is 5.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    tmp.Write("big.bin", big);
    EXPECT_TRUE(aFileSystem::CopyFile((tmp / "big.bin").c_str(), (tmp / "big2.bin").c_str(), true));
    EXPECT_EQ(TempFolder::Read(tmp / "big2.bin"), big);

    // The failing copies cover a missing source, a folder as source and a target whose parent
    // folder does not exist. None may leave anything at the target path, which the folder listing
    // below confirms.
    EXPECT_FALSE(aFileSystem::CopyFile((tmp / "missing").c_str(), (tmp / "m2").c_str(), true));
    EXPECT_FALSE(fs::exists(tmp / "m2"));
    EXPECT_FALSE(aFileSystem::CopyFile((tmp / "sub").c_str(), (tmp / "sub2").c_str(), true));
    EXPECT_FALSE(aFileSystem::CopyFile(source.c_str(), (tmp / "nofolder/x.txt").c_str(), true));

    // The complete set of names is compared, so a leftover temporary file fails the test whatever
    // it is called.
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(tmp.Path())) names.insert(e.path().filename().string());
    const std::set<std::string> expected = {"a.txt", "b.xml", ".hidden", "noext", "sub", ".dot",
                                            "copy.txt", "big.bin", "big2.bin"};
    EXPECT_EQ(names, expected);
}

TEST_F(FileSystemTest, RenameReplacesAnExistingTarget) {
    EXPECT_TRUE(aFileSystem::RenameFile((tmp / "a.txt").c_str(), (tmp / "moved.txt").c_str()));
    EXPECT_FALSE(fs::exists(tmp / "a.txt"));
    EXPECT_EQ(TempFolder::Read(tmp / "moved.txt"), "alpha");
    // `noext` already exists with the content "n". The rename must succeed and leave the moved
    // content in its place.
    EXPECT_TRUE(RenameFile(aString((tmp / "moved.txt").c_str()), aString((tmp / "noext").c_str())));
    EXPECT_EQ(TempFolder::Read(tmp / "noext"), "alpha");
    EXPECT_FALSE(aFileSystem::RenameFile((tmp / "missing").c_str(), (tmp / "x").c_str()));
}

TEST_F(FileSystemTest, ExistsMakeDirectoryAndRemove) {
    EXPECT_TRUE(FileExists((tmp / "a.txt").c_str()));
    // `FileExists` answers true for a folder too, so it tests for a path and not for a regular
    // file.
    EXPECT_TRUE(FileExists(aString((tmp / "sub").c_str())));
    EXPECT_FALSE(FileExists((tmp / "missing").c_str()));

    EXPECT_TRUE(MakeDirectory((tmp / "new").c_str()));
    EXPECT_TRUE(fs::is_directory(tmp / "new"));
    EXPECT_FALSE(MakeDirectory((tmp / "new").c_str()));            // already there
    EXPECT_FALSE(MakeDirectory((tmp / "no/parent").c_str()));      // parents are not made
    EXPECT_TRUE(MakeDirectory(Backslashed(tmp / "new2").c_str()));
    EXPECT_TRUE(fs::is_directory(tmp / "new2"));

    EXPECT_TRUE(RemoveFile((tmp / "b.xml").c_str()));
    EXPECT_FALSE(fs::exists(tmp / "b.xml"));
    // Removing a file that is already gone reports failure, not success.
    EXPECT_FALSE(RemoveFile((tmp / "b.xml").c_str()));
}

TEST_F(FileSystemTest, FullPathResolvesAgainstTheWorkingDirectory) {
    // The temporary folder may be reached through a symbolic link, and full paths come back with
    // links resolved, so the expected text starts from the canonical path.
    const std::string real = fs::canonical(tmp.Path()).string();
    const std::string cwd = fs::current_path().string();
    struct Case {
        std::string path;
        std::string expected;
    };
    // "." and ".." parts are folded and backslashes become slashes, while a trailing separator is
    // kept. The last case has no existing folder to resolve, so `x/..` is folded as text alone.
    const std::vector<Case> cases = {
        {tmp.Path() + "/sub/../a.txt", real + "/a.txt"},
        {tmp.Path() + "/not-yet.log", real + "/not-yet.log"},  // the file need not exist
        {tmp.Path() + "/sub/", real + "/sub/"},
        {Backslashed(tmp.Path()) + "\\sub", real + "/sub"},
        {".", cwd},
        {"no-such-folder/x/../y.txt", cwd + "/no-such-folder/y.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(GetFullPath(c.path.c_str()).CStr(), c.expected.c_str()) << c.path;
    }
    EXPECT_STREQ(aFileSystem::GetCurrentFolder().CStr(), cwd.c_str());
}

}  // namespace

namespace {

TEST_F(FileSystemTest, PrivateFileIsBornOwnerOnlyAndNeverReplacesAPath) {
    // The mask belongs to the whole process, so it is put back straight after the call, before an
    // assertion can leave the test. With a mask of 0 the file gets exactly the permissions asked
    // for, and the 600 below comes from the call itself.
    const mode_t previous = umask(0);  // even with nothing masked, no group or other bit
    std::FILE* file = platform::CreatePrivateFile((tmp / "secret.tmp").c_str());
    umask(previous);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(RunCommand("stat -c %a '" + (tmp / "secret.tmp") + "'"), "600");
    EXPECT_EQ(std::fputs("pass phrase\n", file) >= 0, true);
    // Closing flushes the buffered text, so the content is read back only after this. `RunCommand`
    // strips the line break, which is why the expected text has none.
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_EQ(RunCommand("cat '" + (tmp / "secret.tmp") + "'"), "pass phrase");

    fs::create_symlink(tmp / "a.txt", tmp / "link.tmp");
    // Each path must be refused with a null result. The array holds only path strings, so the
    // dangling link can be created after it, as long as that happens before the loop.
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"an existing file", tmp / "secret.tmp"},
        {"a folder", tmp / "sub"},
        {"a link to a file", tmp / "link.tmp"},
        {"a dangling link", tmp / "dangling.tmp"},
        {"a missing folder", tmp / "none/secret.tmp"},
    };
    fs::create_symlink(tmp / "gone.txt", tmp / "dangling.tmp");
    for (const Case& c : cases) {
        std::FILE* refused = platform::CreatePrivateFile(c.path.c_str());
        EXPECT_EQ(refused, nullptr) << c.what;
        if (refused != nullptr) std::fclose(refused);
    }
    // The refused calls must not reach through the links either: the linked file keeps its text,
    // and the target of the dangling link is not created.
    EXPECT_EQ(RunCommand("cat '" + (tmp / "a.txt") + "'"), "alpha");
    EXPECT_FALSE(fs::exists(tmp / "gone.txt"));
}

}  // namespace
