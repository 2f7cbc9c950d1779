// ctest-labels: threaded
// The chunked transfers against a scripted fake unit on 127.0.0.2 that serves a blob in chunks of its
// own size: the offsets and lengths asked for, the bytes assembled, and every way a unit can break a
// transfer (size changes, chunks past the end, huge sizes, empty chunks, refusals, termination).
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "CHistoricIncidences.h"
#include "CIncidence.h"
#include "CIncidenceInfoMsgE.h"
#include "CSystem.h"
#include "CVideo.h"
#include "CUnit.h"
#include "ClientFixture.h"
#include "Kelto.h"

namespace {

using fake::Blob;
using fake::Bytes;
using fake::PutU32;
using fake::ReadU32;

using namespace fake::msg;

// One chunk the fake unit sends: what it claims and what it carries.
struct Chunk {
    // Size announced for the whole blob, kept apart from the carried bytes so that a case can lie
    // about it without touching the data.
    uint32_t total;
    Bytes bytes;
    // Goes out in the length field as it stands. A case may make it differ from bytes.size(),
    // because nothing recomputes it after ChunkOf.
    uint32_t claimedLength;
};

// The chunk of blob at offset, at most size bytes, claiming the length it carries.
Chunk ChunkOf(const Bytes& blob, uint32_t offset, uint32_t size)
{
    // The total is the size of the whole blob even when offset is at or past its end; such a chunk
    // keeps no bytes and claims length 0.
    Chunk chunk{static_cast<uint32_t>(blob.size()), Bytes(), 0};
    if (offset < blob.size()) {
        // The sum is made in size_t so that a large offset cannot wrap at 32 bits. With 150000
        // bytes, offset 128000 and size 64000 the end is cut from 192000 to 150000, which leaves
        // 22000 bytes.
        size_t end = std::min<size_t>(blob.size(), size_t(offset) + size);
        chunk.bytes.assign(blob.begin() + offset, blob.begin() + end);
    }
    chunk.claimedLength = static_cast<uint32_t>(chunk.bytes.size());
    return chunk;
}

// Offset and length fields of each query type, within its payload.
size_t OffsetAt(uint16_t type) { return type == kImageQuery ? 6 : type == kVideoQuery ? 4 : 13; }

// Image and video replies share this layout: total at 0, claimed length at 4, data from 8. The
// data is appended as carried, so a false length reaches the client unchanged.
Bytes ChunkPayload(const Chunk& c)
{
    Bytes p(8);
    PutU32(p, 0, c.total);
    PutU32(p, 4, c.claimedLength);
    p.insert(p.end(), c.bytes.begin(), c.bytes.end());
    return p;
}

// A version-1 snapshot response: focus 7, two detectors (states 1, 0), one red light, inputs 5, outputs 9.
Bytes SnapshotPayload(const Chunk& c, uint32_t detectors = 2, uint32_t lights = 1)
{
    // The fixed part is 191 bytes: focus at 0, detector count at 4, 40 states of 4 bytes from 8,
    // light count at 168, three one-byte lights from 172, then inputs, outputs, total and length.
    Bytes p(191 + 4 + 4 + 4 + 4, 0);
    PutU32(p, 0, 7);
    PutU32(p, 4, detectors);
    PutU32(p, 8, 1);
    PutU32(p, 168, lights);
    p[172] = 1;
    PutU32(p, 175, 5);
    PutU32(p, 179, 9);
    PutU32(p, 183, c.total);
    PutU32(p, 187, c.claimedLength);
    // Image bytes must start at 191, right behind the length field at 187, so the buffer is cut to
    // the fixed part before the data is appended.
    p.resize(191);
    p.insert(p.end(), c.bytes.begin(), c.bytes.end());
    return p;
}

// Runs the client against a responder whose answers come from script_. The responder calls its
// handler with each frame while the test body swaps scripts and reads queries, so both sides go
// through mutex_.
class TransfersTest : public fake::ClientFixture {
protected:
    // Given the query type, its offset and how many chunks came before: the reply (type 0: silence).
    using Script = std::function<std::pair<uint16_t, Bytes>(uint16_t type, uint32_t offset, int index)>;

