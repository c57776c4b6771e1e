// A small temporal compressor for the tests: key frames are stored as they are, other frames as
// the XOR with the previous frame, each behind an 8-byte header (key flag, frame number). It
// accepts 24-bit frames only, hands out an output format with 16 bytes of codec data after the
// header, and journals the messages it receives. Messages can be made to fail on demand, and one
// message can be held inside the driver until the test lets it go.
#include "vfw/Vfw.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

// These three values are declared again in the TestCompressor class, where the tests read them.
// The two sets must stay equal.
constexpr DWORD kHandler = MakeFourCC('T', 'C', 'M', 'P');
// Exactly the length of the codec data text copied behind the format header; a larger value would
// read past that text's storage.
constexpr DWORD kExtra = 16;
constexpr DWORD kFrameHeader = 8;

// Guards the journal, the set of failing messages and the hold fields. It is not recursive, so
// Note and Failing must not be called with it held.
std::mutex g_mutex;
std::string g_journal;
std::set<UINT> g_failing;
// The codec state handed out by ICM_GETSTATE and replaced by ICM_SETSTATE. TestCompressorReset
// leaves it as it is.
DWORD g_state = 0x5A5A0001;
std::condition_variable g_holdChanged;
UINT g_holdMsg = 0;
// Armed means that the next matching message will wait; g_holding means that one is waiting now.
// Two flags let a test arm first and learn later that the message has arrived.
bool g_holdArmed = false;
bool g_holding = false;

void Note(const std::string& s)
{
    std::lock_guard g(g_mutex);
    g_journal += s + ";";
}

// The driver's half of a handshake with the test: it announces that the message has arrived, then
// sleeps until TestCompressorRelease.
void HoldIfAsked(UINT msg)
{
    std::unique_lock g(g_mutex);
    if (!g_holdArmed || msg != g_holdMsg)
        return;
    // Disarmed before the wait, so one Hold stops one message; a second message with the same
    // number passes through.
    g_holdArmed = false;
    g_holding = true;
    g_holdChanged.notify_all();
    // Waiting gives up the mutex, so other threads can still journal messages and call Release.
    // The condition guards against wake-ups without a release.
    g_holdChanged.wait(g, [] { return !g_holding; });
    // Written directly because the mutex is held here and Note would lock it again. The entry
    // appears at the wake-up, so it stands before whatever the message or a delayed close adds.
    g_journal += "held;";
}

bool Failing(UINT msg)
{
    std::lock_guard g(g_mutex);
    return g_failing.count(msg) != 0;
}

// The destination must have room for the text and its closing zero.
void CopyName(WCHAR* dest, const char* text)
{
    for (; *text; ++text)
        *dest++ = static_cast<WCHAR>(*text);
    *dest = 0;
}

// A null format is refused as well, so callers may pass on whatever they received.
bool Accepts(const BITMAPINFOHEADER* in)
{
    return in && in->biCompression == BI_RGB && in->biBitCount == 24 && in->biWidth > 0;
}

LRESULT Compress(ICCOMPRESS& c)
{
    const DWORD size = DibImageSize(*c.lpbiInput);
    // Without a previous frame there is nothing to XOR with, so the frame becomes a key frame even
    // if none was asked for.
    const bool key = (c.dwFlags & ICCOMPRESS_KEYFRAME) || !c.lpPrev;
    auto* out = static_cast<BYTE*>(c.lpOutput);
    const DWORD head[2] = {key ? 1u : 0u, static_cast<DWORD>(c.lFrameNum)};
    std::memcpy(out, head, sizeof head);
    const auto* in = static_cast<const BYTE*>(c.lpInput);
    const auto* prev = static_cast<const BYTE*>(c.lpPrev);
    for (DWORD i = 0; i < size; ++i)
        out[kFrameHeader + i] = key ? in[i] : static_cast<BYTE>(in[i] ^ prev[i]);
    // Reports the bytes really written through the output format: 88 for an 80-byte frame.
    c.lpbiOutput->biSizeImage = kFrameHeader + size;
    if (c.lpdwFlags)
        *c.lpdwFlags = key ? AVIIF_KEYFRAME : 0;
    Note(key ? "compress key" : "compress");
    return ICERR_OK;
}

LRESULT Decompress(ICDECOMPRESS& d)
{
    const DWORD size = DibImageSize(*d.lpbiOutput);
    const auto* in = static_cast<const BYTE*>(d.lpInput);
    auto* out = static_cast<BYTE*>(d.lpOutput);
    // Whether it is a key frame is read from the frame's own header, not from the caller's flags.
    // The frame number behind it is not used.
    DWORD key = 0;
    std::memcpy(&key, in, 4);
    // For a frame that is not a key frame the output buffer must still hold the previous frame,
    // since the XOR is done in place.
    for (DWORD i = 0; i < size; ++i)
        out[i] = key ? in[kFrameHeader + i] : static_cast<BYTE>(out[i] ^ in[kFrameHeader + i]);
    Note("decompress");
    return ICERR_OK;
}

} // namespace

// Exported with C linkage so that dlsym finds it by its plain name. The text is copied into a
// static string, so the pointer outlives the lock but is good only until the next call.
extern "C" __attribute__((visibility("default"))) const char* TestCompressorJournal()
{
    static std::string copy;
    std::lock_guard g(g_mutex);
    copy = g_journal;
    return copy.c_str();
}

// Clears the journal, the failures and an armed hold. A message already waiting in the driver
// stays there until TestCompressorRelease.
extern "C" __attribute__((visibility("default"))) void TestCompressorReset()
{
    std::lock_guard g(g_mutex);
    g_journal.clear();
    g_failing.clear();
    g_holdArmed = false;
}

