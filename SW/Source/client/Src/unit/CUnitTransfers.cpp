// CUnit's chunked transfers: the snapshot, incidence pictures and videos fetched chunk by chunk from the unit.
//
// The first response fixes the total size; every later one must repeat it. A chunk that would run past the
// total (or the caller's buffer) fails the transfer, so does a run of empty chunks, and sizes above the
// limits are refused before anything is allocated or created.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "CImageMsgQ.h"
#include "CImageMsgR.h"
#include "CIncidence.h"
#include "CMessageManager.h"
#include "CMsg.h"
#include "CSnapshotMsgQ.h"
#include "CSnapshotMsgR.h"
#include "CSystem.h"
#include "CUnit.h"
#include "CVideoMsgQ.h"
#include "CVideoMsgR.h"
#include "MsgTypeTable.h"
#include "aFileSystem.h"
#include "aGuard.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/FileSystem.h"

namespace {

constexpr uint32_t kChunkRequest = 75000;  // larger than any chunk a unit sends
constexpr int kMaxEmptyChunks = 3;

// FetchChunks names the failure and each caller's report words the log line. The response is
// passed with Refused, InvalidType and SizeChanged, and null with the rest. The first flag can be
// true for NoResponse, Refused and InvalidType, because the other checks run after begin.
enum class ChunkFailure { NoResponse, Refused, InvalidType, SizeChanged, PastEnd, Empty, Unwritten, Terminated };

// The total is the size of the whole transfer; length and bytes describe one piece of it.
// FetchChunks starts each response with a fresh one, so bytes left null by read count as an empty
// chunk.
struct SChunk {
    uint32_t total = 0;
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
};

// Requests chunk after chunk from offset 0 until the total size is held.
//   request(offset) -> CMsg*: the response (owned here) or null;
//   read(CMsg*, SChunk&) -> bool: false for a response of another type;
//   begin(total) -> bool: the first response's size; false ends the transfer (begin has logged);
//   store(position, chunk) -> bool: false when the chunk cannot be kept;
//   report(failure, first, position, response): logs a failure.
// True when the whole total arrived and the system is not terminating.
template <class Request, class Read, class Begin, class Store, class Report>
bool FetchChunks(CSystem* system, Request request, Read read, Begin begin, Store store, Report report)
{
    uint32_t total = 0;
    // Both the number of bytes stored so far and the next offset to request. It never exceeds
    // total, which the subtraction further down relies on.
    uint32_t position = 0;
    bool first = true;
    int emptyRun = 0;
    // The first flag forces one request while total is still 0; without it the loop would end
    // before the size was known.
    while (first || position < total) {
        if (!first && system->IsTerminating()) break;
        // The response is freed at the end of each pass, so store has to copy or write the bytes
        // before it returns.
        std::unique_ptr<CMsg> response(request(position));
        if (response == nullptr) return report(ChunkFailure::NoResponse, first, position, nullptr), false;
        // A refusal is picked out before read, which would otherwise take it for a response of the
        // wrong type.
        if (response->GetType() == MT_NAK) return report(ChunkFailure::Refused, first, position, response.get()), false;
        SChunk chunk;
        if (!read(response.get(), chunk))
            return report(ChunkFailure::InvalidType, first, position, response.get()), false;
        if (first) {
            // begin runs once, while the first response is still alive, and is the place to check
            // the size and prepare the storage.
            total = chunk.total;
            if (!begin(total)) return false;
            first = false;
            // Comes after begin, so a video of size 0 still gets its empty file and counts as a
            // success.
            if (total == 0) break;  // an empty picture: nothing to copy, whatever the chunk says
        } else if (chunk.total != total) {
            return report(ChunkFailure::SizeChanged, false, position, response.get()), false;
        }
        // Written as a subtraction because position + length could wrap around in 32 bits. With
        // total 100000 and position 75000 there are 25000 bytes left: a chunk of 25000 is stored
        // and ends the loop, one of 25001 fails before store sees it.
        if (chunk.length > total - position) return report(ChunkFailure::PastEnd, false, position, nullptr), false;
        if (chunk.length == 0 || chunk.bytes == nullptr) {
            // The position has not moved, so the next pass asks for the same offset again. Without
            // the limit, a unit that keeps answering with nothing would hold the loop until
            // termination.
            if (position < total && ++emptyRun >= kMaxEmptyChunks)
                return report(ChunkFailure::Empty, false, position, nullptr), false;
            continue;
        }
        emptyRun = 0;
        if (!store(position, chunk)) return report(ChunkFailure::Unwritten, false, position, nullptr), false;
        // Advances by what arrived, not by what was requested: a total of 100000 in chunks of
        // 40000 gives requests at 0, 40000 and 80000, the last one bringing 20000.
        position += chunk.length;
    }
    // Asked once more at the end, so a transfer also fails when termination began after its last
    // byte arrived.
    if (system->IsTerminating()) return report(ChunkFailure::Terminated, false, position, nullptr), false;
    return true;
}

// The read step of FetchChunks for a response that states its total as GetSize (pictures, videos).
template <class Reply>
bool ReadSizedChunk(CMsg* response, SChunk& chunk)
{
    const Reply* reply = dynamic_cast<const Reply*>(response);
    if (reply == nullptr) return false;
    chunk.total = reply->GetSize();
    chunk.length = reply->GetChunkLength();
    chunk.bytes = reply->GetChunk();
    return true;
}

// A file that is removed when it goes out of scope unless it was kept.
class DownloadFile {
public:
    // Mode x creates the file and fails when one exists already, so an existing file is not
    // overwritten and, as opened_ is then false, not removed either. Members are initialised in
    // declaration order and opened_ reads file_, so file_ has to be declared before it.
    explicit DownloadFile(const aString& path)
        : path_(path), file_(platform::FileOpen(path.CStr(), "wbx")), opened_(file_ != nullptr)
    {
    }
    ~DownloadFile()
    {
        // Closing comes first because some systems refuse to remove an open file. After an earlier
        // Close this does nothing.
        Close();
        if (!kept_ && opened_) aFileSystem::RemoveFile(path_);
    }
    bool IsOpen() const { return file_ != nullptr; }
    bool Write(const uint8_t* bytes, uint32_t length)
    {
        // A short count, as on a full disk, is a failure. Bytes counted as written may still sit
        // in the stream's buffer, so a true result is not final until Close has succeeded.
        return file_ != nullptr && std::fwrite(bytes, 1, length, file_) == length;
    }
    // Flushes and closes; false when the bytes did not all reach the file.
    bool Close()
    {
        if (file_ == nullptr) return true;
        // fclose writes out the buffer and gives up the stream even when it fails; file_ is
        // cleared in both cases because a second fclose on it would be undefined behaviour.
        bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return closed;
    }
    void Keep() { kept_ = true; }

private:
    aString path_;
    std::FILE* file_;
    // Remembers that this object created the file, which file_ can no longer tell once Close has
    // set it to null.
    bool opened_;
    bool kept_ = false;
};

}  // namespace