    // The responder must exist before the client is configured, because Adjust reads its port
    // through unit_.
    void SetUp() override
    {
        fake::ClientFixture::SetUp();
        unit_.reset(new fake::Responder("127.0.0.2", [this](const fake::Frame& f, fake::UdpPeer& peer) {
            Script script;
            int index = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Other queries, such as status polls, are neither recorded nor answered, so index
                // and Queries() count transfer requests alone.
                if (f.type != kImageQuery && f.type != kSnapshotQuery && f.type != kVideoQuery) return;
                // Taken before the push, so it is the number of transfer queries since the last
                // On: 0 for the first one.
                index = static_cast<int>(queries_.size());
                queries_.push_back(f);
                // The script is copied under the lock and run after it is released. A script may
                // itself call Queries(), which takes the same non-recursive mutex, and a script
                // that sleeps must not hold up the test body.
                script = script_;
            }
            if (!script) return;
            std::pair<uint16_t, Bytes> reply = script(f.type, ReadU32(f.payload, OffsetAt(f.type)), index);
            if (reply.first == 0) return;
            // SnapshotPayload builds the version-1 layout, so its frame has to say version 1; the
            // other replies go out as version 0.
            uint16_t version = reply.first == kSnapshotResponse ? 1 : 0;
            // The reply repeats the unit id and the frame id of the query and is addressed to the
            // client's listening port.
            peer.SendTo(fake::Encode(f.unitId, reply.first, version, f.id, reply.second), listeningPort_);
        }));
    }
    // The responder is stopped here and not left to its destructor: unit_ is declared before
    // mutex_, script_ and queries_, so those would be destroyed first while the handler could
    // still use them.
    void TearDown() override
    {
        fake::ClientFixture::TearDown();
        unit_->Stop();
    }
    void Adjust(fake::ClientConfig& config) override
    {
        config.Set("Unit1/Port", unit_->Port());
        // A long period keeps status polls from repeating while a transfer test runs.
        config.Set("Units/MonitoringPeriod", 3600);
        // One send per request: the cases compare exact request counts, and a silent chunk that
        // was asked for again would raise them. The case silent at chunk 2 expects 2 requests, not
        // 3.
        config.Set("Network/Retries", 1);
    }
    void StartUnit()
    {
        ASSERT_TRUE(Start()) << Log();
        unit = CSystem::GetCurrent()->GetUnitById(1);
        ASSERT_NE(unit, nullptr);
        // The folder path ends with its separator: the tests append file names directly and cut
        // the last character when they need the bare name.
        folder_ = unit->GetHistoricIncidences()->GetFolder().CStr();
    }
    // Script and query list change in one locked step, so the new script sees its first query as
    // index 0 and Queries() holds nothing from an earlier case.
    void On(Script script)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script_ = std::move(script);
        queries_.clear();
    }
    // Serves blob in chunks of chunkSize; change lets a case alter chunk number n (from 0).
    void Serve(const Bytes& blob, uint32_t chunkSize,
               std::function<void(int n, uint16_t& type, Chunk& chunk)> change = nullptr)
    {
        // Blob and change are captured by value, since the script is run by the responder after
        // Serve has returned and its arguments may be gone.
        On([blob, chunkSize, change](uint16_t type, uint32_t offset, int n) {
            Chunk chunk = ChunkOf(blob, offset, chunkSize);
            uint16_t replyType = type == kImageQuery ? kImageResponse
                                 : type == kVideoQuery ? kVideoResponse
                                                       : kSnapshotResponse;
            // Runs before the reply is encoded, so it can alter the total, the bytes, the claimed
            // length and even the reply type. A type of kNak becomes a refusal, 0 becomes silence,
            // and another type is sent with the payload layout chosen below.
            if (change) change(n, replyType, chunk);
            if (replyType == kNak) return std::make_pair(replyType, fake::NakPayload(1));
            if (replyType == kSnapshotResponse) return std::make_pair(replyType, SnapshotPayload(chunk));
            return std::make_pair(replyType, replyType == 0 ? Bytes() : ChunkPayload(chunk));
        });
    }
    // Hands out a copy made under the lock, because the responder may append while the caller
    // walks the list.
    std::vector<fake::Frame> Queries()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return queries_;
    }
    // Reads the offset at the place that belongs to each frame's own query type, in the order of
    // arrival.
    std::vector<uint32_t> Offsets()
    {
        std::vector<uint32_t> offsets;
        for (const fake::Frame& f : Queries()) offsets.push_back(ReadU32(f.payload, OffsetAt(f.type)));
        return offsets;
    }
    // Names in the incidence folder that are not stored items' files.
    std::vector<std::string> Downloads()
    {
        std::vector<std::string> names;
        DIR* dir = opendir(folder_.c_str());
        // A folder that cannot be opened yields an empty list, the same result as a folder without
        // downloads.
        if (dir == nullptr) return names;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.find("download") != std::string::npos) names.push_back(name);
        }
        closedir(dir);
        return names;
    }
    // Searches the log of the whole test so far, so a line left by an earlier case also counts;
    // each case therefore looks for a text of its own.
    bool Logged(const std::string& text) { return !fake::LinesWith(Log(), text).empty(); }

    std::unique_ptr<fake::Responder> unit_;
    CUnit* unit = nullptr;
    std::string folder_;
    // Guards script_ and queries_, the two members shared with the responder's handler.
    std::mutex mutex_;
    Script script_;
    std::vector<fake::Frame> queries_;
};

