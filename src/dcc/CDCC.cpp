/*
 * Implements what sending and receiving share without touching a socket. Records are copied, saved
 * and loaded with their text converted between wide strings and the host code page. A name offered
 * by a peer passes through a fixed chain of cuts to become a save name, and received lengths are
 * packed into four-byte acknowledgements and widened back to 64 bits. The worker base runs a body
 * on its own thread, passes events to the main thread until a stop is requested, and marks itself
 * ended once the body returns.
 */
#include "dcc/CDCC.h"

#include "platform/PosixCalls.h"
#include "text/CodePages.h"

#include <algorithm>

namespace ombrel {

namespace {

std::string ToHost(const WideString& text)
{
    return EncodePlatform(text, cpHostDefault);
}

WideString FromHost(std::string_view bytes)
{
    return DecodePlatform(bytes, cpHostDefault);
}

bool IsControl(char16_t c)
{
    return c < 0x20 || c == 0x7F;
}

bool IsLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

constexpr std::size_t MaxNameBytes = 255; // NAME_MAX
constexpr std::size_t MaxKeptExtension = 32;

// Cuts Name to MaxNameBytes of UTF-8, from the end of its stem so that a short extension survives.
WideString FitNameLength(const WideString& name)
{
    if (WideToUtf8(name).size() <= MaxNameBytes) {
        return name;
    }
    // The dot counts towards the 32 units. A name with no dot, or with a longer tail, is all stem
    // and is simply cut at its end.
    std::size_t dot = name.rfind(u'.');
    WideString extension = dot != WideString::npos && name.size() - dot <= MaxKeptExtension ? name.substr(dot) : u"";
    // Every character takes a byte at least: no more than that many can stay.
    WideString stem = name.substr(0, std::min(name.size() - extension.size(), MaxNameBytes));
    // With 300 letters and ".txt", the stem starts at 255 units and loses four more, giving 251 +
    // 4 = 255 bytes.
    while (!stem.empty() && WideToUtf8(stem + extension).size() > MaxNameBytes) {
        stem.pop_back();
        if (!stem.empty() && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) {
            stem.pop_back(); // never leave half a surrogate pair
        }
    }
    return stem + extension;
}

} // namespace

// --- records ----------------------------------------------------------------------------------------

void TOmbrelIRCDCCData::AssignTo(TSongData* dest) const
{
    auto* data = dynamic_cast<TOmbrelIRCDCCData*>(dest);
    if (data == nullptr) {
        TSongData::AssignTo(dest);
        return;
    }
    // These three are saved first because the whole-record assignment below overwrites them; they
    // describe the destination's own state and worker.
    const bool visible = data->Visible;
    const bool finished = data->Finished;
    TDCCWorker* thread = data->Thread;
    *data = *this;
    data->Visible = visible;
    data->Finished = finished;
    data->Thread = thread;
}

void TOmbrelIRCDCCData::LoadFromStream(std::istream& stream)
{
    // The reads must keep the order and string kinds of SaveToStream. FileSize, DestHost, DestPort
    // and the display state are not stored, so they keep the values they had.
    IsSend = StreamIO::ReadBool(stream);
    ServerName = FromHost(StreamIO::ReadShortString(stream));
    DestName = FromHost(StreamIO::ReadShortString(stream));
    FileName = FromHost(StreamIO::ReadWordString(stream));
    DestFile = FromHost(StreamIO::ReadWordString(stream));
    Position = StreamIO::ReadInt64(stream);
    ErrorCode = StreamIO::ReadInt32(stream);
    ErrorDesc = FromHost(StreamIO::ReadShortString(stream));
}

void TOmbrelIRCDCCData::SaveToStream(std::ostream& stream) const
{
    StreamIO::WriteBool(stream, IsSend);
    StreamIO::WriteShortString(stream, ToHost(ServerName));
    StreamIO::WriteShortString(stream, ToHost(DestName));
    StreamIO::WriteWordString(stream, ToHost(FileName));
    StreamIO::WriteWordString(stream, ToHost(DestFile));
    StreamIO::WriteInt64(stream, Position);
    StreamIO::WriteInt32(stream, ErrorCode);
    StreamIO::WriteShortString(stream, ToHost(ErrorDesc));
}

// --- names and acknowledgements ---------------------------------------------------------------------

WideString DCCSafeFileName(std::u16string_view offered)
{
    WideString name;
    // Control characters go first, as one in front of the dots or the drive letter would hide them
    // from the later steps. "C:\dir\..\.a.txt" becomes ".a.txt" at the last delimiter, then
    // "a.txt".
    std::copy_if(offered.begin(), offered.end(), std::back_inserter(name), [](char16_t c) { return !IsControl(c); });
    std::size_t slash = name.find_last_of(u"/\\");
    if (slash != WideString::npos) {
        name.erase(0, slash + 1);
    }
    if (name.size() >= 2 && IsLetter(name[0]) && name[1] == u':') {
        name.erase(0, 2);
    }
    // A name of dots alone is erased whole and ends as the fallback name.
    name.erase(0, name.find_first_not_of(u'.') == WideString::npos ? name.size() : name.find_first_not_of(u'.'));
    name = FitNameLength(name);
    return name.empty() ? WideString(u"received_file") : name;
}

std::string DCCAckBytes(std::int64_t length)
{
    // A length of 0x100000102 keeps 0x00000102 and gives the bytes 00 00 01 02.
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(length) & 0xFFFFFFFFu);
    return {static_cast<char>(low >> 24), static_cast<char>((low >> 16) & 0xFF), static_cast<char>((low >> 8) & 0xFF),
            static_cast<char>(low & 0xFF)};
}

std::int64_t DCCAckedCount(std::uint32_t ack, std::int64_t sent)
{
    constexpr std::int64_t wrap = std::int64_t{1} << 32;
    // The ack gets the upper half of sent; a result above sent means it was made before the last
    // wrap. With sent 0x100001000 and ack 0xFFFFF000, 0x1FFFFF000 is too large and becomes
    // 0xFFFFF000. The second test below keeps the count from going negative.
    std::int64_t count = (sent & ~(wrap - 1)) | static_cast<std::int64_t>(ack);
    if (count > sent && count >= wrap) {
        count -= wrap;
    }
    return count;
}

// --- the threads' common part -----------------------------------------------------------------------

TDCCWorker::~TDCCWorker()
{
    // Only a fallback: the body uses members of the derived class, which are already destroyed
    // here.
    Join();
}

void TDCCWorker::Launch(std::function<void()> body)
{
    FThread = std::thread([this, body = std::move(body)] {
        // The end is marked after the body, and so after its last report, because an ended send
        // thread may be deleted by the server.
        body();
        MarkEnded();
    });
}

void TDCCWorker::Join()
{
    Terminate();
    if (FThread.joinable()) {
        FThread.join();
    }
}

void TDCCWorker::Report(const std::function<void()>& event)
{
    if (Terminated() || !FMainThread) {
        return;
    }
    // Checked again on the main thread: the user may have stopped us while the hand-off waited.
    FMainThread->RunAndWait([&] {
        if (!Terminated()) {
            event();
        }
    });
}

bool TDCCWorker::ProgressDue()
{
    const auto now = std::chrono::steady_clock::now();
    // A true result uses up the interval, so callers test their other conditions first.
    if (now - FLastProgress < std::chrono::milliseconds(ProgressIntervalMs)) {
        return false;
    }
    FLastProgress = now;
    return true;
}

void TDCCWorker::SetErrnoError(int errnoValue)
{
    SetError(WinSockErrorNumber(errnoValue), posix::ErrnoText(errnoValue));
}

} // namespace ombrel
