// Writes the program's pictures for installing: velkor-SIZE.png (the icon at every installed
// size), keyboard.png, and velkor.ico (16 to 256 pixels, for the Windows program's
// resources), into the folder given.
#include "Resources.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

namespace {

void PutLe(QByteArray& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// An icon file whose images are PNG-compressed (read by Windows Vista and later): a 6-byte
// header, a 16-byte entry per image, then the images.
bool SaveIco(const QString& path, std::initializer_list<int> sizes)
{
    std::vector<QByteArray> images;
    for (const int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !velkor::ProgramIconImage(size).save(&buffer, "PNG"))
            return false;
        images.push_back(png);
    }
    QByteArray out;
    PutLe(out, 0, 2); // reserved
    PutLe(out, 1, 2); // type: icon
    PutLe(out, static_cast<std::uint32_t>(images.size()), 2);
    auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    auto size = sizes.begin();
    for (const QByteArray& png : images) {
        PutLe(out, static_cast<std::uint32_t>(*size), 1); // width
        PutLe(out, static_cast<std::uint32_t>(*size), 1); // height
        PutLe(out, 0, 1); // no palette
        PutLe(out, 0, 1); // reserved
        PutLe(out, 1, 2); // colour planes
        PutLe(out, 32, 2); // bits per pixel
        PutLe(out, static_cast<std::uint32_t>(png.size()), 4);
        PutLe(out, offset, 4);
        offset += static_cast<std::uint32_t>(png.size());
        ++size;
    }
    for (const QByteArray& png : images)
        out.append(png);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    bool ok = velkor::KeyboardPicture().save(dir.filePath(QStringLiteral("keyboard.png")))
        && SaveIco(dir.filePath(QStringLiteral("velkor.ico")), { 16, 32, 48, 256 });
    for (int size : velkor::kIconSizes)
        ok = velkor::ProgramIconImage(size).save(dir.filePath(QStringLiteral("velkor-%1.png").arg(size)))
            && ok;
    return ok ? 0 : 1;
}