// ---- pictures ----

TEST_F(TransfersTest, APictureComesInTheUnitsChunksAtTheRightOffsets)
{
    StartUnit();
    const Bytes blob = Blob(150000, 3);
    Serve(blob, 64000);
    uint8_t* picture = nullptr;
    ASSERT_EQ(unit->GetIncidencePicture(42, 2, &picture), 150000) << Log();
    // On success the caller owns the array and must free it with delete[], which this pointer does
    // even if a later check fails.
    std::unique_ptr<uint8_t[]> owned(picture);
    EXPECT_EQ(Bytes(picture, picture + 150000), blob);
    // Offsets advance by what was received, not by what was asked for: 64000 + 64000 + 22000 bytes
    // make up 150000.
    EXPECT_EQ(Offsets(), (std::vector<uint32_t>{0, 64000, 128000}));
    for (const fake::Frame& f : Queries()) {
        EXPECT_EQ(ReadU32(f.payload, 0), 42u);               // incidence id
        EXPECT_EQ(f.payload.at(4) | f.payload.at(5) << 8, 2);  // image index
        // The same 75000 is asked for at each step, even at offset 128000 where 22000 bytes
        // remain; the unit's own chunk size decides what comes.
        EXPECT_EQ(ReadU32(f.payload, 10), 75000u);           // length asked for
    }
}

