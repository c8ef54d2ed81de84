/*
 * Records a take in a buffered journal, reads it back and turns it into a MIDI file. After Create
 * has opened the file, Add packs events into the buffer, WriteBuffer hands that to the file, and
 * Flush also syncs it. Read undoes Add's packing and keeps the records before the first damaged
 * one. WriteSmf runs Read and ToSmf, then writes the result under a temporary name and renames it.
 */
#include "TakeJournal.h"

#include "SmfWriter.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace velkor {

namespace {

constexpr std::size_t kBufferLimit = std::size_t{ 256 } * 1024; // bytes kept before they are written

// Rotating the sum by one bit before each byte makes the order of the bytes count, and the nonzero
// start gives fourteen zero bytes the check 0x96, not 0. The text after a record is not covered.
unsigned char Check(const unsigned char* record) noexcept
{
    unsigned char sum = 0x5A;
    for (std::size_t i = 0; i < 14; ++i)
        sum = static_cast<unsigned char>((sum << 1 | sum >> 7) ^ record[i]);
    return sum;
}

// Must match the values of Kind: Read stops at the first record whose kind is not let in here.
bool KnownKind(unsigned char kind) noexcept { return kind >= 1 && kind <= 4; }

bool HasText(TakeJournal::Kind kind) noexcept
{
    return kind == TakeJournal::Kind::Marker || kind == TakeJournal::Kind::Text;
}

} // namespace

bool TakeJournal::Create(const std::filesystem::path& path, const AppendFileOpener& open)
{
    file_ = open(path, why_);
    if (file_ == nullptr)
        return false;
    buffer_.clear();
    // Add writes the buffer out once it reaches the limit, so while writes succeed there is room
    // for one more record of the largest size without reallocating.
    buffer_.reserve(kBufferLimit + kRecordSize + kMaxText);
    written_ = 0;
    buffer_.resize(kMagic.size());
    std::copy(kMagic.begin(), kMagic.end(), buffer_.begin());
    // Synced at once, so a disk that refuses data shows before the first event is recorded.
    return Flush();
}

bool TakeJournal::Add(std::int64_t ns, Kind kind, ShortMsg msg, std::string_view text)
{
    if (file_ == nullptr)
        return false;
    // The length has one byte in the record, hence the cut at 255. Text given with an In or Out
    // record is dropped.
    text = HasText(kind) ? text.substr(0, kMaxText) : std::string_view();
    unsigned char record[kRecordSize] = {};
    const auto time = static_cast<std::uint64_t>(ns);
    for (int i = 0; i < 8; ++i)
        record[i] = static_cast<unsigned char>(time >> (8 * i));
    for (int i = 0; i < 4; ++i)
        record[8 + i] = static_cast<unsigned char>(msg >> (8 * i));
    record[12] = static_cast<unsigned char>(kind);
    record[13] = static_cast<unsigned char>(text.size());
    record[14] = Check(record);
    // Byte 15 is still zero from the initializer; Read refuses a record where it is not.
    buffer_.insert(buffer_.end(), std::begin(record), std::end(record));
    buffer_.insert(buffer_.end(), text.begin(), text.end());
    // True can mean that the record is only in memory: it is on disk for certain only after a
    // Flush that succeeded.
    return buffer_.size() < kBufferLimit || WriteBuffer();
}

