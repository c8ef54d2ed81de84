#pragma once

#include <SetListPlayer.h>

#include <QString>

namespace velkor {

// The set list's part of velkor.conf:
//
//     [setlist]
//     file=/home/me/show.vks      the set list last used, opened again at the next start
//     nextController=80           0..127; absent or -1: off
//     previousController=81
//     selectChannel=16            1..16; absent or 0: off
//
// An empty path reads as nothing and writes nothing (tests, and no user folder).
struct SetListSettings {
    QString file;
    SetListControls controls;

    static SetListSettings Read(const QString& path);
    // Writes these keys and keeps every other key of the file.
    void Write(const QString& path) const;
};

} // namespace velkor