TEST_F(TransfersTest, ABrokenPictureTransferFailsWithItsReason)
{
    StartUnit();
    struct Case {
        const char* name;
        std::function<void(int n, uint16_t& type, Chunk& chunk)> change;
        const char* line;
        // Queries the unit must have seen when the client gives up, which pins the chunk at which
        // the fault was noticed.
        size_t requests;
    };
    // Case names count chunks from 1 while n counts from 0, so chunk 2 is n == 1. The empty-chunk
    // case takes 4 requests: one good chunk, then three empty ones at offset 64000 before the
    // client gives up.
    const Case cases[] = {
        {"size changes at chunk 2", [](int n, uint16_t&, Chunk& c) { c.total += n == 1 ? 1 : 0; },
         "Unit 1, GetIncidencePicture invalid image lenght", 2},
        {"length past the remaining bytes",
         [](int n, uint16_t&, Chunk& c) {
             // The last chunk has 22000 bytes and is padded to the 22010 it claims, so length and
             // data agree and the one broken rule is the end of the picture: 128000 + 22010 is
             // past 150000.
             if (n == 2) c.claimedLength = c.bytes.size() + 10, c.bytes.resize(c.claimedLength, 0xEE);
         },
         "runs past size 150000", 3},
        {"size 0xFFFFFFFF", [](int, uint16_t&, Chunk& c) { c.total = 0xFFFFFFFFu; },
         "Unit 1, GetIncidencePicture (Incidence 42, NumImage:0) size 4294967295 refused", 1},
        {"empty chunks", [](int n, uint16_t&, Chunk& c) { if (n >= 1) c.bytes.clear(), c.claimedLength = 0; },
         "empty chunks at 64000, transfer given up", 4},
        {"refused at chunk 3", [](int n, uint16_t& type, Chunk&) { if (n == 2) type = kNak; },
         "Unit 1, GetIncidencePicture (Incidence 42, NumImage:0, currentImagePosition:128000) NOT AVAILABLE", 3},
        {"silent at chunk 2", [](int n, uint16_t& type, Chunk&) { if (n == 1) type = 0; },
         "currentImagePosition:64000)  NO RECEIVE PICTURE MSG RESPONSE!!!!", 2},
        {"refused at once", [](int, uint16_t& type, Chunk&) { type = kNak; },
         "Unit 1, GetIncidencePicture (Incidence:42, NumImage:0) NOT AVAILABLE", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(Blob(150000, 1), 64000, c.change);
        // Starts as a non-null value that is no picture, so the null check below proves that a
        // failed call clears the pointer instead of leaving it alone.
        uint8_t* picture = reinterpret_cast<uint8_t*>(&picture);
        EXPECT_EQ(unit->GetIncidencePicture(42, 0, &picture), -1);
        EXPECT_EQ(picture, nullptr);
        EXPECT_TRUE(Logged(c.line)) << Log();
        // Serve emptied the list for this case, so the count holds no queries of the cases before
        // it.
        EXPECT_EQ(Queries().size(), c.requests);
    }
}

TEST_F(TransfersTest, AnEmptyPictureSucceedsAtOnce)
{
    StartUnit();
    Serve(Bytes(), 64000);
    uint8_t* picture = nullptr;
    EXPECT_EQ(unit->GetIncidencePicture(1, 0, &picture), 0);
    EXPECT_EQ(picture, nullptr);
    // A total of 0 in the first reply is enough: no second chunk is asked for, and success is
    // reported with a null pointer.
    EXPECT_EQ(Queries().size(), 1u);
    // A total of 0 ends the transfer whatever the first chunk carries; nothing is written.
    Serve(Bytes(), 64000, [](int, uint16_t&, Chunk& c) { c.bytes.assign(100, 1), c.claimedLength = 100; });
    // The pattern 0xAB shows any write: the chunk carries 100 bytes of value 1, far more than the
    // 8 places, and none of them may land here.
    std::vector<uint8_t> buffer(8, 0xAB);
    int32_t size = -1, focus = 0, detectors = 0, lights = 0, inputs = 0, outputs = 0;
    int32_t states[40] = {};
    int32_t red[3] = {};
    EXPECT_TRUE(unit->GetSnapshot(0, 0, 0, 0, 0, 0, 8, buffer.data(), &size, &focus, &detectors, states, &lights, red,
                                  &inputs, &outputs));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0xAB));
}

// ---- videos ----