bool TakeJournal::WriteBuffer()
{
    if (buffer_.empty())
        return true;
    if (!file_->Write(buffer_.data(), buffer_.size())) {
        why_ = file_->Why();
        return false;
    }
    written_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool TakeJournal::Flush()
{
    if (file_ == nullptr)
        return false;
    if (!WriteBuffer())
        return false;
    // Needed even when the buffer was empty, as Add writes full buffers without syncing them.
    if (!file_->Sync()) {
        why_ = file_->Why();
        return false;
    }
    return true;
}

TakeJournal::Content TakeJournal::Read(const std::filesystem::path& path)
{
    Content content;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives no bytes, and so no records with complete false.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
        return content;
    std::size_t at = kMagic.size();
    while (at + kRecordSize <= bytes.size()) {
        const unsigned char* r = bytes.data() + at;
        if (!KnownKind(r[12]) || r[14] != Check(r) || r[15] != 0)
            return content;
        Record record;
        std::uint64_t time = 0;
        for (int i = 0; i < 8; ++i)
            time |= static_cast<std::uint64_t>(r[i]) << (8 * i);
        record.ns = static_cast<std::int64_t>(time);
        for (int i = 0; i < 4; ++i)
            record.msg |= static_cast<ShortMsg>(r[8 + i]) << (8 * i);
        record.kind = static_cast<Kind>(r[12]);
        const std::size_t length = r[13];
        // The length byte may reach past the end of a file that was cut off inside the text, so it
        // is tested before the text is read.
        if (at + kRecordSize + length > bytes.size())
            return content;
        record.text.assign(r + kRecordSize, r + kRecordSize + length);
        content.records.push_back(std::move(record));
        at += kRecordSize + length;
    }
    // A rest shorter than a record also ends the loop: 24 bytes (magic and one plain record) are
    // complete, 30 give the same record but are not.
    content.complete = at == bytes.size();
    return content;
}

std::vector<unsigned char> TakeJournal::ToSmf(const Content& content)
{
    // Output is stamped with the time it leaves at, which for a delayed layer on JACK lies
    // ahead of when it was handed over: each track is put in time order here.
    std::vector<const Record*> order;
    // Only pointers are sorted; they point into content.records, which must not change until the
    // loop below is done.
    order.reserve(content.records.size());
    for (const Record& record : content.records)
        order.push_back(&record);
    // Records of one time keep the order they were written in: their place in the vector.
    std::sort(order.begin(), order.end(),
        [](const Record* a, const Record* b) { return a->ns != b->ns ? a->ns < b->ns : a < b; });

    SmfWriter smf;
    const int in = smf.AddTrack("MIDI IN");
    const int out = smf.AddTrack("MIDI OUT");
    for (const Record* record : order) {
        // 1 ms is 1.92 ticks and becomes 2. A time before the take's start becomes tick 0.
        const std::int64_t tick = SmfWriter::Ticks(record->ns);
        switch (record->kind) {
        case Kind::In:
            smf.AddMessage(in, tick, record->msg);
            break;
        case Kind::Out:
            smf.AddMessage(out, tick, record->msg);
            break;
        case Kind::Marker:
            smf.AddMarker(tick, record->text);
            break;
        case Kind::Text:
            smf.AddText(tick, record->text);
            break;
        }
    }
    return smf.Bytes();
}

bool TakeJournal::WriteSmf(const std::filesystem::path& journal, const std::filesystem::path& mid,
    const AppendFileOpener& open, std::string& why)
{
    const std::vector<unsigned char> bytes = ToSmf(Read(journal));
    std::filesystem::path part = mid;
    // In the same folder as mid, so the rename does not have to cross file systems.
    part += ".part";
    std::error_code error;
    std::filesystem::remove(part, error);
    {
        // The scope closes the file before the rename, since Windows can refuse to rename a file
        // that is open; the reset below does the same before the removal.
        std::unique_ptr<AppendFile> file = open(part, why);
        if (file == nullptr)
            return false;
        if (!file->Write(bytes.data(), bytes.size()) || !file->Sync()) {
            why = file->Why();
            file.reset();
            std::filesystem::remove(part, error);
            return false;
        }
    }
    std::filesystem::rename(part, mid, error);
    if (error) {
        why = error.message();
        std::filesystem::remove(part, error);
        return false;
    }
    // Comes after the rename, because it is the new name in the folder that has to reach the disk.
    SyncFolder(mid.parent_path());
    return true;
}

} // namespace velkor
