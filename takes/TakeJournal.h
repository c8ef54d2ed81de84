#pragma once

#include "ShortMsg.h"
#include "TakeFiles.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// One take while it is recorded: an append-only file of timestamped records that survives
// a crash, a kill or a power cut up to its last sync. It starts with kMagic; then records
// of 16 bytes (little-endian: time in ns from the take's start, 8 bytes; the message, 4;
// the kind, 1; the length of the text that follows, 1; a check byte over the 14 before
// it, 1; zero, 1), a text record followed by its bytes. A reader stops at the first
// record that is cut off or does not check: whatever the crash left half-written.
class TakeJournal {
public:
    static constexpr std::string_view kMagic = "VKTAKE1\n";
    static constexpr std::string_view kExtension = ".take";
    static constexpr std::size_t kRecordSize = 16;
    static constexpr std::size_t kMaxText = 255;

    enum class Kind : std::uint8_t { In = 1, Out = 2, Marker = 3, Text = 4 };

    struct Record {
        std::int64_t ns = 0;
        Kind kind = Kind::In;
        ShortMsg msg = 0;
        std::string text; // Marker and Text only
    };

    // What a journal holds, in the order it was written.
    struct Content {
        std::vector<Record> records;
        bool complete = false; // the file ended at a record's end
    };

    // Creates the journal; false with the reason in Why().
    bool Create(const std::filesystem::path& path, const AppendFileOpener& open);
    // Buffered; the buffer goes to the file when it grows large, and on Flush.
    bool Add(std::int64_t ns, Kind kind, ShortMsg msg, std::string_view text = {});
    // Writes the buffer and syncs the file.
    bool Flush();
    void Close() noexcept { file_.reset(); }
    bool Open() const noexcept { return file_ != nullptr; }
    const std::string& Why() const noexcept { return why_; }
    std::uint64_t BytesWritten() const noexcept { return written_; }

    static Content Read(const std::filesystem::path& path);
    // The journal's records as a Standard MIDI File (conductor, "MIDI IN", "MIDI OUT"),
    // each track in time order (records of one time in the order they were written).
    static std::vector<unsigned char> ToSmf(const Content& content);
    // Writes the take's .mid beside a temporary name, syncs it and gives it its name;
    // false with why when the file could not be written (the journal is then kept).
    static bool WriteSmf(const std::filesystem::path& journal, const std::filesystem::path& mid,
        const AppendFileOpener& open, std::string& why);

private:
    bool WriteBuffer();

    std::unique_ptr<AppendFile> file_;
    std::vector<unsigned char> buffer_;
    std::uint64_t written_ = 0;
    std::string why_;
};

} // namespace velkor