TEST_F(TransfersTest, AVideoIsWrittenUnderADownloadNameAndOnlyThere)
{
    StartUnit();
    // A stored item numbered 5: no download of the unit's incidence 5 may touch it.
    const std::string stored = folder_ + "00000005.avi";
    fake::WriteFile(stored, "stored video five");
    // 200000 bytes need four chunks: three of 64000 and a last one of 8000.
    const Bytes blob = Blob(200000, 9);
    Serve(blob, 64000);
    aString path;
    ASSERT_EQ(unit->GetIncidenceVideo(5, &path), 200000) << Log();
    EXPECT_NE(std::string(path.CStr()), stored);
    std::string written = fake::ReadFile(path.CStr());
    EXPECT_EQ(Bytes(written.begin(), written.end()), blob);
    EXPECT_EQ(fake::ReadFile(stored), "stored video five");
    // A successful download belongs to the caller, so the test removes it before the checks below
    // that expect no download left.
    std::remove(path.CStr());

    // Refused at chunk 3: the partial file is removed, the stored one stays.
    Serve(blob, 64000, [](int n, uint16_t& type, Chunk&) { if (n == 2) type = kNak; });
    // Path still holds the name from the successful call, so finding it empty afterwards shows
    // that a failure clears it.
    EXPECT_EQ(unit->GetIncidenceVideo(5, &path), -1);
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_TRUE(Logged("Unit 1, GetIncidenceVideo (Incidence 5, currentVideoPosition:128000) not available."));
    EXPECT_TRUE(Downloads().empty());
    EXPECT_EQ(fake::ReadFile(stored), "stored video five");

    // Refused at once, size changed, too large: no file either.
    struct Case {
        std::function<void(int n, uint16_t& type, Chunk& chunk)> change;
        const char* line;
    };
    // Each case breaks another check: a refusal of the first request, a total of 199999 in the
    // second chunk after 200000 in the first, a size that is too large, and a reply of the image
    // type.
    const Case cases[] = {
        {[](int, uint16_t& type, Chunk&) { type = kNak; }, "Unit 1, GetIncidenceVideo (Incidence:5) NOT AVAILABLE"},
        {[](int n, uint16_t&, Chunk& c) { c.total -= n == 1 ? 1 : 0; },
         "Unit 1, GetIncidenceVideo invalid video lenght"},
        {[](int, uint16_t&, Chunk& c) { c.total = 0xFFFFFFFFu; }, "Unit 1, GetIncidenceVideo (Incidence 5) size "},
        {[](int, uint16_t& type, Chunk&) { type = kImageResponse; },
         "Unit 1, GetIncidenceVideo receive invalid msg type MT_IMAGE_RESPONSE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Serve(blob, 64000, c.change);
        // Whether the transfer breaks at the first reply or after data has arrived, the result is
        // -1 and no download stays in the folder.
        EXPECT_EQ(unit->GetIncidenceVideo(5, &path), -1);
        EXPECT_TRUE(Logged(c.line)) << Log();
        EXPECT_TRUE(Downloads().empty());
    }
    EXPECT_EQ(fake::ReadFile(stored), "stored video five");

    // Without a place for the path the size is told and the file removed.
    Serve(blob, 64000);
    EXPECT_EQ(unit->GetIncidenceVideo(6), 200000);
    EXPECT_TRUE(Downloads().empty());

    // A file that cannot be made: -1 with its reason, nothing written anywhere.
    Serve(blob, 64000);
    // The trailing separator is cut before the suffix is added; otherwise the target would be a
    // name inside the folder that is being moved.
    std::filesystem::rename(folder_, folder_.substr(0, folder_.size() - 1) + ".away");
    EXPECT_EQ(unit->GetIncidenceVideo(7, &path), -1);
    EXPECT_TRUE(Logged("Unit 1, GetIncidenceVideo (Incidence 7) can't create file")) << Log();
    // One query went out: the file is made after the first reply has told the size, and the
    // transfer ends there when that fails.
    EXPECT_EQ(Queries().size(), 1u);
    // Puts the folder back at the path the client was started with.
    std::filesystem::rename(folder_.substr(0, folder_.size() - 1) + ".away", folder_);
}

TEST_F(TransfersTest, AnIncidenceKeepsItsPicturesInTheirPlacesAndItsVideo)
{
    StartUnit();
    // Shared with the fake unit's thread.
    auto blobs =
        std::make_shared<const std::vector<Bytes>>(std::vector<Bytes>{Blob(70000, 1), Blob(1000, 3), Blob(130000, 7)});
    const Bytes& picture1 = (*blobs)[0];
    const Bytes& picture3 = (*blobs)[1];
    const Bytes& video = (*blobs)[2];
    // Pictures 1 and 3 answer, picture 2 is refused.
    On([this, blobs](uint16_t type, uint32_t offset, int n) -> std::pair<uint16_t, Bytes> {
        const Bytes& picture1 = (*blobs)[0];
        const Bytes& picture3 = (*blobs)[1];
        const Bytes& video = (*blobs)[2];
        const Bytes* blob = &video;
        uint16_t reply = kVideoResponse;
        if (type == kImageQuery) {
            reply = kImageResponse;
            // The script is given the offset but not the image index. The handler recorded this
            // query before calling the script, so entry n is the query being answered and its
            // payload can be read here.
            const fake::Frame query = Queries().at(static_cast<size_t>(n));
            // The index on the wire counts from 0 in two bytes, low byte first, so picture 2 is
            // index 1.
            uint16_t index = static_cast<uint16_t>(query.payload.at(4) | query.payload.at(5) << 8);
            if (index == 1) return {kNak, fake::NakPayload(1)};
            blob = index == 0 ? &picture1 : &picture3;
        }
        // Picture 1 has 70000 bytes and takes two chunks, 64000 and 6000, so its index is asked
        // for twice.
        return {reply, ChunkPayload(ChunkOf(*blob, offset, 64000))};
    });
    CIncidenceData record;
    record.SetUnitId(1);
    record.SetDetectorId(10);
    record.SetDetectorType(5);
    record.SetId(77);
    record.SetType(CIncidenceData::kTypeStoppedCar);
    record.SetImagesCount(3);
    SVideoInfo info = {};
    info.Width = 640;
    info.Height = 480;
    // Video information in the record is what announces a video; without it the client would not
    // ask for one.
    record.SetVideoInfo(info);
    CIncidenceInfoMsgE event(record, 1);
    CIncidence* incidence = unit->CreateIncidence(&event);
    ASSERT_NE(incidence, nullptr) << Log();
    // The refused picture keeps an empty slot, which is why three are held and picture 3 is still
    // found at index 2.
    EXPECT_EQ(incidence->GetImagesHeld(), 3);
    std::vector<char> buffer(100000);
    ASSERT_EQ(incidence->GetImage(0, buffer.data(), 100000), 70000);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 70000), picture1);
    EXPECT_EQ(incidence->GetImage(1, buffer.data(), 100000), -1);
    ASSERT_EQ(incidence->GetImage(2, buffer.data(), 100000), 1000);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 1000), picture3);
    // The video moved under the stored item's number; no download is left behind.
    const std::string stored = incidence->GetVideoLocation().CStr();
    // The name follows the item's number in the history, 1 for the first one stored, and not the
    // incidence id 77.
    EXPECT_EQ(stored, folder_ + "00000001.avi");
    std::string written = fake::ReadFile(stored);
    EXPECT_EQ(Bytes(written.begin(), written.end()), video);
    EXPECT_TRUE(Downloads().empty());
    // The video view exists while its file does.
    CVideo* view = incidence->GetVideo();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetWidth(), 640);
    // The view is a separate reference that the caller gives back; the incidence itself is
    // released at the end.
    view->Release();
    std::remove(stored.c_str());
    EXPECT_EQ(incidence->GetVideo(), nullptr);
    CUnit::Release(incidence);
}

