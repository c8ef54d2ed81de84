#pragma once

// Permission cases of the tests (a write-protected file, a read-only folder) hold only for
// a user that the permissions bind: root may write everything. Run as root, such a case
// takes the effective user and group "nobody" for its critical part; the real user stays
// root, which also shows that a check asks the effective user's rights, as an open does.
#ifndef _WIN32

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace velkor::test {

class OrdinaryUser {
public:
    static constexpr uid_t kNobody = 65534;

    // The effective user while this lives: this process's own when it is not root,
    // "nobody" when it is and may become it.
    OrdinaryUser()
    {
        if (::geteuid() != 0) {
            bound_ = true;
            return;
        }
        groups_.resize(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
        if (!groups_.empty() && ::getgroups(static_cast<int>(groups_.size()), groups_.data()) < 0)
            groups_.clear();
        if (::setgroups(0, nullptr) == 0 && ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0) {
            switched_ = true;
            bound_ = true;
        } else {
            Restore();
        }
    }
    ~OrdinaryUser()
    {
        if (switched_)
            Restore();
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

    // Whether permissions bind the effective user now; when not, the case is skipped.
    bool Bound() const noexcept { return bound_; }
    static std::string WhyNot()
    {
        return "running as root, and the user nobody (65534) could not be taken on";
    }

    // Makes path (a file or folder made by the test) the user's, as the user would have
    // made it. Called before the user is taken on.
    static void Own(const std::filesystem::path& path)
    {
        if (::geteuid() == 0 && ::chown(path.c_str(), kNobody, kNobody) != 0) {
            // The case then fails on its own expectations.
        }
    }

private:
    void Restore() noexcept
    {
        if (::seteuid(0) != 0 || ::setegid(0) != 0) {
            // Cannot happen while the saved user is root.
        }
        if (::setgroups(groups_.size(), groups_.data()) != 0) {
            // The groups were root's own; nothing in the tests depends on them.
        }
    }

    std::vector<gid_t> groups_;
    bool switched_ = false;
    bool bound_ = false;
};

} // namespace velkor::test

#endif