// Fills the caller's buffer with the picture and takes the status values from the first reply.
// Each output pointer may be null; detectorsStatus needs room for the places of the reply's
// version, redFlags for kMaxTrafficLights entries.
bool CUnit::GetSnapshot(int32_t roiX2, int32_t roiY2, int32_t roiX1, int32_t roiY1, int32_t capture, int32_t zoom,
                        int32_t bufferSize, uint8_t* buffer, int32_t* imageSize, int32_t* focus,
                        int32_t* detectorsCount, int32_t* detectorsStatus, int32_t* trafficLightsCount,
                        int32_t* redFlags, int32_t* inputs, int32_t* outputs)
{
    // Only these four are cleared up front; the arrays, inputs and outputs keep the caller's
    // values until a first reply arrives.
    for (int32_t* output : {imageSize, focus, detectorsCount, trafficLightsCount})
        if (output != nullptr) *output = 0;
    if (system_ == nullptr) return false;
    // The unit keeps one snapshot image, replaced at offset 0: two transfers at once would mix two images.
    aScopedLock snapshot(snapshotLock_);
    uint32_t pictureSize = 0;
    bool done = false;
    bool guarded = A_GUARDED([&] {
        auto request = [&](uint32_t offset) {
            CSnapshotMsgQ query(static_cast<uint32_t>(id_), static_cast<int16_t>(roiX2), static_cast<int16_t>(roiY2),
                                static_cast<int16_t>(roiX1), static_cast<int16_t>(roiY1), capture,
                                static_cast<uint8_t>(zoom), offset, kChunkRequest);
            return Exchange(query);
        };
        // Points at a response that FetchChunks frees after the first pass. begin runs within that
        // pass; nothing later may read through it.
        CSnapshotMsgR* firstReply = nullptr;
        auto read = [&](CMsg* response, SChunk& chunk) {
            CSnapshotMsgR* reply = dynamic_cast<CSnapshotMsgR*>(response);
            if (reply == nullptr || !reply->Upgrade()) return false;
            if (firstReply == nullptr) firstReply = reply;
            chunk.total = reply->GetImageSize();
            chunk.length = reply->GetChunkLength();
            chunk.bytes = reply->GetChunk();
            return true;
        };
        auto begin = [&](uint32_t total) {
            CSnapshotMsgR* reply = firstReply;
            // The count comes from the message and becomes a loop bound, so it is capped at the
            // places a reply of that version has: a count of 200 with 64 places gives 64.
            uint32_t detectors =
                std::min<uint32_t>(reply->GetDetectorsCount(), CSnapshotMsgR::DetectorPlaces(reply->GetVersion()));
            uint32_t lights = std::min<uint32_t>(reply->GetTrafficLightsCount(), CSnapshotMsgR::kMaxTrafficLights);
            // Runs ahead of the size check, so a caller whose buffer is too small still gets the
            // status values, along with a false result and an image size of 0.
            if (focus != nullptr) *focus = static_cast<int32_t>(reply->GetFocus());
            if (detectorsCount != nullptr) *detectorsCount = static_cast<int32_t>(detectors);
            if (detectorsStatus != nullptr)
                for (uint32_t i = 0; i < detectors; ++i)
                    detectorsStatus[i] = static_cast<int32_t>(reply->GetDetectorStatus(i));
            if (trafficLightsCount != nullptr) *trafficLightsCount = static_cast<int32_t>(lights);
            if (redFlags != nullptr)
                for (uint32_t i = 0; i < lights; ++i) redFlags[i] = reply->GetRedFlag(i) ? 1 : 0;
            if (inputs != nullptr) *inputs = static_cast<int32_t>(reply->GetInputs());
            if (outputs != nullptr) *outputs = static_cast<int32_t>(reply->GetOutputs());
            // Without a usable buffer there is no room and just an empty picture passes. In 64
            // bits a total of 3000000000 stays larger than any bufferSize instead of turning
            // negative, and a total that passes fits the int32_t result.
            const int64_t room = buffer != nullptr && bufferSize > 0 ? bufferSize : 0;
            if (static_cast<int64_t>(total) > room) {
                aLog::Warning("Unit %d, GetSnapshot imgSize %d greater buffer size %d", id_, static_cast<int>(total),
                              bufferSize);
                return false;
            }
            pictureSize = total;
            return true;
        };
        auto store = [&](uint32_t position, const SChunk& chunk) {
            // Stays inside the buffer because begin compared total with the room and FetchChunks
            // keeps position plus length within total.
            std::memcpy(buffer + position, chunk.bytes, chunk.length);
            return true;
        };
        auto report = [&](ChunkFailure failure, bool first, uint32_t position, CMsg* response) {
            switch (failure) {
            case ChunkFailure::NoResponse:
                if (first)
                    aLog::Warning("Unit %d, No received message response (snapshot)", id_);
                else
                    aLog::Error("Unit %d, No receive snapshot msg (currentImagePosition:%d imgSize:%d) ", id_,
                                static_cast<int>(position), static_cast<int>(pictureSize));
                break;
            case ChunkFailure::Refused:
                if (first)
                    aLog::Warning("Unit %d, Received Nak (snapshot)", id_);
                else
                    aLog::Warning("Unit %d, GetSnapshot receive NAK", id_);
                break;
            case ChunkFailure::InvalidType:
                if (first) {
                    aLog::Warning("Unit %d, GetSnapshot received invalid message type %s", id_,
                                  response->GetTypeName().CStr());
                    aLog::Warning("Unit %d, GetSnapshot invalid (1) return size -1", id_);
                } else {
                    aLog::Warning("Unit %d, GetSnapshot invalid (2) return size -1", id_);
                }
                break;
            case ChunkFailure::SizeChanged:
                aLog::Warning("Unit %d, GetSnapshot invalid image lenght", id_);
                break;
            case ChunkFailure::PastEnd:
                aLog::Warning("Unit %d, GetSnapshot chunk at %d runs past imgSize %d", id_, static_cast<int>(position),
                              static_cast<int>(pictureSize));
                break;
            case ChunkFailure::Empty:
                aLog::Warning("Unit %d, GetSnapshot empty chunks at %d, transfer given up", id_,
                              static_cast<int>(position));
                break;
            case ChunkFailure::Unwritten:
            case ChunkFailure::Terminated:
                break;
            }
        };
        done = FetchChunks(system_, request, read, begin, store, report);
    });
    // done is set by the body's last statement, so a body cut short counts as a failure. The
    // buffer may then hold part of a picture, while imageSize is still 0.
    if (!guarded || !done) return false;
    if (imageSize != nullptr) *imageSize = static_cast<int32_t>(pictureSize);
    return true;
}