extern "C" __attribute__((visibility("default"))) void TestCompressorHold(UINT msg)
{
    std::lock_guard g(g_mutex);
    g_holdMsg = msg;
    g_holdArmed = true;
}

// Tests the flag rather than just a notification, so it also returns when the message arrived
// before this call.
extern "C" __attribute__((visibility("default"))) void TestCompressorWaitHeld()
{
    std::unique_lock g(g_mutex);
    g_holdChanged.wait(g, [] { return g_holding; });
}

extern "C" __attribute__((visibility("default"))) void TestCompressorRelease()
{
    std::lock_guard g(g_mutex);
    g_holding = false;
    g_holdChanged.notify_all();
}

// The message fails from now on, each time, until TestCompressorReset.
extern "C" __attribute__((visibility("default"))) void TestCompressorFailOn(UINT msg)
{
    std::lock_guard g(g_mutex);
    g_failing.insert(msg);
}

// The entry point for driver messages. A hold is served first, then a requested failure, then the
// message itself. What p1 and p2 mean depends on the message, and the driver id is ignored, so
// open instances share the globals.
extern "C" __attribute__((visibility("default"))) LRESULT DriverProc(DWORD_PTR, HANDLE, UINT msg, LPARAM p1, LPARAM p2)
{
    HoldIfAsked(msg);
    if (Failing(msg)) {
        Note("refused " + std::to_string(msg));
        // DRV_OPEN reports success with a nonzero value, so its refusal is 0; the other messages
        // answer with an error code.
        return msg == DRV_OPEN ? 0 : ICERR_ERROR;
    }
    // Read only by the messages whose first parameter is an input format; for the others the cast
    // pointer is left alone.
    const auto* in = reinterpret_cast<const BITMAPINFOHEADER*>(p1);
    switch (msg) {
    case DRV_OPEN: {
        const auto* open = reinterpret_cast<const ICOPEN*>(p2);
        // An open for another handler is turned down without a journal entry.
        if (!open || open->fccHandler != kHandler)
            return 0;
        Note("open");
        return 1;
    }
    case DRV_CLOSE: Note("close"); return 1;
    case ICM_GETINFO: {
        auto* info = reinterpret_cast<ICINFO*>(p1);
        // Fills only what the driver knows about itself; the remaining fields keep what the caller
        // put there.
        info->fccHandler = kHandler;
        info->dwFlags = VIDCF_TEMPORAL | VIDCF_QUALITY;
        info->dwVersion = 1;
        CopyName(info->szName, "MS-CRAM");
        CopyName(info->szDescription, "Cinepak Codec");
        return sizeof(ICINFO);
    }
    case ICM_COMPRESS_QUERY: Note("query"); return Accepts(in) ? ICERR_OK : ICERR_BADFORMAT;
    case ICM_COMPRESS_GET_FORMAT: {
        if (!Accepts(in))
            return ICERR_BADFORMAT;
        auto* out = reinterpret_cast<BITMAPINFOHEADER*>(p2);
        // A null output asks for the size alone: 40 + 16 = 56 bytes. The caller then passes a
        // buffer that large, because the codec data is written behind the header.
        if (!out)
            return sizeof(BITMAPINFOHEADER) + kExtra;
        *out = *in;
        out->biSize = sizeof(BITMAPINFOHEADER) + kExtra;
        out->biCompression = kHandler;
        out->biSizeImage = DibImageSize(*in) + kFrameHeader;
        std::memcpy(reinterpret_cast<BYTE*>(out) + sizeof(BITMAPINFOHEADER), "TCMP-CODEC-DATA!", kExtra);
        Note("format");
        return ICERR_OK;
    }
    case ICM_COMPRESS_GET_SIZE: return Accepts(in) ? static_cast<LRESULT>(DibImageSize(*in) + kFrameHeader) : 0;
    case ICM_GETSTATE:
        if (!p1)
            return sizeof g_state;
        std::memcpy(reinterpret_cast<void*>(p1), &g_state, sizeof g_state);
        Note("getstate");
        return sizeof g_state;
    case ICM_SETSTATE:
        if (p1 && p2 == sizeof g_state)
            std::memcpy(&g_state, reinterpret_cast<const void*>(p1), sizeof g_state);
        Note("setstate");
        return sizeof g_state;
    case ICM_COMPRESS_FRAMES_INFO: {
        const auto* f = reinterpret_cast<const ICCOMPRESSFRAMES*>(p1);
        // Journals the sequence data as text: 10 frames at rate 25, scale 1 and quality 100 give
        // "frames 10 25/1 q100".
        Note("frames " + std::to_string(f->lFrameCount) + " " + std::to_string(f->dwRate) + "/" +
             std::to_string(f->dwScale) + " q" + std::to_string(f->lQuality));
        return ICERR_OK;
    }
    // The message is journaled before the format check, so a refused begin shows up too.
    case ICM_COMPRESS_BEGIN: Note("begin"); return Accepts(in) ? ICERR_OK : ICERR_BADFORMAT;
    case ICM_COMPRESS: return Compress(*reinterpret_cast<ICCOMPRESS*>(p1));
    case ICM_COMPRESS_END: Note("end"); return ICERR_OK;
    case ICM_DECOMPRESS_BEGIN: Note("decompress begin"); return ICERR_OK;
    case ICM_DECOMPRESS: return Decompress(*reinterpret_cast<ICDECOMPRESS*>(p1));
    case ICM_DECOMPRESS_END: Note("decompress end"); return ICERR_OK;
    default: return ICERR_UNSUPPORTED;
    }
}
