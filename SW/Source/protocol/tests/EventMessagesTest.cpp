// Events (input changed, notification, summary, incidence, real-time information): golden bytes,
// round trips through the factory, the incidence event's versions and downgrades, Dump text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CIncidenceInfoMsgE.h"
#include "CInputChangedMsgE.h"
#include "CNotificationMsgE.h"
#include "CRealTimeInfoMsgE.h"
#include "CRealTimeMsgR.h"
#include "CSummaryInfoMsgE.h"
#include "DetectorRecords.h"
#include "TestFrame.h"
#include "TestSupport.h"

using namespace testframe;
using namespace testsupport;
using testrecords::Incidence;

namespace {

// The table of current message versions is shared state that LowerMsgVersion and Downgrade change.
// Resetting it before each test keeps a test that ends at version 0 from altering the frames built
// by the next one.
class EventMessagesTest : public testing::Test {
protected:
    void SetUp() override { ResetMsgVersionsForTesting(1); }
};

// One record for both the event and the response, so the two frames can be held to the same
// payload bytes. The numbers differ from one another, which makes a swapped field visible.
CRealTimeInfoData MakeRealTime()
{
    CRealTimeInfoData r;
    r.Set(9, 0x0A0B0C0D, 3, 1700000123, 456789, true, 88, 4500, 61, true);
    return r;
}

}  // namespace

TEST_F(EventMessagesTest, InputChangedHasGoldenBytesAndReadsBack)
{
    CInputChangedMsgE built(7, 3, true);
    EXPECT_EQ(Bytes(built), Frame(7, 0, 0, 1, Payload().U8(3).U8(1).bytes));
    EXPECT_FALSE(built.IsResponse());

    std::vector<uint8_t> received = Frame(7, 0, 0, 5, Payload().U8(1).U8(2).bytes);  // a flag byte of 2 is set
    auto read = Read<CInputChangedMsgE>(received);
    // ASSERT rather than EXPECT: a failed read must end the test here, before the lines below
    // dereference the pointer.
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsFrameOk());
    EXPECT_FALSE(read->IsResponse());
    EXPECT_EQ(read->GetInput(), 1);
    EXPECT_TRUE(read->GetValue());
}

TEST_F(EventMessagesTest, NotificationCarriesItsCode)
{
    CNotificationMsgE built(0x01020304, 1);
    // The unit id has four different bytes, so the frame comparison also fixes their order.
    EXPECT_EQ(Bytes(built), Frame(0x01020304, 1, 0, 1, Payload().U8(1).bytes));
    auto read = Read<CNotificationMsgE>(Bytes(built));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetCode(), 1);
    EXPECT_EQ(read->GetUnitId(), 0x01020304u);
}

// The lists are checked through raw frame offsets. Each one takes seven 4-byte slots, 28 bytes,
// whatever its count: speeds distribution at 46, speed limits at 74, lengths distribution at 102,
// length limits at 130.
TEST_F(EventMessagesTest, SummaryWritesListsWithMinusOnePastTheirEnd)
{
    CSummaryData s;
    s.SetDetectorId(12);
    s.SetDetectorType(1);
    s.SetBegin(1700000000);
    s.SetEnd(1700000060);
    s.SetVolume(33);
    s.SetAvgSpeed(54);
    s.SetAvgLength(4200);
    s.SetAvgHeadway(1800);
    for (int v : {10, 20, 30}) s.GetSpeedsDistribution().AddTail(v);
    for (int v : {1, 2, 3, 4, 5, 6, 7, 8, 9}) s.GetLengthsUpperLimit().AddTail(v);
    CSummaryInfoMsgE built(s, 4);
    std::vector<uint8_t> f = Bytes(built);
    // 17 bytes before the record, 197 bytes of record and 2 after it.
    ASSERT_EQ(f.size(), 216u);
    EXPECT_TRUE(FrameIntact(f));
    EXPECT_EQ(U16At(f, 9), 2);
    EXPECT_EQ(U32At(f, 17), 1700000000u);
    EXPECT_EQ(U32At(f, 21), 1700000060u);
    EXPECT_EQ(U32At(f, 25), 12u);
    EXPECT_EQ(f[29], 1);
    EXPECT_EQ(U32At(f, 30), 33u);
    EXPECT_EQ(U32At(f, 46), 10u);
    EXPECT_EQ(U32At(f, 50), 20u);
    EXPECT_EQ(U32At(f, 54), 30u);
    // Three speeds fill 46, 50 and 54. The four slots left, 58, 62, 66 and 70, hold -1, which
    // reads as 0xFFFFFFFF without a sign.
    for (size_t pos = 58; pos <= 70; pos += 4) EXPECT_EQ(U32At(f, pos), 0xFFFFFFFFu) << pos;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(U32At(f, 130 + 4 * i), static_cast<uint32_t>(i + 1));  // nine cut to seven

    auto read = Read<CSummaryInfoMsgE>(f);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsFrameOk());
    EXPECT_EQ(read->GetAvgHeadway(), 1800);
    // Entries count from 0, so entry 3 is the first one past the three speeds.
    EXPECT_EQ(read->GetListEntry(CSummaryInfoMsgE::kSpeedsDistribution, 3), -1);
    CSummaryData back;
    // The lists were filled to test the slots and do not form valid distribution and limits pairs,
    // so only single fields are compared after reading back.
    ASSERT_TRUE(read->ReadSummary(back));
    EXPECT_EQ(back.GetVolume(), 33);
    // The summary was never given a unit id; the 4 comes from the second argument of the message's
    // constructor.
    EXPECT_EQ(back.GetUnitId(), 4);
}

