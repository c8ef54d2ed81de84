// The text behind --help and the manual page: every entry reaches both, the usage fits a
// terminal of 80 columns, and the manual page is roff that the man macros take as it is meant.
#include <HelpText.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

#include <string>

using namespace velkor;

class HelpTextTest : public QObject {
    Q_OBJECT
private slots:
    void usageFitsATerminal();
    void everyEntryInBothTexts();
    void manPageRoff();
};

void HelpTextTest::usageFitsATerminal()
{
    const QString usage
        = QString::fromStdString(help::UsageText("/opt/velkor/velkor.ini", "/home/a/velkor.conf"));
    QVERIFY(usage.startsWith(QLatin1String("Usage: velkor [OPTION] [FILE]...\n")));
    QVERIFY(usage.endsWith(QLatin1Char('\n')));
    for (const QString& line : usage.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 79, qPrintable(line));
    QVERIFY(usage.contains(QLatin1String("\n               Here: /opt/velkor/velkor.ini\n")));
    QVERIFY(usage.contains(QLatin1String("Here: /home/a/velkor.conf\n")));
}

void HelpTextTest::everyEntryInBothTexts()
{
    const std::string usage = help::UsageText("", "");
    const std::string man = help::ManPage("1.23.02", "2026-12-22");
    for (const help::Section& section : help::Sections()) {
        QVERIFY(man.find(".SH " + std::string(section.manTitle) + "\n") != std::string::npos);
        for (const help::Entry& entry : section.entries) {
            QVERIFY2(usage.find("  " + std::string(entry.term) + ' ') != std::string::npos
                    || usage.find("  " + std::string(entry.term) + '\n') != std::string::npos,
                entry.term.data());
            std::string roff(entry.term);
            for (std::size_t at = 0; (at = roff.find('-', at)) != std::string::npos; at += 2)
                roff.insert(at, 1, '\\');
            QVERIFY2(man.find(".TP\n.B " + roff + "\n") != std::string::npos, roff.c_str());
        }
    }
}

void HelpTextTest::manPageRoff()
{
    const QString man = QString::fromStdString(help::ManPage("1.23.02", "2026-12-22"));
    QVERIFY(
        man.startsWith(QLatin1String(".TH VELKOR 1 \"2026-12-22\" \"velkor 1.23.02\" \"User Commands\"\n")));
    for (const QString& line : man.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Text lines never start as a request would, and every hyphen is a minus sign
        // (plain hyphens would print as dashes in options), outside the requests' names.
        if (!line.startsWith(QLatin1Char('.')))
            QVERIFY2(!line.startsWith(QLatin1Char('\'')), qPrintable(line));
        QVERIFY2(!line.contains(QRegularExpression(QStringLiteral("[^\\\\]-")))
                || line.startsWith(QLatin1String(".TH")),
            qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(HelpTextTest)
#include "HelpTextTest.moc"
