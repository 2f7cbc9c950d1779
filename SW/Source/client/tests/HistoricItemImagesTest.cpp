// ctest-labels: threaded
// Pictures of stored incidences read back when first asked for, under the lock of the incidence historic
// of their unit in the running system: once per incidence, one slot per image, damaged files skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CHistoricIncidences.h"
#include "CIncidence.h"
#include "CSystem.h"
#include "CUnit.h"
#include "ClientFixture.h"

namespace {

namespace fs = std::filesystem;

uint8_t* Bytes(const std::string& text)
{
    uint8_t* buffer = new uint8_t[text.size()];
    std::copy(text.begin(), text.end(), buffer);
    return buffer;
}

// Red-light violation of unit 1 with the given pictures.
CIncidence* RedLight(const std::vector<std::string>& pictures)
{
    CIncidence* incidence = new CIncidence();
    incidence->SetId(40);
    incidence->SetUnitId(1);
    incidence->SetDetectorId(3);
    incidence->SetDetectorType(4);
    incidence->SetType(CIncidenceData::kTypeRedLight);
    incidence->SetImagesCount(static_cast<int32_t>(pictures.size()));
    for (const std::string& picture : pictures)
        incidence->AddImage(Bytes(picture), static_cast<int32_t>(picture.size()));
    return incidence;
}

class HistoricItemImages : public fake::ClientFixture {
protected:
    void SetUp() override
    {
        fake::ClientFixture::SetUp();
        ASSERT_TRUE(Start()) << Log();
        CUnit* unit = CSystem::GetCurrent()->GetUnitById(1);
        ASSERT_NE(unit, nullptr);
        historic_ = unit->GetHistoricIncidences();
        folder_ = historic_->GetFolder().CStr();
    }

    // The newest stored incidence, freshly loaded (one reference for the caller).
    CIncidence* LoadNewest()
    {
        historic_->SetFilter(-1, -1);
        historic_->MoveLast();
        CItem* item = historic_->GetCurrent();
        return dynamic_cast<CIncidence*>(item);
    }

    CHistoricIncidences* historic_ = nullptr;
    std::string folder_;
};

TEST_F(HistoricItemImages, StoredPicturesAreReadBackWhenFirstAskedFor)
{
    CIncidence* saved = RedLight({"alpha bytes", "beta"});
    ASSERT_TRUE(historic_->Add(saved)) << Log();
    saved->Release();
    CIncidence* loaded = LoadNewest();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetImagesHeld(), 0);
    char buffer[64];
    ASSERT_EQ(loaded->GetImage(1, buffer, sizeof buffer), 4) << Log();
    EXPECT_EQ(std::string(buffer, 4), "beta");
    ASSERT_EQ(loaded->GetImage(0, buffer, sizeof buffer), 11);
    EXPECT_EQ(std::string(buffer, 11), "alpha bytes");
    EXPECT_EQ(loaded->GetImagesHeld(), 2);
    loaded->Release();
}

// An empty picture, a missing one and one beyond the size limit each leave an empty slot; the others keep
// their places, and asking again loads nothing more.
TEST_F(HistoricItemImages, EmptyMissingAndOversizedPicturesLeaveEmptySlots)
{
    CIncidence* saved = RedLight({"one", "two", "three"});
    ASSERT_TRUE(historic_->Add(saved));
    saved->Release();
    const int32_t number = historic_->GetLast();
    auto picture = [&](int n) { return CItem::GetFileName(folder_.c_str(), number, CItem::kPictureFile, n); };
    fake::WriteFile(picture(1).CStr(), "");
    fs::remove(picture(2).CStr());
    CIncidence* loaded = LoadNewest();
    ASSERT_NE(loaded, nullptr);
    char buffer[16];
    for (int round = 0; round < 100; ++round) {
        EXPECT_EQ(loaded->GetImage(0, buffer, sizeof buffer), -1);
        EXPECT_EQ(loaded->GetImage(1, buffer, sizeof buffer), -1);
        ASSERT_EQ(loaded->GetImage(2, buffer, sizeof buffer), 5);
    }
    EXPECT_EQ(std::string(buffer, 5), "three");
    EXPECT_EQ(loaded->GetImagesHeld(), 3);
    loaded->Release();

    fake::WriteFile(picture(3).CStr(), std::string(static_cast<size_t>(CIncidence::kMaxPictureBytes) + 1, 'x'));
    loaded = LoadNewest();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetImage(2, buffer, sizeof buffer), -1);
    EXPECT_TRUE(fake::WaitFor([&] { return Log().find("too large (5242881 bytes), not loaded") != std::string::npos; }))
        << Log();
    loaded->Release();
}

// Two application threads asking at once load the pictures once.
TEST_F(HistoricItemImages, ConcurrentCallersLoadThePicturesOnce)
{
    CIncidence* saved = RedLight({"p1", "p22", "p333"});
    ASSERT_TRUE(historic_->Add(saved));
    saved->Release();
    for (int round = 0; round < 20; ++round) {
        CIncidence* loaded = LoadNewest();
        ASSERT_NE(loaded, nullptr);
        std::atomic<int> wrong(0);
        auto ask = [&] {
            char buffer[8];
            for (int index = 2; index >= 0; --index)
                if (loaded->GetImage(index, buffer, sizeof buffer) != index + 2) ++wrong;
        };
        std::thread first(ask);
        std::thread second(ask);
        first.join();
        second.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(loaded->GetImagesHeld(), 3);
        loaded->Release();
    }
}

// Without a configured unit there is no historic lock to take: nothing is read.
TEST_F(HistoricItemImages, AnIncidenceOfAnUnknownUnitLoadsNoPictures)
{
    CIncidence* saved = RedLight({"one"});
    ASSERT_TRUE(historic_->Add(saved));
    saved->Release();
    CIncidence* loaded = new CIncidence();
    static_cast<CItem*>(loaded)->Load(historic_->GetFolder(), historic_->GetLast());
    ASSERT_TRUE(loaded->IsLoaded());
    loaded->SetUnitId(9);
    char buffer[8];
    EXPECT_EQ(loaded->GetImage(0, buffer, sizeof buffer), -1);
    EXPECT_EQ(loaded->GetImagesHeld(), 0);
    loaded->Release();

    CIncidence* fresh = RedLight({});
    fresh->SetImagesCount(2);  // from an event whose pictures never came: no folder, nothing to read
    EXPECT_EQ(fresh->GetImage(0, buffer, sizeof buffer), -1);
    EXPECT_EQ(fresh->GetImagesHeld(), 0);
    fresh->Release();
}

}  // namespace
