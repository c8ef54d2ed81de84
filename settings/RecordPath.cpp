#include "RecordPath.h"

#include "FileAccess.h"
#include "Utf8Path.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace velkor {

namespace {

// PathText cuts at 255 bytes and backs off over at most three continuation bytes, so a cut
// text is never shorter than this. Shorter texts are whole paths.
constexpr std::size_t kShortestCutText = 252;

// Paths by the text kept for them, for texts of kShortestCutText bytes and more.
class LongPaths {
public:
    void Remember(const std::string& text, const std::filesystem::path& path)
    {
        const std::lock_guard lock(mutex_);
        std::vector<std::filesystem::path>& paths = paths_[text];
        if (std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }

    std::optional<std::filesystem::path> Only(const std::string& text) const
    {
        const std::lock_guard lock(mutex_);
        const auto found = paths_.find(text);
        if (found == paths_.end() || found->second.size() != 1)
            return std::nullopt;
        return found->second.front();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::filesystem::path>, std::less<>> paths_;
};

LongPaths& Remembered()
{
    static LongPaths paths;
    return paths;
}

} // namespace

std::string RecordPathText(const std::filesystem::path& path)
{
    std::string text = PathText(path);
    if (text.size() >= kShortestCutText)
        Remembered().Remember(text, path);
    return text;
}

std::optional<std::filesystem::path> RecordPathOf(std::string_view text)
{
    if (text.size() < kShortestCutText)
        return PathFromText(text);
    return Remembered().Only(std::string(text));
}

} // namespace velkor
