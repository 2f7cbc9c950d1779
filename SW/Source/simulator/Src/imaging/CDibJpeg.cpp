// CDib's JPEG encoding and decoding through libjpeg (the version 6b interface), in memory, with an
// error manager that turns libjpeg's errors into a failed call instead of ending the process.
#include "CDib.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "aFile.h"
#include "aLog.h"

namespace {

// libjpeg's errors jump back to the setjmp of the call that runs it; warnings are counted and the
// first one is kept. The functions that call setjmp hold only trivially destructible locals.
struct SErrorManager {
    // Has to stay the first member: libjpeg only knows the address of pub, and ErrorManagerOf
    // casts that same address back to the whole structure.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int32_t warnings;
    bool overflow;
    char firstWarning[JMSG_LENGTH_MAX];
};

SErrorManager* ErrorManagerOf(j_common_ptr info) { return reinterpret_cast<SErrorManager*>(info->err); }

// libjpeg requires that this never returns. The message is not formatted here but after the jump,
// while info still holds the error's code and parameters.
[[noreturn]] void OnError(j_common_ptr info) { std::longjmp(ErrorManagerOf(info)->jump, 1); }

void OnEmitMessage(j_common_ptr info, int level)
{
    // libjpeg gives warnings about damaged data level -1 and traces 0 or more.
    if (level >= 0)
        return;  // trace messages
    SErrorManager* manager = ErrorManagerOf(info);
    if (manager->warnings == 0)
        (*info->err->format_message)(info, manager->firstWarning);
    // A count of our own beside libjpeg's num_warnings, which libjpeg sets back to 0 when it
    // starts on a stream.
    ++manager->warnings;
    ++info->err->num_warnings;
}

// Must run before info.err is used. jpeg_std_error fills in every handler, so the two replacements
// have to come after it.
void InstallErrorManager(SErrorManager& manager)
{
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = OnError;
    manager.pub.emit_message = OnEmitMessage;
    manager.warnings = 0;
    manager.overflow = false;
    manager.firstWarning[0] = '\0';
}

// Memory destination over one preallocated buffer that never grows: a full buffer ends the
// encoding as an error.
struct SDestination {
    jpeg_destination_mgr pub;
    uint8_t* buffer;
    // Kept because libjpeg counts free_in_buffer down as it writes; the difference between the two
    // is the encoded length.
    size_t size;
};

// Nothing to set up: Compress fills in the pointer and the free count before it starts libjpeg.
void InitDestination(j_compress_ptr) {}
void TermDestination(j_compress_ptr) {}

// Called when no free byte is left. It jumps instead of returning, since a return would tell
// libjpeg that there is room again; the flag lets Compress tell a full buffer from libjpeg's own
// errors.
boolean EmptyOutputBuffer(j_compress_ptr info)
{
    SErrorManager* manager = ErrorManagerOf(reinterpret_cast<j_common_ptr>(info));
    manager->overflow = true;
    std::longjmp(manager->jump, 1);
}

// Memory source: past the last byte it hands out an end-of-image marker with a warning, so a
// truncated stream never makes libjpeg read beyond the bytes; a skip stops at the end.
const JOCTET kFakeEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// WARNMS ends in OnEmitMessage, so a stream that runs short is counted as damaged and DecodeJpeg
// refuses it, even if rows came out. Returning TRUE promises libjpeg more data; further calls hand
// out the same two bytes again.
boolean FillInputBuffer(j_decompress_ptr info)
{
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = kFakeEndOfImage;
    info->src->bytes_in_buffer = sizeof(kFakeEndOfImage);
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    // With 120 bytes left, a skip of 500 drops those 120 and continues at the end-of-image marker;
    // a skip of exactly 120 just leaves the source empty.
    if (static_cast<unsigned long>(count) > source->bytes_in_buffer) {
        FillInputBuffer(info);
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

struct SCompressJob {
    const uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t stride;
    int32_t quality;
    const aString* comments;
    size_t commentCount;
    uint8_t* buffer;
    size_t bufferSize;
    uint8_t* temporaryRow;
    // Set only when Compress succeeds; overflow and errorText matter only when it fails.
    size_t written;
    bool overflow;
    char errorText[JMSG_LENGTH_MAX];
};

// libjpeg-turbo reads blue-green-red samples itself; plain libjpeg takes red-green-blue only.
#ifdef JCS_EXTENSIONS
constexpr bool kReadsBgr = true;
constexpr J_COLOR_SPACE kColourSpace = JCS_EXT_BGR;
#else
constexpr bool kReadsBgr = false;
constexpr J_COLOR_SPACE kColourSpace = JCS_RGB;
#endif

// Memory rows run bottom-up: each call hands libjpeg the next rows from the top, as they are.
void WriteRowsInPlace(jpeg_compress_struct& info, const SCompressJob& job)
{
    // At most 16 row pointers are passed at once; the last batch holds what remains.
    constexpr int32_t kBatch = 16;
    JSAMPROW rows[kBatch];
    // For a height of 480 the first batch is memory rows 479 down to 464. The widening to 64 bits
    // below keeps the row offset from overflowing.
    int32_t next = job.height - 1;
    while (next >= 0) {
        JDIMENSION count = 0;
        for (; count < kBatch && next >= 0; ++count, --next)
            rows[count] = const_cast<JSAMPROW>(job.pixels + static_cast<int64_t>(next) * job.stride);
        // The count returned is not needed: the destination never suspends, so libjpeg takes the
        // whole batch or jumps out with an error.
        jpeg_write_scanlines(&info, rows, count);
    }
}

// Colour rows turned into red-green-blue one at a time, for a libjpeg that reads nothing else.
void WriteSwappedRows(jpeg_compress_struct& info, const SCompressJob& job)
{
    for (int32_t r = job.height - 1; r >= 0; --r) {
        const uint8_t* row = job.pixels + static_cast<int64_t>(r) * job.stride;
        for (int32_t c = 0; c < job.width; ++c) {
            // Bytes 0, 1, 2 of a pixel go to 2, 1, 0; the picture itself stays untouched because
            // the result goes to the temporary row.
            job.temporaryRow[3 * c] = row[3 * c + 2];
            job.temporaryRow[3 * c + 1] = row[3 * c + 1];
            job.temporaryRow[3 * c + 2] = row[3 * c];
        }
        JSAMPROW sample = job.temporaryRow;
        jpeg_write_scanlines(&info, &sample, 1);
    }
}

// A row buffer is given exactly when the colours must be swapped.
void WriteRows(jpeg_compress_struct& info, const SCompressJob& job)
{
    if (job.temporaryRow != nullptr)
        WriteSwappedRows(info, job);
    else
        WriteRowsInPlace(info, job);
}

// Runs one whole encoding under the jump target. The caller owns all memory named in the job, so a
// jump out of libjpeg skips no destructor here; libjpeg's own memory is released on both ways out.
bool Compress(SCompressJob* job)
{
    jpeg_compress_struct info;
    SErrorManager errors;
    SDestination destination;
    InstallErrorManager(errors);
    info.err = &errors.pub;
    // Returns 0 when set, then a second time with 1 if OnError or EmptyOutputBuffer jumps. It must
    // come before the first libjpeg call that can fail.
    if (setjmp(errors.jump) != 0) {
        job->overflow = errors.overflow;
        // A full buffer leaves no libjpeg message to format, so errorText stays empty then and the
        // caller writes its own.
        if (!errors.overflow)
            (*info.err->format_message)(reinterpret_cast<j_common_ptr>(&info), job->errorText);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    destination.pub.init_destination = InitDestination;
    destination.pub.empty_output_buffer = EmptyOutputBuffer;
    destination.pub.term_destination = TermDestination;
    destination.pub.next_output_byte = job->buffer;
    destination.pub.free_in_buffer = job->bufferSize;
    destination.buffer = job->buffer;
    destination.size = job->bufferSize;
    // Set after jpeg_create_compress, which clears the structure except for err and would wipe an
    // earlier dest.
    info.dest = &destination.pub;
    info.image_width = static_cast<JDIMENSION>(job->width);
    info.image_height = static_cast<JDIMENSION>(job->height);
    info.input_components = job->bitsPerPixel == 8 ? 1 : 3;
    info.in_color_space = job->bitsPerPixel == 8 ? JCS_GRAYSCALE : kColourSpace;
    // Needs in_color_space, from which it chooses the file's colour space. It also sets a default
    // quality, so jpeg_set_quality has to follow it.
    jpeg_set_defaults(&info);
    // libjpeg brings the quality into 1 to 100 itself; TRUE keeps the quantisation tables within
    // baseline JPEG's 8 bits.
    jpeg_set_quality(&info, job->quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Markers may only be written between jpeg_start_compress and the first row. The text goes out
    // without its NUL, and one longer than 65,533 bytes makes libjpeg raise an error.
    for (size_t i = 0; i < job->commentCount; ++i) {
        const aString& text = job->comments[i];
        jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(text.CStr()),
                          static_cast<unsigned int>(text.GetLength()));
    }
    WriteRows(info, *job);
    // Flushes the last coded bytes, so the length below is right only after it; libjpeg raises an
    // error if fewer rows than image_height were written.
    jpeg_finish_compress(&info);
    // With a buffer of 922,624 bytes and 900,000 still free, 22,624 bytes were written.
    job->written = destination.size - destination.pub.free_in_buffer;
    jpeg_destroy_compress(&info);
    return true;
}

struct SDecompressJob {
    const uint8_t* bytes;
    size_t length;
    bool keepComments;
    CDib* dib;
    // Points to the caller's owner of the rows, so that a jump out of Decompress cannot leak them.
    std::unique_ptr<uint8_t[]>* rows;
    int32_t width;
    int32_t height;
    int32_t components;
    int32_t stride;
    bool tooLarge;
    bool outOfMemory;
    int32_t warnings;
    char errorText[JMSG_LENGTH_MAX];
    char firstWarning[JMSG_LENGTH_MAX];
};

// Sizes known after the header: refuses absurd ones, allocates the rows cleared to 0.
bool PrepareRows(jpeg_decompress_struct& info, SDecompressJob& job)
{
    // 64 bits keep the product of height and stride from overflowing before it is compared with
    // the limit.
    int64_t width = info.output_width, height = info.output_height;
    int64_t components = info.output_components;
    if (width < 1 || height < 1 || width > CDib::kMaxDimension || height > CDib::kMaxDimension ||
        (components != 1 && components != 3) ||
        height * CDib::RowStride(static_cast<int32_t>(width), static_cast<int32_t>(components * 8)) >
            CDib::kMaxPixelBytes) {
        job.tooLarge = true;
        // The size reported is the one in the header, for the caller's log line.
        job.width = static_cast<int32_t>(info.image_width);
        job.height = static_cast<int32_t>(info.image_height);
        job.components = static_cast<int32_t>(components);
        return false;
    }
    job.width = static_cast<int32_t>(width);
    job.height = static_cast<int32_t>(height);
    job.components = static_cast<int32_t>(components);
    job.stride = CDib::RowStride(job.width, job.components * 8);
    // The trailing () does the clearing, so bytes that no sample reaches stay 0.
    job.rows->reset(new (std::nothrow) uint8_t[static_cast<size_t>(height * job.stride)]());
    if (!*job.rows) {
        job.outOfMemory = true;
        return false;
    }
    return true;
}

// Rows come top first and are stored from the last memory row upwards, colour as blue-green-red.
bool ReadRows(jpeg_decompress_struct& info, SDecompressJob& job)
{
    uint8_t* rows = job.rows->get();
    while (info.output_scanline < info.output_height) {
        int64_t line = info.output_scanline;
        JSAMPROW sample = rows + (job.height - 1 - line) * job.stride;
        // libjpeg returns 0 only when its source suspends; the caller then reports "no rows".
        if (jpeg_read_scanlines(&info, &sample, 1) != 1)
            return false;
        if (job.components == 3) {
            for (int32_t c = 0; c < job.width; ++c)
                std::swap(sample[3 * c], sample[3 * c + 2]);
        }
    }
    return true;
}

void ReadComments(jpeg_decompress_struct& info, SDecompressJob& job)
{
    // The list is empty unless Decompress asked for the markers to be saved. It holds those found
    // before the first scan, and its memory belongs to libjpeg, so it must be used before
    // jpeg_destroy_decompress.
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == JPEG_COM)
            job.dib->AddJpegComment(marker->data, marker->data_length);
    }
}

// Reads the header, checks the size and allocates, and only then decodes. Comments reach the dib
// before the rows are read, so they are set even if decoding fails later.
bool Decompress(SDecompressJob* job)
{
    jpeg_decompress_struct info;
    SErrorManager errors;
    jpeg_source_mgr source;
    InstallErrorManager(errors);
    info.err = &errors.pub;
    // Errors land here with warnings still 0 in the job; errorText alone tells the caller what
    // happened.
    if (setjmp(errors.jump) != 0) {
        (*info.err->format_message)(reinterpret_cast<j_common_ptr>(&info), job->errorText);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    source.init_source = InitSource;
    source.fill_input_buffer = FillInputBuffer;
    source.skip_input_data = SkipInputData;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    source.next_input_byte = job->bytes;
    source.bytes_in_buffer = job->length;
    info.src = &source;
    // Has to precede jpeg_read_header, which otherwise discards comments; 0xFFFF keeps each one at
    // full length.
    if (job->keepComments)
        jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    // TRUE makes a stream with tables but no image an error.
    jpeg_read_header(&info, TRUE);
    ReadComments(info, *job);
    // Grey stays at one component and everything else is asked for as three. A colour space
    // libjpeg cannot turn into red-green-blue, such as CMYK, fails in jpeg_start_decompress.
    info.out_color_space = info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    // Gives the output size without starting the decoder, so PrepareRows can refuse a picture
    // before the decoding work begins.
    jpeg_calc_output_dimensions(&info);
    bool done = PrepareRows(info, *job);
    if (done) {
        jpeg_start_decompress(&info);
        done = ReadRows(info, *job);
        // Only allowed once all rows are read; libjpeg raises an error otherwise.
        if (done)
            jpeg_finish_decompress(&info);
    }
    // Copied after the finish, which reads on to the end of the image and can still warn.
    job->warnings = errors.warnings;
    std::memcpy(job->firstWarning, errors.firstWarning, sizeof(job->firstWarning));
    jpeg_destroy_decompress(&info);
    return done;
}

}  // namespace

// An allowance for the encoded size: the raw pixels, 1,024 bytes for headers, and each comment as
// "key=value" plus 4 bytes for its marker and length. A 640 x 480 picture of 24 bits gives 921,600
// + 1,024 = 922,624; a "SIG" comment with a 10-byte value adds 3 + 1 + 10 + 4 = 18.
int64_t CDib::EncodeBufferSize() const
{
    int64_t size = static_cast<int64_t>(GetWidth()) * GetHeight() * GetBitCount() / 8 + 1024;
    if (comments_) {
        for (CommentMap::Iterator it = comments_->Begin(); !it.IsEnd(); it.Next())
            size += it.GetKey().GetLength() + 1 + it.GetValue().GetLength() + 4;
    }
    return size;
}

// Hands over buffer and length only on success; on failure they are null and 0.
bool CDib::EncodeJpeg(int32_t quality, std::unique_ptr<uint8_t[]>& buffer, int32_t& length) const
{
    buffer.reset();
    length = 0;
    if (pixels_ == nullptr) {
        aLog::Error("Dib: No picture to encode as JPEG");
        return false;
    }
    int64_t bufferSize = EncodeBufferSize();
    // The encoded length is returned in 32 bits and can reach the buffer's size.
    if (bufferSize > INT32_MAX) {
        aLog::Error("Dib: JPEG of %lld bytes too large to encode", static_cast<long long>(bufferSize));
        return false;
    }
    std::vector<aString> texts;
    if (comments_) {
        aString signature;
        // "SIG" is written first whatever the map's order; the loop below leaves it out so that it
        // does not appear twice.
        if (comments_->Lookup("SIG", signature))
            texts.push_back(aString::Format("%s=%s", "SIG", signature.CStr()));
        for (CommentMap::Iterator it = comments_->Begin(); !it.IsEnd(); it.Next()) {
            if (std::strcmp(it.GetKey().CStr(), "SIG") != 0)
                texts.push_back(aString::Format("%s=%s", it.GetKey().CStr(), it.GetValue().CStr()));
        }
    }
    std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[static_cast<size_t>(bufferSize)]);
    const bool swapsColours = GetBitCount() == 24 && !kReadsBgr;
    std::unique_ptr<uint8_t[]> temporaryRow;
    if (swapsColours)
        temporaryRow.reset(new (std::nothrow) uint8_t[static_cast<size_t>(GetWidth()) * 3]);
    if (!output || (swapsColours && !temporaryRow)) {
        aLog::Error("Dib: Not enough memory to encode a JPEG of %lld bytes", static_cast<long long>(bufferSize));
        return false;
    }
    SCompressJob job = {};
    job.pixels = pixels_;
    job.width = GetWidth();
    job.height = GetHeight();
    job.bitsPerPixel = GetBitCount();
    job.stride = stride_;
    job.quality = quality;
    job.comments = texts.data();
    job.commentCount = texts.size();
    job.buffer = output.get();
    job.bufferSize = static_cast<size_t>(bufferSize);
    // Null when no colours need swapping, which makes WriteRows pass the picture's own rows.
    job.temporaryRow = temporaryRow.get();
    if (!Compress(&job)) {
        if (job.overflow)
            aLog::Error("Dib: JPEG larger than its buffer of %lld bytes", static_cast<long long>(bufferSize));
        else
            aLog::Error("Dib: JPEG encoding failed: %s", job.errorText);
        return false;
    }
    buffer = std::move(output);
    length = static_cast<int32_t>(job.written);
    return true;
}

// The whole JPEG is made in memory first, so an encoding failure leaves the stream unwritten.
bool CDib::SaveJpeg(aFile& stream, int32_t quality) const
{
    std::unique_ptr<uint8_t[]> buffer;
    int32_t length = 0;
    if (!EncodeJpeg(quality, buffer, length))
        return false;
    int written = stream.Write(buffer.get(), 1, length);
    if (written != length) {
        aLog::Error("Dib: JPEG written short (%d of %d bytes)", written, length);
        return false;
    }
    return true;
}

// Any warning counts as failure, so a picture that libjpeg could only patch up is refused. On
// failure rows is null and the four numbers are 0.
bool CDib::DecodeJpeg(const uint8_t* bytes, int32_t length, std::unique_ptr<uint8_t[]>& rows,
                      int32_t& width, int32_t& height, int32_t& bitsPerPixel, int32_t& stride)
{
    rows.reset();
    width = height = bitsPerPixel = stride = 0;
    if (bytes == nullptr || length <= 0) {
        aLog::Error("Dib: No JPEG bytes to decode");
        return false;
    }
    SDecompressJob job = {};
    job.bytes = bytes;
    job.length = static_cast<size_t>(length);
    job.keepComments = readsJpegComments_;
    job.dib = this;
    job.rows = &rows;
    bool done = Decompress(&job);
    if (!done || job.warnings > 0) {
        if (job.tooLarge)
            aLog::Error("Dib: JPEG size not supported (%d x %d, %d components)", job.width, job.height,
                        job.components);
        else if (job.outOfMemory)
            aLog::Error("Dib: Not enough memory to decode a JPEG of %d x %d", job.width, job.height);
        else if (!done)
            aLog::Error("Dib: JPEG decoding failed: %s", job.errorText[0] != '\0' ? job.errorText : "no rows");
        else
            aLog::Error("Dib: JPEG damaged (%d warnings, the first: %s)", job.warnings, job.firstWarning);
        rows.reset();
        return false;
    }
    width = job.width;
    height = job.height;
    // One component gives 8 bits, three give 24.
    bitsPerPixel = job.components * 8;
    stride = job.stride;
    return true;
}

// A COM marker "key=value": the text is cut at 1,023 bytes (or a NUL); without "=" it is skipped.
void CDib::AddJpegComment(const uint8_t* data, uint32_t length)
{
    // The marker's data has no NUL of its own, so the length must be passed along.
    aString text(reinterpret_cast<const char*>(data), static_cast<int32_t>(std::min<uint32_t>(length, 1023)));
    const char* equals = std::strchr(text.CStr(), '=');
    if (equals == nullptr)
        return;
    // Splits at the first "=", so "SIG=a=b" gives the key "SIG" and the value "a=b".
    int32_t keyLength = static_cast<int32_t>(equals - text.CStr());
    SetComment(text.Left(keyLength), text.Mid(keyLength + 1));
}