// Returns the size and hands the array to the caller, who frees it with delete[]. Failure is -1;
// an empty picture is a success with size 0 and *out null, so test the result and not the pointer.
int32_t CUnit::GetIncidencePicture(int32_t incidenceId, int32_t index, uint8_t** out)
{
    if (out != nullptr) *out = nullptr;
    if (system_ == nullptr || out == nullptr) return -1;
    std::unique_ptr<uint8_t[]> picture;
    uint32_t pictureSize = 0;
    bool done = false;
    bool guarded = A_GUARDED([&] {
        auto request = [&](uint32_t offset) {
            CImageMsgQ query(static_cast<uint32_t>(id_), static_cast<uint32_t>(incidenceId),
                             static_cast<uint16_t>(index), offset, kChunkRequest);
            return Exchange(query);
        };
        auto read = ReadSizedChunk<CImageMsgR>;
        auto begin = [&](uint32_t total) {
            if (total > static_cast<uint64_t>(CIncidence::kMaxPictureBytes)) {
                aLog::Warning("Unit %d, GetIncidencePicture (Incidence %d, NumImage:%d) size %u refused", id_,
                              incidenceId, index, total);
                return false;
            }
            pictureSize = total;
            // The array starts uninitialised and is handed out only after each byte up to total
            // has been stored. For size 0 there is none, and store is not called.
            if (total > 0) picture.reset(new uint8_t[total]);
            return true;
        };
        auto store = [&](uint32_t position, const SChunk& chunk) {
            std::memcpy(picture.get() + position, chunk.bytes, chunk.length);
            return true;
        };
        auto report = [&](ChunkFailure failure, bool first, uint32_t position, CMsg* response) {
            const int at = static_cast<int>(position);
            switch (failure) {
            case ChunkFailure::NoResponse:
                if (first)
                    aLog::Error("Unit %d, IncidencePircute no receive response", id_);
                else
                    aLog::Warning("Unit %d, GetIncidencePicture (Incidence %d, NumImage:%d, currentImagePosition:%d)  "
                                  "NO RECEIVE PICTURE MSG RESPONSE!!!!",
                                  id_, incidenceId, index, at);
                break;
            case ChunkFailure::Refused:
                if (first)
                    aLog::Warning("Unit %d, GetIncidencePicture (Incidence:%d, NumImage:%d) NOT AVAILABLE", id_,
                                  incidenceId, index);
                else
                    aLog::Warning("Unit %d, GetIncidencePicture (Incidence %d, NumImage:%d, currentImagePosition:%d) "
                                  "NOT AVAILABLE",
                                  id_, incidenceId, index, at);
                break;
            case ChunkFailure::InvalidType:
                aLog::Warning("Unit %d, GetIncidencePicture receive invalid msg type %s", id_,
                              response->GetTypeName().CStr());
                break;
            case ChunkFailure::SizeChanged:
                aLog::Warning("Unit %d, GetIncidencePicture invalid image lenght", id_);
                break;
            case ChunkFailure::PastEnd:
                aLog::Warning("Unit %d, GetIncidencePicture (Incidence %d, NumImage:%d) chunk at %d runs past size %d",
                              id_, incidenceId, index, at, static_cast<int>(pictureSize));
                break;
            case ChunkFailure::Empty:
                aLog::Warning("Unit %d, GetIncidencePicture (Incidence %d, NumImage:%d) empty chunks at %d, transfer "
                              "given up",
                              id_, incidenceId, index, at);
                break;
            case ChunkFailure::Unwritten:
            case ChunkFailure::Terminated:
                break;
            }
        };
        done = FetchChunks(system_, request, read, begin, store, report);
    });
    if (!guarded || !done) return -1;
    *out = picture.release();
    return static_cast<int32_t>(pictureSize);
}

