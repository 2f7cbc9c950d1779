// CFrame::CreateLargeImage: the annotated large picture of a reserved frame.
#include <cstring>
#include <string>

#include "CFrame.h"
#include "CImageVersion.h"
#include "CImagingToolsProxy.h"
#include "CIncidence.h"
#include "COSD.h"
#include "DSP.h"
#include "IImagingHost.h"
#include "InsertJpegComments.h"
#include "SFrameBuffer.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

namespace {

constexpr int32_t kSignatureLength = 512;
constexpr char kSignatureTag[] = "SIG=";

// The comments of picture index (from 0) of count: the signature placeholder, the picture's place
// and the time of the incidence's first picture, then the incidence's information lines.
void CommentTexts(const CIncidence& incidence, int32_t index, int32_t count, aList<aString>& texts)
{
    texts.AddTail(aString::Format("SIG=%s", std::string(kSignatureLength, 'X').c_str()));
    const int64_t first = incidence.GetFrameTime(0);
    if (first >= 0) {
        texts.AddTail(aString::Format("Image=%d/%d", index + 1, count));
        platform::LocalTime local = {};
        platform::ToLocalTime(first / 1000000, local);
        // Milliseconds after the point, as the three digits say.
        const int32_t milliseconds = static_cast<int32_t>(first % 1000000 / 1000);
        texts.AddTail(aString::Format("Timestamp=%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d", local.year, local.month,
                                      local.day, local.hour, local.minute, local.second, milliseconds));
    }
    aList<aString> lines;
    incidence.GetInfoLines(lines);
    for (const aString& line : lines)
        texts.AddTail(line);
}

// Overwrites the 512 bytes after the first "SIG=" with '0'; false when there is no such field.
bool ClearSignature(uint8_t* bytes, int32_t length)
{
    const int32_t tag = static_cast<int32_t>(sizeof(kSignatureTag) - 1);
    for (int32_t at = 0; at + tag + kSignatureLength <= length; ++at) {
        if (std::memcmp(bytes + at, kSignatureTag, tag) == 0) {
            std::memset(bytes + at + tag, '0', kSignatureLength);
            return true;
        }
    }
    return false;
}

}  // namespace

CImageVersion* CFrame::CreateLargeImage(CIncidence* incidence, int32_t index, int32_t count)
{
    IImagingHost* host = IImagingHost::GetCurrent();
    if (host == nullptr) {
        aLog::Error("FRAME %d CREATE_LARGE_IMAGE: no unit to make it", id_);
        return nullptr;
    }
    return CreateLargeImage(incidence, index, count, *host);
}

CImageVersion* CFrame::CreateLargeImage(CIncidence* incidence, int32_t index, int32_t count, IImagingHost& host)
{
    DSP* engine = host.GetEngine();
    if (incidence == nullptr || engine == nullptr || buffer_ == nullptr) {
        aLog::Error("FRAME %d CREATE_LARGE_IMAGE: no %s", id_,
                    incidence == nullptr ? "incidence" : engine == nullptr ? "engine" : "camera buffer");
        return nullptr;
    }
    CImagingToolsProxy tools(*engine);
    std::unique_ptr<uint8_t[]> jpeg;
    int32_t length = 0;
    {
        // The large image is the engine's: keep it ours from the enlargement to its encoding.
        aScopedLock lock(engine->GetLock());
        // Without this frame's enlargement the large image would show another frame.
        if (!engine->UpscaleFrame(buffer_->index))
            return nullptr;
        COSD* osd = host.GetOsd();
        if (osd != nullptr) {
            aString texts[COSD::kMaxLines];
            aString characterSets[COSD::kMaxLines];
            int32_t x[COSD::kMaxLines] = {};
            int32_t y[COSD::kMaxLines] = {};
            const int32_t lines =
                osd->BuildLines(*this, *incidence, index + 1, count, texts, characterSets, x, y, COSD::kMaxLines);
            if (lines > 0)
                tools.AddOsdInfo(texts, characterSets, x, y, lines);
        }
        length = tools.GetLargeJpegImage(host.GetCompressionQuality(), jpeg);
    }
    if (length <= 0)
        return nullptr;

    aList<aString> texts;
    CommentTexts(*incidence, index, count, texts);
    std::unique_ptr<uint8_t[]> commented;
    int32_t commentedLength = 0;
    const bool inserted = InsertJpegComments(jpeg.get(), length, texts, commented, commentedLength);
    jpeg.reset();
    if (!inserted)
        return nullptr;
    if (!ClearSignature(commented.get(), commentedLength))
        aLog::Error("FRAME %d CREATE_LARGE_IMAGE NO SIGNED -------------------------", id_);
    return new CImageVersion(commented.get(), commentedLength, time_, -1);
}