// ---- snapshots ----

TEST_F(TransfersTest, ASnapshotFillsTheBufferAndTheStates)
{
    StartUnit();
    const Bytes blob = Blob(100000, 5);
    struct Case {
        int32_t bufferSize;
        bool expected;
    };
    // One size on each side of the limit: a buffer of exactly the image size is accepted, one byte
    // less is refused.
    for (const Case& c : {Case{100000, true}, Case{99999, false}}) {
        SCOPED_TRACE(c.bufferSize);
        Serve(blob, 64000);
        // Sixteen bytes more than the size told to the client; the first of them is checked at the
        // end to show that nothing is written past the limit.
        std::vector<uint8_t> buffer(static_cast<size_t>(c.bufferSize) + 16, 0xAB);
        // Starting at -5, which no reply carries, shows that each value is really written by the
        // call.
        int32_t size = -5, focus = -5, detectors = -5, lights = -5, inputs = -5, outputs = -5;
        int32_t states[40] = {};
        int32_t red[3] = {};
        EXPECT_EQ(unit->GetSnapshot(400, 300, 10, 20, 1, 1, c.bufferSize, buffer.data(), &size, &focus, &detectors,
                                    states, &lights, red, &inputs, &outputs),
                  c.expected)
            << Log();
        // The states come from the first response in either case.
        EXPECT_EQ(focus, 7);
        EXPECT_EQ(detectors, 2);
        EXPECT_EQ(states[0], 1);
        EXPECT_EQ(lights, 1);
        EXPECT_EQ(red[0], 1);
        EXPECT_EQ(inputs, 5);
        EXPECT_EQ(outputs, 9);
        EXPECT_EQ(size, c.expected ? 100000 : 0);
        if (c.expected) {
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 100000), blob);
            EXPECT_EQ(Offsets(), (std::vector<uint32_t>{0, 64000}));
        } else {
            EXPECT_TRUE(Logged("Unit 1, GetSnapshot imgSize 100000 greater buffer size 99999"));
            // The size check happens on the first reply, so a buffer that is too small costs one
            // query and no image data is fetched.
            EXPECT_EQ(Queries().size(), 1u);
        }
        EXPECT_EQ(buffer[static_cast<size_t>(c.bufferSize)], 0xAB);
    }
    // The region, capture and zoom on the wire.
    const Bytes query = Queries().at(0).payload;
    // The wire order differs from the argument order: the call passes 400, 300, 10, 20 and the
    // payload carries 300, 10, 20, 400.
    EXPECT_EQ(query.at(0) | query.at(1) << 8, 300);  // RoiY2
    EXPECT_EQ(query.at(2) | query.at(3) << 8, 10);   // RoiX1
    EXPECT_EQ(query.at(4) | query.at(5) << 8, 20);   // RoiY1
    EXPECT_EQ(query.at(6) | query.at(7) << 8, 400);  // RoiX2
    EXPECT_EQ(ReadU32(query, 8), 1u);
    EXPECT_EQ(query.at(12), 1);
    // The length follows the offset field, which starts at 13 in a snapshot query.
    EXPECT_EQ(ReadU32(query, 17), 75000u);
}