TEST_F(EventMessagesTest, SummaryDumpStopsListsBeforeZero)
{
    CSummaryData s;
    s.SetDetectorId(12);
    // The Dump writes this byte as a character, so the digit '1' (byte 49) is set here to get a
    // printable 1.
    s.SetDetectorType('1');
    s.SetBegin(100);
    s.SetEnd(160);
    s.SetVolume(3);
    s.SetAvgSpeed(50);
    s.SetAvgLength(4000);
    s.SetAvgHeadway(20);
    // Printing ends at the 0, so only 5 appears and the 7 behind it is lost. A -1 does not end the
    // list: the limits 1 and 2 below are followed by five printed -1 entries.
    for (int v : {5, 0, 7}) s.GetSpeedsDistribution().AddTail(v);
    for (int v : {1, 2}) s.GetOccupationsUpperLimit().AddTail(v);
    CSummaryInfoMsgE m(s, 4);
    EXPECT_EQ(DumpOf(m),
              "CSummaryInfoMsgE::Dump() BEGIN ...\n"
              "UnitId   = 4\n"
              "DetectorId            = 12\n"
              "DetectorType          = 1\n"
              "Begin                 = 100\n"
              "End                   = 160\n"
              "Volume                = 3\n"
              "AvgSpeed              = 50\n"
              "AvgLength             = 4000\n"
              "AvgHeadway            = 20\n"
              "SpeedsDistribution    = 5\n"
              "LengthsDistribution      = -1,-1,-1,-1,-1,-1,-1\n"
              "OccupationsDistribution      = -1,-1,-1,-1,-1,-1,-1\n"
              "SpeedsUpperLimit      = -1,-1,-1,-1,-1,-1,-1\n"
              "LengthsUpperLimit      = -1,-1,-1,-1,-1,-1,-1\n"
              "OccupationsUpperLimit      = 1,2,-1,-1,-1,-1,-1\n"
              "CSummaryInfoMsgE::Dump() END\n\n");
}