// Returns the size, or -1. The path is given out on success alone, and the file then stays in
// place. With downloadPath null the video is still fetched and its size returned, but the file is
// removed on return.
int32_t CUnit::GetIncidenceVideo(int32_t incidenceId, aString* downloadPath)
{
    if (downloadPath != nullptr) *downloadPath = aString();
    if (system_ == nullptr) return -1;
    const aString path = CIncidence::MakeVideoDownloadName(historicIncidences_.GetFolder(), incidenceId);
    // Lives outside the guarded body because Keep is called after it; each return before Keep
    // closes and removes the file.
    std::unique_ptr<DownloadFile> file;
    uint32_t videoSize = 0;
    bool done = false;
    bool guarded = A_GUARDED([&] {
        auto request = [&](uint32_t offset) {
            CVideoMsgQ query(static_cast<uint32_t>(id_), static_cast<uint32_t>(incidenceId), offset, kChunkRequest);
            return Exchange(query);
        };
        auto read = ReadSizedChunk<CVideoMsgR>;
        auto begin = [&](uint32_t total) {
            if (total > kMaxVideoBytes) {
                aLog::Warning("Unit %d, GetIncidenceVideo (Incidence %d) size %u refused", id_, incidenceId, total);
                return false;
            }
            videoSize = total;
            file.reset(new DownloadFile(path));
            if (!file->IsOpen()) {
                aLog::Error("Unit %d, GetIncidenceVideo (Incidence %d) can't create file %s", id_, incidenceId,
                            path.CStr());
                return false;
            }
            return true;
        };
        // The position is not needed: chunks come in order from 0 without gaps, so each write
        // lands at its own offset.
        auto store = [&](uint32_t, const SChunk& chunk) { return file->Write(chunk.bytes, chunk.length); };
        auto report = [&](ChunkFailure failure, bool first, uint32_t position, CMsg* response) {
            const int at = static_cast<int>(position);
            switch (failure) {
            case ChunkFailure::NoResponse:
                if (first)
                    aLog::Error("Unit %d, IncidenceVideo no receive response", id_);
                else
                    aLog::Warning("Unit %d, GetIncidenceVideo (Incidence %d, currentVideoPosition:%d) no receive "
                                  "picture msg response.",
                                  id_, incidenceId, at);
                break;
            case ChunkFailure::Refused:
                if (first)
                    aLog::Warning("Unit %d, GetIncidenceVideo (Incidence:%d) NOT AVAILABLE", id_, incidenceId);
                else
                    aLog::Warning("Unit %d, GetIncidenceVideo (Incidence %d, currentVideoPosition:%d) not available.",
                                  id_, incidenceId, at);
                break;
            case ChunkFailure::InvalidType:
                aLog::Warning("Unit %d, GetIncidenceVideo receive invalid msg type %s", id_,
                              response->GetTypeName().CStr());
                break;
            case ChunkFailure::SizeChanged:
                aLog::Warning("Unit %d, GetIncidenceVideo invalid video lenght", id_);
                break;
            case ChunkFailure::PastEnd:
                aLog::Warning("Unit %d, GetIncidenceVideo (Incidence %d) chunk at %d runs past size %d", id_,
                              incidenceId, at, static_cast<int>(videoSize));
                break;
            case ChunkFailure::Empty:
                aLog::Warning("Unit %d, GetIncidenceVideo (Incidence %d) empty chunks at %d, transfer given up", id_,
                              incidenceId, at);
                break;
            case ChunkFailure::Unwritten:
                aLog::Error("Unit %d, GetIncidenceVideo (Incidence %d) can't write file %s", id_, incidenceId,
                            path.CStr());
                break;
            case ChunkFailure::Terminated:
                break;
            }
        };
        done = FetchChunks(system_, request, read, begin, store, report);
        // begin has created the file whenever done is true. Bytes can fail to reach the disk as
        // late as here, and then the download counts as failed and its file is removed.
        if (done && !file->Close()) {
            aLog::Error("Unit %d, GetIncidenceVideo (Incidence %d) can't write file %s", id_, incidenceId, path.CStr());
            done = false;
        }
    });
    if (!guarded || !done) return -1;  // the file, if any, goes with its owner
    if (downloadPath != nullptr) {
        file->Keep();
        *downloadPath = path;
    }
    return static_cast<int32_t>(videoSize);
}