TEST_F(TransfersTest, ASnapshotOfAnotherTypeOrCountsBeyondThePlacesIsHandledSafely)
{
    StartUnit();
    // Changing the type also changes the layout, so the client receives a well-formed image reply
    // to its snapshot query.
    Serve(Blob(100, 1), 64000, [](int, uint16_t& type, Chunk&) { type = kImageResponse; });
    std::vector<uint8_t> buffer(1000);
    int32_t size = 0, focus = 0, detectors = 0, lights = 0, inputs = 0, outputs = 0;
    int32_t states[40] = {};
    int32_t red[3] = {};
    EXPECT_FALSE(unit->GetSnapshot(0, 0, 0, 0, 0, 0, 1000, buffer.data(), &size, &focus, &detectors, states, &lights,
                                   red, &inputs, &outputs));
    EXPECT_TRUE(Logged("Unit 1, GetSnapshot received invalid message type MT_IMAGE_RESPONSE"));
    EXPECT_TRUE(Logged("Unit 1, GetSnapshot invalid (1) return size -1"));

    // Counts far past the places are cut to 40 and 3 (ASan watches the arrays).
    On([](uint16_t, uint32_t, int) {
        Chunk c{10, Bytes(10, 1), 10};
        // The counts say a million while the payload keeps its fixed 40 and 3 places, so a client
        // that trusted them would read past the reply and write past the arrays.
        return std::make_pair(uint16_t(kSnapshotResponse), SnapshotPayload(c, 1000000, 1000000));
    });
    EXPECT_TRUE(unit->GetSnapshot(0, 0, 0, 0, 0, 0, 1000, buffer.data(), &size, &focus, &detectors, states, &lights,
                                  red, &inputs, &outputs));
    EXPECT_EQ(detectors, 40);
    EXPECT_EQ(lights, 3);
    EXPECT_EQ(size, 10);
}