TEST_F(EventMessagesTest, RealTimeEventAndResponseShareTheRecordLayout)
{
    const CRealTimeInfoData r = MakeRealTime();
    CRealTimeInfoMsgE event(r, 9);
    CRealTimeMsgR response(9, 77, r);
    // Going through the common base class lets the same offset checks run on both messages. A
    // frame offset is the record offset plus 17: the wrong-way flag at record byte 21 is frame
    // byte 38, the occupied flag at 26 is frame byte 43.
    for (const CMsg* m : {static_cast<const CMsg*>(&event), static_cast<const CMsg*>(&response)}) {
        std::vector<uint8_t> f = Bytes(*m);
        // 17 bytes before the record, 27 of record and 2 after it.
        ASSERT_EQ(f.size(), 46u);
        EXPECT_TRUE(FrameIntact(f));
        EXPECT_EQ(U32At(f, 17), 0x0A0B0C0Du);
        EXPECT_EQ(f[21], 3);
        EXPECT_EQ(U32At(f, 22), 1700000123u);
        EXPECT_EQ(U32At(f, 26), 456789u);
        EXPECT_EQ(U32At(f, 30), 88u);
        EXPECT_EQ(U32At(f, 34), 4500u);
        EXPECT_EQ(f[38], 1);
        EXPECT_EQ(U32At(f, 39), 61u);
        EXPECT_EQ(f[43], 1);
    }
    // Outside the shared record the header tells the two apart: type 4 for the event and 65 for
    // the response, which also carries the id 77 it was constructed with.
    EXPECT_EQ(Bytes(event)[9], 4);
    EXPECT_EQ(Bytes(response)[9], 65);
    EXPECT_EQ(U32At(Bytes(response), 13), 77u);
    EXPECT_FALSE(event.IsResponse());
    EXPECT_TRUE(response.IsResponse());

    auto readEvent = Read<CRealTimeInfoMsgE>(Bytes(event));
    auto readResponse = Read<CRealTimeMsgR>(Bytes(response));
    // Both pointers are checked at once, since each is dereferenced below.
    ASSERT_TRUE(readEvent && readResponse);
    EXPECT_FALSE(readEvent->IsResponse());
    EXPECT_TRUE(readResponse->IsResponse());
    CRealTimeInfoData back;
    ASSERT_TRUE(readResponse->ReadRecord(back));
    EXPECT_EQ(back, r);
    EXPECT_EQ(readEvent->GetVehicleLength(), 4500);
    EXPECT_EQ(readEvent->GetOccupation(), 61);
}

// Dump prints raw bytes, not the decoded flags, so the test edits a built frame and reads it
// again. The two texts differ in more than the class name: the event prints DetectorType after the
// time stamps, the response before them.
TEST_F(EventMessagesTest, RealTimeDumpsHaveTheirOwnLabelsAndOrder)
{
    CRealTimeInfoData r;
    r.Set(9, 21, '3', 100, 200, false, 88, 4500, 61, false);
    const std::vector<uint8_t> f = Bytes(CRealTimeInfoMsgE(r, 9));
    std::vector<uint8_t> printable = f;
    // The character '0' is byte 48. Read as a flag it would count as set, yet the Dump must show
    // 0.
    printable[38] = '0';  // "as a character": make the flag bytes printable
    printable[43] = '1';
    // The check byte follows the record, at 17 + 27 = 44. It has to be computed again after each
    // change to the bytes before it, or it no longer matches them.
    printable[44] = Xor(printable, 44);
    auto event = Read<CRealTimeInfoMsgE>(printable);
    ASSERT_TRUE(event);
    EXPECT_EQ(DumpOf(*event),
              "CRealTimeInfoMsgE::Dump() BEGIN ...\n"
              "UnitId   = 9\n"
              "DetectorId   = 21\n"
              "Timestamp     = 100\n"
              "TimestampUSec = 200\n"
              "DetectorType = 3\n"
              "WrongWay    = 0\n"
              "Speed        = 88\n"
              "Length       = 4500\n"
              "Occupation    = 61\n"
              "IsOccupied       = 1\n"
              "CRealTimeInfoMsgE::Dump() END\n\n");
    // Changing the type byte is enough to turn the event frame into a response frame, because the
    // record layout is the same. The check byte must then follow once more.
    printable[9] = 65;
    printable[44] = Xor(printable, 44);
    auto response = Read<CRealTimeMsgR>(printable);
    ASSERT_TRUE(response);
    EXPECT_EQ(DumpOf(*response),
              "CRealTimeMsgR::Dump() BEGIN ...\n"
              "UnitId   = 9\n"
              "DetectorId   = 21\n"
              "DetectorType = 3\n"
              "Timestamp    = 100\n"
              "TimestampUSec = 200\n"
              "WrongWay     = 0\n"
              "Speed        = 88\n"
              "Length       = 4500\n"
              "Occupation    = 61\n"
              "IsOccupied       = 1\n"
              "CRealTimeMsgR::Dump() END\n\n");
}

