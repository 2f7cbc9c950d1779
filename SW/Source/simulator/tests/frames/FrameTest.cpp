// Frames: ids from the wrapping counter, the engine result layout, reservations for incidences
// (at most 24 in the process) and the buffer handed back when the last reference goes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CFrame.h"
#include "IFrameBufferOwner.h"

namespace {

class Owner : public IFrameBufferOwner {
public:
    void ReleaseBuffer(SFrameBuffer* buffer) override { released.push_back(buffer); }
    std::vector<SFrameBuffer*> released;
};

SFrameBuffer* FakeBuffer(int n) { return reinterpret_cast<SFrameBuffer*>(static_cast<uintptr_t>(0x1000 + 16 * n)); }

}  // namespace

TEST(Frame, IdsWrapAfterTheLargestToZero)
{
    CFrame::SetLastFrameId(CFrame::kMaxFrameId - 1);
    CFrame* a = new CFrame(1);
    CFrame* b = new CFrame(2);
    CFrame* c = new CFrame(3);
    EXPECT_EQ(a->GetId(), CFrame::kMaxFrameId);
    EXPECT_EQ(b->GetId(), 0);
    EXPECT_EQ(c->GetId(), 1);
    EXPECT_EQ(c->GetTime(), 3);
    a->Release();
    b->Release();
    c->Release();
}

TEST(Frame, EngineResultLayout)
{
    uint8_t bytes[264];
    for (int i = 0; i < 264; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    SEngineResult result;
    std::memcpy(&result, bytes, sizeof(result));
    EXPECT_EQ(result.flag, 0x0b0a0908);
    EXPECT_EQ(result.loops[0].occupied, 12);
    EXPECT_EQ(result.loops[0].movement, 0x13121110);
    EXPECT_EQ(result.loops[1].percentage, 0x27262524);
    EXPECT_EQ(static_cast<uint32_t>(result.loops[14].stationary), 0xfbfaf9f8u);
    EXPECT_EQ(static_cast<uint32_t>(result.lightColour[0]), 0xfffefdfcu);
    EXPECT_EQ(result.GetLoop(15), nullptr);
    EXPECT_EQ(result.GetLoop(-1), nullptr);
    EXPECT_EQ(result.GetLoop(14), &result.loops[14]);
    result.flag = 1;
    EXPECT_TRUE(result.IsOccupancyComputed());
    result.flag = 3;  // a buffer index: occupancy was not computed
    EXPECT_FALSE(result.IsOccupancyComputed());
}

TEST(Frame, BufferGoesBackWhenTheLastReferenceGoes)
{
    Owner owner;
    CFrame* frame = new CFrame(10, &owner, FakeBuffer(1));
    frame->AddRef();
    frame->Release();
    EXPECT_TRUE(owner.released.empty());
    frame->Release();
    ASSERT_EQ(owner.released.size(), 1u);
    EXPECT_EQ(owner.released[0], FakeBuffer(1));
}

TEST(Frame, AtMostTwentyFourFramesAreReserved)
{
    const int32_t before = CFrame::GetReservedCount();
    ASSERT_EQ(before, 0);
    std::vector<CFrame*> frames;
    for (int i = 0; i < 25; ++i)
        frames.push_back(new CFrame(i));
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE(frames[i]->ReserveImage()) << i;
    EXPECT_EQ(CFrame::GetReservedCount(), 24);
    EXPECT_FALSE(frames[24]->ReserveImage());
    EXPECT_EQ(frames[24]->GetRefCount(), 1) << "a refused reservation adds no reference";
    // A frame reserved twice counts once but holds two references.
    EXPECT_TRUE(frames[0]->ReserveImage());
    EXPECT_EQ(frames[0]->GetRefCount(), 3);
    EXPECT_EQ(CFrame::GetReservedCount(), 24);
    // Releasing the creator's and one reservation's reference keeps it counted.
    frames[0]->Release();
    frames[0]->Release();
    EXPECT_EQ(CFrame::GetReservedCount(), 24);
    EXPECT_FALSE(frames[24]->ReserveImage());
    frames[0]->Release();  // the last reference: no longer counted
    EXPECT_EQ(CFrame::GetReservedCount(), 23);
    EXPECT_TRUE(frames[24]->ReserveImage());
    for (int i = 1; i < 25; ++i) {
        frames[i]->Release();  // the reservation's
        frames[i]->Release();  // the creator's
    }
    EXPECT_EQ(CFrame::GetReservedCount(), 0);
}
