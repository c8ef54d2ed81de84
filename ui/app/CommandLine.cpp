/*
 * Collects the arguments left for the program and makes file names absolute, both as UTF-8
 * strings.
 */
#include "CommandLine.h"

#include <Utf8Path.h>

#include <QCoreApplication>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace velkor {

std::vector<std::string> ArgumentsAfterQt(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
#ifdef Q_OS_WIN
    (void)argc;
    (void)argv;
    // Needs the application object to exist already; index 0 is the program path.
    const QStringList given = QCoreApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i)
        arguments.push_back(given[i].toStdString());
#else
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
#endif
    return arguments;
}

std::string AbsoluteFileName(const std::string& file)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(file), ec);
    // Only the name is worked out: the file need not exist, and on an error the name comes back as
    // given.
    return ec ? file : Utf8FromPath(absolute);
}

} // namespace velkor