// The constructor takes its layout from the version table, so lowering the table between builds
// gives all three frame sizes: 17 + 85 + 2 = 104, 17 + 77 + 2 = 96 and 17 + 48 + 2 = 67.
TEST_F(EventMessagesTest, IncidenceIsBuiltInTheCurrentVersion)
{
    const CIncidenceData d = Incidence();
    CIncidenceInfoMsgE v2(d, 5);
    std::vector<uint8_t> f = Bytes(v2);
    ASSERT_EQ(f.size(), 104u);
    EXPECT_TRUE(FrameIntact(f));
    EXPECT_EQ(U16At(f, 11), 2);
    EXPECT_EQ(U32At(f, 17), 0x11223344u);
    EXPECT_EQ(f[21], 1);
    EXPECT_EQ(U16At(f, 22), 2);
    EXPECT_EQ(U32At(f, 24), 1700000000u);
    EXPECT_EQ(U32At(f, 36), 22u);
    EXPECT_EQ(U32At(f, 40), 0u);  // the third time stamp pair stays zero
    EXPECT_EQ(U32At(f, 44), 0u);
    EXPECT_EQ(U16At(f, 48), 640);
    EXPECT_EQ(f[72], 13);
    EXPECT_EQ(U32At(f, 73), 0x01020304u);
    EXPECT_EQ(U32At(f, 98), 75u);

    // The first argument is the incidence event's message type, the second the version being left:
    // 2 here takes the table from 2 to 1, and the later call with 1 takes it to 0.
    ASSERT_TRUE(LowerMsgVersion(3, 2));
    CIncidenceInfoMsgE v1(d, 5);
    EXPECT_EQ(v1.GetFrameLength(), 96);
    EXPECT_EQ(v1.GetVersion(), 1);
    ASSERT_TRUE(LowerMsgVersion(3, 1));
    CIncidenceInfoMsgE v0(d, 5);
    f = Bytes(v0);
    ASSERT_EQ(f.size(), 67u);
    EXPECT_EQ(U16At(f, 11), 0);
    // Version 0 has no 25-byte video block, so the detector id moves from 73 to 48 and the fields
    // behind it move by the same amount.
    EXPECT_EQ(U32At(f, 48), 0x01020304u);
    EXPECT_EQ(f[52], 4);
    EXPECT_EQ(U32At(f, 53), 57u);
    EXPECT_TRUE(FrameIntact(f));
}

// A message converted step by step must equal one built directly in the lower version. The fresh
// frames are collected first for versions 2, 1 and 0, then the message built at the start is
// downgraded twice and compared after each step.
TEST_F(EventMessagesTest, IncidenceDowngradeChainMatchesFreshBuilds)
{
    const CIncidenceData d = Incidence();
    CIncidenceInfoMsgE sent(d, 5);
    // The fresh messages are separate ones with ids of their own, so WithId puts this id into
    // their bytes before the comparison. Keeping the id also proves that Downgrade does not
    // renumber the message.
    const uint32_t id = sent.GetId();
    std::vector<std::vector<uint8_t>> fresh;
    {
        ResetMsgVersionsForTesting(1);
        fresh.push_back(Bytes(CIncidenceInfoMsgE(d, 5)));
        LowerMsgVersion(3, 2);
        fresh.push_back(Bytes(CIncidenceInfoMsgE(d, 5)));
        LowerMsgVersion(3, 1);
        fresh.push_back(Bytes(CIncidenceInfoMsgE(d, 5)));
        // Building the fresh frames left the table at 0. Without this reset the checks below could
        // not see Downgrade lower it from 2 to 1 and then to 0.
        ResetMsgVersionsForTesting(1);
    }
    EXPECT_EQ(Bytes(sent), WithId(fresh[0], id));
    ASSERT_TRUE(sent.Downgrade());
    EXPECT_EQ(GetMsgCurrentVersion(3), 1);
    EXPECT_EQ(Bytes(sent), WithId(fresh[1], id));
    ASSERT_TRUE(sent.Downgrade());
    EXPECT_EQ(GetMsgCurrentVersion(3), 0);
    EXPECT_EQ(Bytes(sent), WithId(fresh[2], id));
    EXPECT_EQ(sent.GetFrameLength(), 67);
    // At the minimum a second refusal changes nothing.
    const std::vector<uint8_t> before = Bytes(sent);
    EXPECT_FALSE(sent.Downgrade());
    EXPECT_EQ(Bytes(sent), before);
    EXPECT_EQ(GetMsgCurrentVersion(3), 0);
}