// The unit keeps one snapshot image and takes a new one at every request for offset 0: two application
// threads asking at once must each get one whole image, never chunks of two.
TEST_F(TransfersTest, ConcurrentSnapshotsOfOneUnitEachGetOneWholeImage)
{
    StartUnit();
    auto images = std::make_shared<const std::vector<Bytes>>(std::vector<Bytes>{Blob(150000, 1), Blob(140000, 2)});
    // Counts the snapshots taken, and its parity picks the image: requests for offset 0 get the
    // two images in turn.
    auto taken = std::make_shared<std::atomic<int>>(0);
    auto current = std::make_shared<std::atomic<int>>(0);
    On([images, taken, current](uint16_t, uint32_t offset, int) {
        // A later chunk is cut from whichever image was taken last. If two transfers overlapped,
        // the second one's first request would switch the image under the first, whose next chunk
        // would then announce 140000 instead of 150000 or the reverse.
        if (offset == 0) current->store(taken->fetch_add(1) % 2);
        const Bytes& image = (*images)[static_cast<size_t>(current->load())];
        const Chunk c = ChunkOf(image, offset, 64000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // lets the other thread's request in
        return std::make_pair(uint16_t(kSnapshotResponse), SnapshotPayload(c));
    });
    std::atomic<int> whole{0};
    auto take = [&] {
        for (int round = 0; round < 5; ++round) {
            std::vector<uint8_t> buffer(200000);
            int32_t size = 0, focus = 0, detectors = 0, lights = 0, inputs = 0, outputs = 0;
            int32_t states[40] = {};
            int32_t red[3] = {};
            // A failed call is skipped here and shows up as a total below 10.
            if (!unit->GetSnapshot(0, 0, 0, 0, 0, 0, 200000, buffer.data(), &size, &focus, &detectors, states,
                                   &lights, red, &inputs, &outputs))
                continue;
            // Size and content must both match one image, so a buffer put together from chunks of
            // the two does not count.
            for (const Bytes& image : *images)
                if (size == static_cast<int32_t>(image.size()) && Bytes(buffer.begin(), buffer.begin() + size) == image)
                    ++whole;
        }
    };
    std::thread first(take);
    std::thread second(take);
    first.join();
    second.join();
    // Two threads with five rounds each make 10 snapshots, and all of them have to be whole.
    EXPECT_EQ(whole.load(), 10) << Log();
    EXPECT_FALSE(Logged("GetSnapshot invalid image lenght"));
}

// ---- termination ----

TEST_F(TransfersTest, TerminatingDuringASlowVideoEndsItAndLeavesNoFile)
{
    StartUnit();
    // Shared with the fake unit's thread, which may outlive this body.
    std::shared_ptr<std::atomic<int>> served = std::make_shared<std::atomic<int>>(0);
    // 64000 * 200 bytes make exactly 200 chunks.
    std::shared_ptr<const Bytes> shared = std::make_shared<const Bytes>(Blob(64000 * 200, 2));
    On([served, shared](uint16_t type, uint32_t offset, int) -> std::pair<uint16_t, Bytes> {
        const Bytes& video = *shared;
        if (type != kVideoQuery) return {kNak, fake::NakPayload(1)};
        // With 100 ms for each chunk from the third on, the whole video needs at least 198 * 100
        // ms, nearly 20 seconds, so a stop within 5000 ms cannot have waited for its end.
        if (++*served > 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a slow unit
        return {kVideoResponse, ChunkPayload(ChunkOf(video, offset, 64000))};
    });
    // The incidence event arrives from the unit; its video downloads on the event thread.
    CIncidenceData record;
    record.SetUnitId(1);
    record.SetDetectorId(10);
    record.SetDetectorType(5);
    record.SetId(9);
    record.SetType(CIncidenceData::kTypeStoppedCar);
    SVideoInfo info = {};
    info.Width = 640;
    info.Height = 480;
    record.SetVideoInfo(info);
    CIncidenceInfoMsgE event(record, 1);
    // Copies the encoded event so that the fake unit can send it to the client as a frame of its
    // own.
    Bytes frame(event.GetFrame(), event.GetFrame() + event.GetFrameLength());
    ASSERT_TRUE(unit_->Peer().SendTo(frame, listeningPort_));
    // Four requests served means that earlier chunks have been taken in and the transfer is well
    // under way when it is stopped.
    ASSERT_TRUE(fake::WaitFor([&] { return served->load() >= 4; })) << Log();
    // The partial file must be there before the stop, or its absence afterwards would prove
    // nothing.
    ASSERT_FALSE(Downloads().empty());
    const int64_t before = fake::NowMs();
    Stop();
    // The transfer had minutes to go; termination does not wait for it.
    EXPECT_LT(fake::NowMs() - before, 5000);
    EXPECT_TRUE(Downloads().empty());
}

}  // namespace
