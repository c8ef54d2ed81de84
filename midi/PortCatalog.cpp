/*
 * Keeps the latest listing of each direction and maps between the names the user sees and the
 * system's own port numbering. ListedNames strips the changing tail from system names and drops
 * the program's own ports, so a listed index need not equal a system index. FindListedPort turns
 * one into the other against a fresh system list.
 */
#include "PortCatalog.h"

#include "PortNames.h"

#include <algorithm>

namespace velkor {

PortCatalog::PortCatalog(std::string api, Lister lister)
    : api_(std::move(api))
    , lister_(std::move(lister))
{
}

int PortCatalog::Count(bool inputs)
{
    std::vector<std::string>& names = inputs ? inputs_ : outputs_;
    // Assigned only once the lister returns: if it throws, the previous listing stays.
    names = lister_(inputs);
    return static_cast<int>(names.size());
}

std::string PortCatalog::DisplayName(bool inputs, int index) const
{
    const std::vector<std::string>& names = Names(inputs);
    if (index < 0 || index >= static_cast<int>(names.size()))
        return {};
    return PortDisplayName(api_, names[static_cast<std::size_t>(index)]);
}

const std::string* PortCatalog::ForOpen(bool inputs, int index)
{
    if (Names(inputs).empty())
        Count(inputs);
    const std::vector<std::string>& names = Names(inputs);
    if (index < 0 || index >= static_cast<int>(names.size()))
        return nullptr;
    // Points into the stored listing, so the next Count of this direction invalidates it.
    return &names[static_cast<std::size_t>(index)];
}

bool PortNaming::Own(std::string_view stableName) const noexcept
{
    return PortClient(stableName) == ownClient;
}

std::string PortNaming::Listed(std::string_view systemName) const
{
    std::string name = stable(systemName);
    // Empty means "leave out", so a port whose stable name is empty is dropped too.
    if (name.empty() || Own(name))
        return {};
    return name;
}

std::string AlsaStableName(std::string_view systemName)
{
    return std::string(WithoutAlsaAddress(systemName));
}

std::string WinMmStableName(std::string_view systemName)
{
    std::size_t end = systemName.size();
    while (end > 0 && systemName[end - 1] >= '0' && systemName[end - 1] <= '9')
        --end;
    // The digits go only with a space before them: "Keys 1" gives "Keys", while "Port2" and "42"
    // stay whole.
    if (end < systemName.size() && end > 0 && systemName[end - 1] == ' ')
        return std::string(systemName.substr(0, end - 1));
    return std::string(systemName);
}

std::vector<std::string> ListedNames(const std::vector<std::string>& systemNames, const PortNaming& naming)
{
    std::vector<std::string> names;
    for (const std::string& systemName : systemNames)
        if (std::string name = naming.Listed(systemName); !name.empty())
            names.push_back(std::move(name));
    return names;
}

int FindListedPort(const std::vector<std::string>& listed, std::size_t index,
    const std::vector<std::string>& systemNames, const PortNaming& naming)
{
    if (index >= listed.size())
        return -1;
    const std::string& wanted = listed[index];
    const auto occurrence
        = std::count(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(index), wanted);
    long seen = 0;
    // seen advances only on a matching name. With A, B, A listed and index 2, occurrence is 1, so
    // the first A is passed over and the second returned.
    for (std::size_t i = 0; i < systemNames.size(); ++i)
        if (naming.stable(systemNames[i]) == wanted && seen++ == occurrence)
            return static_cast<int>(i);
    return -1;
}

} // namespace velkor