// A message's version and the table's version can drift apart while messages wait. Downgrade must
// convert one step from the message's own version and lower the table only if it still stands at
// that version.
TEST_F(EventMessagesTest, IncidenceDowngradeStepsFromTheDatagramsOwnVersion)
{
    // Two events queued at version 2; the first refusal lowers the table to 1, the second refusal
    // of the other copy must not lower it again nor convert a layout the datagram lacks.
    const CIncidenceData d = Incidence();
    CIncidenceInfoMsgE first(d, 5);
    CIncidenceInfoMsgE second(d, 5);
    ASSERT_TRUE(first.Downgrade());
    ASSERT_TRUE(second.Downgrade());
    EXPECT_EQ(GetMsgCurrentVersion(3), 1);
    EXPECT_EQ(second.GetVersion(), 1);
    EXPECT_EQ(second.GetFrameLength(), 96);
    // The table already at 0 (lowered by other messages): a version-2 message still steps to 1.
    LowerMsgVersion(3, 1);
    CIncidenceInfoMsgE late(d, 5);  // built at 0
    EXPECT_EQ(late.GetFrameLength(), 67);
    // The reset makes the next message start at version 2 again; the two calls after it then take
    // the table to 0 while the message keeps its 104-byte layout.
    ResetMsgVersionsForTesting(1);
    CIncidenceInfoMsgE queued(d, 5);
    LowerMsgVersion(3, 2);
    LowerMsgVersion(3, 1);
    ASSERT_TRUE(queued.Downgrade());
    EXPECT_EQ(queued.GetVersion(), 1);
    EXPECT_EQ(queued.GetFrameLength(), 96);
    EXPECT_TRUE(FrameIntact(Bytes(queued)));
    // The message went to 1, but the table must stay at 0 and not be raised to the message's
    // version.
    EXPECT_EQ(GetMsgCurrentVersion(3), 0);
}

TEST_F(EventMessagesTest, IncidenceReadsEveryVersionAndUpgrades)
{
    const CIncidenceData d = Incidence();
    for (int version = 2; version >= 0; --version) {
        ResetMsgVersionsForTesting(1);
        // One call for each version to leave: none for 2, one for 1, and two (v = 2, then v = 1)
        // for 0.
        for (int v = 2; v > version; --v) LowerMsgVersion(3, v);
        const std::vector<uint8_t> f = Bytes(CIncidenceInfoMsgE(d, 5));
        // With the table back at 2, the older version can only be learned from the frame itself.
        ResetMsgVersionsForTesting(1);
        auto read = Read<CIncidenceInfoMsgE>(f);
        ASSERT_TRUE(read) << version;
        EXPECT_TRUE(read->IsFrameOk()) << version;
        EXPECT_TRUE(read->IsVersionSupported()) << version;
        EXPECT_FALSE(read->IsResponse());
        CIncidenceData back;
        ASSERT_TRUE(read->ReadIncidence(back)) << version;
        EXPECT_EQ(back.GetDetectorId(), d.GetDetectorId()) << version;
        EXPECT_EQ(back.GetElapsedTime(), d.GetElapsedTime()) << version;
        // The amber time exists from version 1 on and the stop times only in version 2; fields the
        // frame lacks read as 0.
        EXPECT_EQ(back.GetAmberLightTime(), version >= 1 ? d.GetAmberLightTime() : 0) << version;
        EXPECT_EQ(back.GetMaxStopTime(), version == 2 ? d.GetMaxStopTime() : 0) << version;
        // Upgrade must also succeed at version 2, where the message already has its full length.
        ASSERT_TRUE(read->Upgrade()) << version;
        EXPECT_EQ(read->GetVersion(), 2);
        EXPECT_EQ(read->GetFrameLength(), 104);
        EXPECT_EQ(read->GetId(), U32At(f, 13));
        EXPECT_TRUE(FrameIntact(Bytes(*read)));
        CIncidenceData upgraded;
        ASSERT_TRUE(read->ReadIncidence(upgraded));
        // The fields gained by upgrading are zero, just as they were when read from the older
        // layout, so both readings agree.
        EXPECT_EQ(upgraded, back) << version;
    }
}

TEST_F(EventMessagesTest, IncidenceDumpPrintsNothing)
{
    CIncidenceInfoMsgE m(Incidence(), 5);
    EXPECT_EQ(DumpOf(m), "");
}
