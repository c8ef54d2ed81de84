// Writes the program's pictures as PNG files for installing: velkor-SIZE.png (the icon at
// every installed size) and keyboard.png, into the folder given.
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
    bool ok = velkor::KeyboardPicture().save(dir.filePath(QStringLiteral("keyboard.png")));
    for (int size : velkor::kIconSizes)
        ok = velkor::ProgramIconImage(size).save(dir.filePath(QStringLiteral("velkor-%1.png").arg(size)))
            && ok;
    return ok ? 0 : 1;
}
