/*
 * Converts between UTF-8 text and filesystem paths by way of char8_t strings, which the standard
 * library takes as UTF-8 on every platform.
 */
#include "Utf8Path.h"

#include <exception>

namespace velkor {

std::filesystem::path PathFromUtf8(std::string_view utf8)
{
    const std::u8string text(utf8.begin(), utf8.end());
#ifdef _WIN32
    try {
        return std::filesystem::path(text);
    } catch (const std::exception&) {
        std::wstring latin1;
        latin1.reserve(utf8.size());
        // Going through unsigned char turns byte 0xFC into U+00FC; a signed char would be
        // sign-extended.
        for (const char c : utf8)
            latin1.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
        return std::filesystem::path(latin1);
    }
#else
    return std::filesystem::path(text);
#endif
}

std::string Utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return { text.begin(), text.end() };
}

} // namespace velkor
