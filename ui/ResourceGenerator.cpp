// Writes the program's pictures as PNG files for installing: velkor-16.png and
// velkor-32.png (the icon) and keyboard.png, into the folder given.
#include "Resources.h"

#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    const bool ok = velkor::ProgramIconImage(16).save(dir.filePath(QStringLiteral("velkor-16.png")))
        && velkor::ProgramIconImage(32).save(dir.filePath(QStringLiteral("velkor-32.png")))
        && velkor::KeyboardPicture().save(dir.filePath(QStringLiteral("keyboard.png")));
    return ok ? 0 : 1;
}
