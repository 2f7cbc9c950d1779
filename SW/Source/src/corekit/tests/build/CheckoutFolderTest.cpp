// ctest-labels: build
// The project configures and builds wherever it is checked out, also below a folder whose name is one
// of the folders the build leaves out of its libraries (tests, bench, fuzz).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef KIT_CMAKE
#error "KIT_CMAKE must name the cmake program"
#endif

namespace {

// Single quotes keep the shell from splitting or expanding the text, which must not contain a
// single quote itself.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs a shell command; its output goes to a file that a failing test prints.
bool RunShell(const std::string& command, const std::string& outputFile)
{
    // Standard error is redirected after standard output so that it follows it into the file. Each
    // call empties the file first, so a failure message does not show an earlier step's output.
    return std::system((command + " >" + Quoted(outputFile) + " 2>&1").c_str()) == 0;
}

std::string ReadFile(const std::string& path)
{
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "r");
    // An output file that cannot be opened gives an empty text, so the failure message is still
    // printed.
    if (file == nullptr) return text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

class CheckoutFolderTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kit-checkout-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override
    {
        // When SetUp could not make the folder, root_ is still empty and nothing is removed.
        if (!root_.empty()) std::system(("rm -rf " + Quoted(root_)).c_str());
    }

    std::string root_;
};

TEST_P(CheckoutFolderTest, ConfiguresAndBuildsTheFoundationLibrary)
{
    // For "tests" this gives a path such as /tmp/kit-checkout-ab12cd/tests/checkout, so the
    // excluded name lies above the project and not inside it.
    const std::string checkout = root_ + "/" + GetParam() + "/checkout";
    const std::string output = root_ + "/output.txt";
    const std::string source = KIT_SOURCE_DIR;
    // SW has to exist before the last copy, which then creates SW/Source inside it. Each later
    // step needs the one before, hence the fatal assertions.
    ASSERT_TRUE(RunShell("mkdir -p " + Quoted(checkout) + " && cp -R " + Quoted(source + "/CMakeLists.txt") + " " +
                        Quoted(source + "/cmake") + " " + Quoted(checkout) + " && mkdir -p " +
                        Quoted(checkout + "/SW") + " && cp -R " + Quoted(source + "/SW/Source") + " " +
                        Quoted(checkout + "/SW/"),
                    output))
        << ReadFile(output);
    const std::string build = checkout + "/build";
    ASSERT_TRUE(RunShell(std::string(KIT_CMAKE) + " -S " + Quoted(checkout) + " -B " + Quoted(build) +
                        " -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIT_SANITIZE=",
                    output))
        << ReadFile(output);
    ASSERT_TRUE(RunShell(std::string(KIT_CMAKE) + " --build " + Quoted(build) + " --target corekit -j 2", output))
        << ReadFile(output);
    // Zeroed first, so that st_size is 0 and the size check fails as well when stat finds no
    // library.
    struct stat library {};
    EXPECT_EQ(stat((build + "/SW/Source/src/corekit/libcorekit.a").c_str(), &library), 0) << ReadFile(output);
    EXPECT_GT(library.st_size, 0);
}

INSTANTIATE_TEST_SUITE_P(FolderNames, CheckoutFolderTest, ::testing::Values("tests", "bench", "fuzz"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
