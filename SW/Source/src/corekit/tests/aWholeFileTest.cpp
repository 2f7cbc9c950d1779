/*
 * Checks that a write through aWholeFile either replaces the target completely or leaves it as it
 * was, with no temporary file remaining. The parameterised tests run once per temporary naming:
 * they prepare a TempFolder, write, then compare the result code and the file contents, and often
 * the full folder listing. That listing is what reveals a leftover, so a test has to name every
 * file it expects there. The WholeFileNames tests look at the temporary names themselves, and at
 * WriteTemporary, which stages bytes beside a target and leaves the target alone.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "TempFolder.h"
#include "aString.h"
#include "aWholeFile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using EResult = aWholeFile::EResult;
using ETemporary = aWholeFile::ETemporary;

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    // The iterator skips "." and ".." but does return other names that start with a dot, so a
    // leftover hidden temporary shows up in the set.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

aWholeFile::SOptions Options(ETemporary temporary, bool isPrivate = false)
{
    aWholeFile::SOptions options;
    options.temporary = temporary;
    options.isPrivate = isPrivate;
    return options;
}

EResult WriteText(const std::string& path, const std::string& text, const aWholeFile::SOptions& options)
{
    return aWholeFile::Write(path.c_str(), text.data(), text.size(), options);
}

// Writes half of the text, then fails as a full disk would.
aWholeFile::Writer FailingHalfway(const std::string& text)
{
    // The text is captured by value because the returned writer outlives the reference parameter.
    // With "new content, longer" (19 bytes) it writes 19 / 2 = 9 bytes, "new conte", and then
    // reports failure.
    return [text](std::FILE* file) {
        std::fwrite(text.data(), 1, text.size() / 2, file);
        return false;
    };
}

mode_t ModeOf(const std::string& path)
{
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits. A failed
    // stat gives 0, which matches none of the modes expected here.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

class WholeFileTest : public ::testing::TestWithParam<ETemporary> {
protected:
    TempFolder folder_;
};

TEST_P(WholeFileTest, ReplacesTheTargetAndLeavesNothingElse)
{
    const std::string target = folder_.Write("cache.dat", "1\n2\n");
    EXPECT_EQ(EResult::kWritten, WriteText(target, "3\n40\n", Options(GetParam())));
    EXPECT_EQ("3\n40\n", TempFolder::Read(target));
    EXPECT_EQ(std::set<std::string>{"cache.dat"}, Names(folder_.Path()));
}

TEST_P(WholeFileTest, WritesANewFileAndAnEmptyOne)
{
    EXPECT_EQ(EResult::kWritten, WriteText(folder_ / "new.xml", "<a/>", Options(GetParam())));
    EXPECT_EQ(EResult::kWritten, WriteText(folder_ / "empty.xml", "", Options(GetParam())));
    EXPECT_EQ("<a/>", TempFolder::Read(folder_ / "new.xml"));
    // TempFolder::Read gives "" for a missing file too, so only the existence and size checks
    // prove that an empty file was written.
    EXPECT_TRUE(fs::exists(folder_ / "empty.xml"));
    EXPECT_EQ(0u, fs::file_size(folder_ / "empty.xml"));
    EXPECT_EQ((std::set<std::string>{"empty.xml", "new.xml"}), Names(folder_.Path()));
}

TEST_P(WholeFileTest, WriterThatFailsHalfwayLeavesTheOldFileWhole)
{
    const std::string target = folder_.Write("00000001.xml", "old content");
    // By the time the writer returns false, some bytes have been handed over for the new file;
    // neither they nor their temporary may remain.
    EXPECT_EQ(EResult::kNotWritten,
              aWholeFile::Write(target.c_str(), FailingHalfway("new content, longer"), Options(GetParam())));
    EXPECT_EQ("old content", TempFolder::Read(target));
    EXPECT_EQ(std::set<std::string>{"00000001.xml"}, Names(folder_.Path()));
}

TEST_P(WholeFileTest, RenameBlockedByAFolderFailsAndLeavesNoTemporaryFile)
{
    // Also root cannot rename a file over a folder that holds something.
    fs::create_directory(folder_ / "target");
    folder_.Write("target/inside", "kept");
    // The temporary goes beside "target", in a folder that accepts it, so the failure comes only
    // at the rename: kNotWritten, not kNotCreated.
    EXPECT_EQ(EResult::kNotWritten, WriteText(folder_ / "target", "bytes", Options(GetParam())));
    EXPECT_TRUE(fs::is_directory(folder_ / "target"));
    EXPECT_EQ("kept", TempFolder::Read(folder_ / "target/inside"));
    EXPECT_EQ(std::set<std::string>{"target"}, Names(folder_.Path()));
}

TEST_P(WholeFileTest, FolderThatIsAFileRefusesTheTemporaryFile)
{
    const std::string file = folder_.Write("plain", "kept");
    // A regular file stands where the path needs a folder, so no temporary can be opened below it,
    // not even by root. That is reported as kNotCreated.
    EXPECT_EQ(EResult::kNotCreated, WriteText(file + "/cache.dat", "1\n1\n", Options(GetParam())));
    EXPECT_EQ("kept", TempFolder::Read(file));
    EXPECT_EQ(std::set<std::string>{"plain"}, Names(folder_.Path()));
}

TEST_P(WholeFileTest, PrivateFileIsReadableByItsOwnerOnly)
{
    // With a umask of 0 the modes seen below are exactly those the writes asked for. The umask
    // belongs to the whole process, so both results are stored and it is restored before anything
    // is checked.
    const mode_t before = ::umask(0);
    const std::string target = folder_.Write("Globals.ini", "old");
    ::chmod(target.c_str(), 0644);
    // The old file has mode 0644 and the replacement must end with 0600, so the mode comes from
    // the options and not from the file being replaced.
    const EResult privateResult = WriteText(target, "Password=secret\n", Options(GetParam(), true));
    const EResult plainResult = WriteText(folder_ / "plain.ini", "x", Options(GetParam()));
    ::umask(before);
    EXPECT_EQ(EResult::kWritten, privateResult);
    EXPECT_EQ(EResult::kWritten, plainResult);
    EXPECT_EQ(0600u, ModeOf(target));
    EXPECT_EQ(0666u, ModeOf(folder_ / "plain.ini"));
    EXPECT_EQ("Password=secret\n", TempFolder::Read(target));
}

INSTANTIATE_TEST_SUITE_P(BothNamings, WholeFileTest, ::testing::Values(ETemporary::kHidden, ETemporary::kUnique),
                         [](const ::testing::TestParamInfo<ETemporary>& info) {
                             // The returned text becomes the suffix of the test name and must
                             // differ between the two values.
                             return info.param == ETemporary::kHidden ? std::string("Hidden") : std::string("Unique");
                         });

TEST(WholeFileNames, HiddenNameIsInTheTargetsFolder)
{
    // The dot goes after the last separator and ".tmp" at the end. Backslashes come out as
    // slashes, while a doubled slash is kept.
    const struct {
        const char* path;
        const char* hidden;
    } cases[] = {
        {"/data/Incidences/00000042_1.jpg", "/data/Incidences/.00000042_1.jpg.tmp"},
        {"Incidences//cache.dat", "Incidences//.cache.dat.tmp"},
        {"..\\Config\\Globals.ini", "../Config/.Globals.ini.tmp"},
        {"Globals.ini", ".Globals.ini.tmp"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.hidden, aWholeFile::HiddenName(c.path).CStr()) << c.path;
}

TEST(WholeFileNames, HiddenLeftoverIsReplacedAndALinkThereIsNotFollowed)
{
    TempFolder folder;
    const std::string outside = folder.Write("outside", "not to be touched");
    folder.Write(".left.xml.tmp", "leftover of a crash");
    // The link occupies the exact temporary name for "linked.xml". Opening it for writing and
    // following it would overwrite "outside".
    fs::create_symlink(outside, folder / ".linked.xml.tmp");
    EXPECT_EQ(EResult::kWritten, WriteText(folder / "left.xml", "left", Options(ETemporary::kHidden)));
    EXPECT_EQ(EResult::kWritten, WriteText(folder / "linked.xml", "linked", Options(ETemporary::kHidden)));
    EXPECT_EQ("left", TempFolder::Read(folder / "left.xml"));
    EXPECT_EQ("linked", TempFolder::Read(folder / "linked.xml"));
    EXPECT_EQ("not to be touched", TempFolder::Read(outside));
    EXPECT_EQ((std::set<std::string>{"left.xml", "linked.xml", "outside"}), Names(folder.Path()));
}

TEST(WholeFileNames, UniqueTemporariesOfOneTargetDoNotMeet)
{
    TempFolder folder;
    const std::string target = folder.Write("00000007.txt", "stored");
    const std::string text = "staged";
    aString first;
    aString second;
    const aWholeFile::SOptions options = Options(ETemporary::kUnique);
    // Both temporaries are staged before either is renamed or removed, so they exist together and
    // need different names. A failure stops the test, since the later checks use the names.
    ASSERT_EQ(EResult::kWritten, aWholeFile::WriteTemporary(target.c_str(), aWholeFile::Bytes(text.data(), text.size()),
                                                            options, &first));
    ASSERT_EQ(EResult::kWritten, aWholeFile::WriteTemporary(target.c_str(), aWholeFile::Bytes(text.data(), text.size()),
                                                            options, &second));
    // For process 123 the name has to begin with the target's path followed by ".123-".
    const std::string prefix = target + "." + std::to_string(::getpid()) + "-";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(0u, std::string(first.CStr()).rfind(prefix, 0)) << first.CStr();
    EXPECT_EQ(".tmp", std::string(second.CStr()).substr(second.GetLength() - 4)) << second.CStr();
    EXPECT_STRNE(first.CStr(), second.CStr());
    EXPECT_EQ("staged", TempFolder::Read(first.CStr()));
    EXPECT_EQ("staged", TempFolder::Read(second.CStr()));
    EXPECT_EQ("stored", TempFolder::Read(target));
}

}  // namespace
