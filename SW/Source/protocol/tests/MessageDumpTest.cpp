// Dump text of the message classes not pinned elsewhere, read from frames encoded here and
// captured from standard output; every configuration class prints nothing at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestFrame.h"
#include "TestSupport.h"

using namespace testframe;
using namespace testsupport;

namespace {

// Checks what Dump writes to standard output: exact text for the listed classes, and nothing for
// configuration messages. Frames are encoded from a payload, read back into a message object and
// dumped through DumpOf. The first test works from a table of expected texts, while the second
// walks the library's own type table, so configuration types added there are picked up without a
// change here. The version table is reset before each test.
class MessageDumpTest : public testing::Test {
protected:
    void SetUp() override { ResetMsgVersionsForTesting(1); }
};

// One frame to encode and the text it must print. className is also the expected prefix of the
// BEGIN and END lines.
struct DumpCase {
    uint16_t type;
    uint16_t version;
    const char* className;
    std::vector<uint8_t> payload;
    const char* fields;  // the lines between BEGIN and END
};

}  // namespace

TEST_F(MessageDumpTest, ClassesPrintTheirLabelsBetweenBeginAndEnd)
{
    // Payload fields follow the wire order, which can differ from the print order: the image reply
    // carries 5000 and then 3, but prints Etx first. The values 255 and 0xFFFFFFFF show that bytes
    // and counts print unsigned.
    const DumpCase cases[] = {
        {0, 0, "CInputChangedMsgE", Payload().U8('5').U8(1).bytes, "Bit   = 5\nValue = Yes\n"},
        {0, 0, "CInputChangedMsgE", Payload().U8('0').U8(0).bytes, "Bit   = 0\nValue = No\n"},
        {1, 0, "CNotificationMsgE", Payload().U8('1').bytes, "Code = 1\n"},
        {33, 0, "CRealTimeMsgQ", Payload().U32(77).bytes, "Id = 77\n"},
        {39, 0, "CDetectorTasksMsgQ", Payload().U32(12).bytes, "DetectorId         = 12\n"},
        {46, 1, "CTrafficLightInfoMsgQ", Payload().U32(2).bytes, "Index = 2\n"},
        {50, 0, "CRebootMsgQ", Payload().U8('R').bytes, "Operation = R\n"},
        {52, 0, "CVideoMsgQ", Payload().U32(303).U32(64000).U32(1000).bytes,
         "Id         = 303\nOffset     = 64000\nLength     = 1000\n"},
        {68, 0, "CImageMsgR", Payload().U32(5000).U32(3).U8(9).U8(8).U8(7).bytes,
         "Etx         = 3\nSize        = 5000\nLength      = 3\n"},
        {77, 0, "CTrafficLightsCountMsgR", Payload().U32(2).bytes, "Count = 2\n"},
        {72, 0, "CDetectorsCountMsgR", Payload().U32(0xFFFFFFFF).bytes, "Count = 4294967295\n"},
        {64, 0, "CVersionMsgR", Payload().Text("MRSimu", 64).U8(2).U8(10).U8(255).bytes,
         "Etx      = 3\nName     = MRSimu\nMajor    = 2\nMinor    = 10\nRevision = 255\n"},
        {34, 0, "CStatusMsgQ", {}, ""},
        {35, 0, "CIOMsgQ", {}, ""},
        {38, 0, "CUnitTasksMsgQ", {}, ""},
        {40, 0, "CDetectorsCountMsgQ", {}, ""},
        {45, 0, "CTrafficLightsCountMsgQ", {}, ""},
    };
    for (const DumpCase& c : cases) {
        auto m = Read<CMsg>(Frame(7, c.type, c.version, 3, c.payload));
        ASSERT_TRUE(m) << c.className;
        EXPECT_TRUE(m->IsFrameOk()) << c.className;
        const std::string begin = std::string(c.className) + "::Dump() BEGIN ...\n";
        const std::string end = std::string(c.className) + "::Dump() END\n\n";
        // Compares the whole output, so an extra line, a changed label width or a missing blank
        // line after END fails.
        EXPECT_EQ(DumpOf(*m), begin + c.fields + end);
    }
}

TEST_F(MessageDumpTest, ConfigurationMessagesPrintNothing)
{
    // A login that carries a password and every other configuration class: nothing on standard
    // output, not even the framing lines.
    auto login = Read<CMsg>(Frame(7, 128, 0, 3, Payload().Text("secret-password", 64).U32(50001).bytes));
    ASSERT_TRUE(login);
    // Makes sure the empty dump below comes from a well-formed login and not from a damaged frame.
    EXPECT_TRUE(login->IsFrameOk());
    EXPECT_EQ(DumpOf(*login), "");
    size_t count = 0;
    const SMsgTypeInfo* table = GetMsgTypeTable(&count);
    size_t checked = 0;
    for (size_t i = 0; i < count; ++i) {
        const SMsgTypeInfo& row = table[i];
        // Types 192 and 193, the acknowledgement and the refusal, lie inside the range but do
        // print a dump, so they are left out.
        const bool configuration = row.type == 51 || (row.type >= 128 && row.type <= 199 && row.type != 192 &&
                                                       row.type != 193);
        if (!configuration || !row.className) continue;
        for (int version = 0; version <= row.currentVersion; ++version) {
            // Only the PerVersion rule has a length for each version; other rules keep theirs in
            // entry 0.
            const int32_t length = row.lengths[row.lengthRule == MsgLengthRule::PerVersion ? version : 0];
            // A frame takes 19 bytes without payload, so a smaller entry is no full frame length,
            // and the subtraction below would go negative.
            if (length < 19) continue;
            // Frame adds the 19 bytes of header and trailer back: a length of 75 needs 56 zero
            // bytes.
            const std::vector<uint8_t> payload(static_cast<size_t>(length - 19), 0);
            auto m = Read<CMsg>(Frame(7, static_cast<uint16_t>(row.type), static_cast<uint16_t>(version), 3, payload));
            ASSERT_TRUE(m) << row.className;
            EXPECT_EQ(DumpOf(*m), "") << row.className << " v" << version;
            ++checked;
        }
    }
    // Keeps the test from passing on an empty walk, should the filter or the table stop matching.
    EXPECT_GE(checked, 55u);
}
