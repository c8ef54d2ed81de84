// The built program answers --help, -h, --version and unknown options on its own, with no
// display to open: the environment it runs in here has none, so a program that reached for
// one would fail instead of printing. Qt's own options are passed by; a start that needs a
// window says it has no display and ends, instead of being aborted by Qt.
#include <ProgramOptions.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class ProgramOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void readsTheArguments_data();
    void readsTheArguments();

private:
    QTemporaryDir dir_;
    QString program_;
};

void ProgramOptionsTest::initTestCase()
{
    // A copy in a folder of the test's own, writable and without a velkor.ini: the usage
    // names the user's folder, where a first start keeps the file.
    QVERIFY(dir_.isValid());
    program_ = dir_.filePath(QStringLiteral("velkor"));
    QVERIFY(QFile::copy(QStringLiteral(VELKOR_PROGRAM), program_));
}

void ProgramOptionsTest::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // what standard output starts with
    QTest::addColumn<QString>("err"); // what standard error starts with
    const QString usage = QStringLiteral("Usage: velkor [OPTION] [FILE]...\n");
    QTest::newRow("--help") << QStringList{ "--help" } << 0 << usage << QString();
    QTest::newRow("-h") << QStringList{ "-h" } << 0 << usage << QString();
    QTest::newRow("--help after a file") << QStringList{ "piano.vki", "--help" } << 0 << usage << QString();
    QTest::newRow("--version") << QStringList{ "--version" } << 0
                               << QStringLiteral("velkor " VELKOR_VERSION "\n") << QString();
    QTest::newRow("unknown option") << QStringList{ "--bogus" } << 2 << QString()
                                    << QStringLiteral("velkor: unknown option '--bogus'\n") + usage;
    QTest::newRow("unknown short option") << QStringList{ "-x", "piano.vki" } << 2 << QString()
                                          << QStringLiteral("velkor: unknown option '-x'\n") + usage;
    QTest::newRow("Qt's options and their values before --help") << QStringList{ "-style", "Fusion",
        "-reverse", "--platform", "xcb", "-qwindowtitle", "--bogus", "--help" }
                                                                 << 0 << usage << QString();
    QTest::newRow("unknown after Qt's") << QStringList{ "-reverse", "--bogus" } << 2 << QString()
                                        << QStringLiteral("velkor: unknown option '--bogus'\n") + usage;
    const QString noDisplay = QStringLiteral("velkor: no display to open the window on: set DISPLAY, "
                                             "WAYLAND_DISPLAY or QT_QPA_PLATFORM");
    QTest::newRow("no display") << QStringList{ "piano.vki" } << 1 << QString() << noDisplay;
    QTest::newRow("no display, Qt's options")
        << QStringList{ "-style", "Fusion" } << 1 << QString() << noDisplay;
}

void ProgramOptionsTest::answersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir home;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    QProcess velkor;
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data"))); // its takes
    velkor.setProcessEnvironment(environment); // no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM
    velkor.start(program_, arguments);
    QVERIFY(velkor.waitForFinished(30000));
    QCOMPARE(velkor.exitStatus(), QProcess::NormalExit);
    const QString stdOut = QString::fromUtf8(velkor.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(velkor.readAllStandardError());
    QCOMPARE(velkor.exitCode(), exitCode);
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), qPrintable(stdErr));
    if (exitCode == 1)
        QCOMPARE(stdErr.count(QLatin1Char('\n')), 1); // one line, not Qt's abort
    const QString usage = stdOut + stdErr;
    if (!usage.contains(QLatin1String("Usage:")))
        return;
    // What the usage must tell: the files the program opens, where its two files are for
    // this user, the environment it reads.
    for (const char* text :
        { ".vki", ".vkk", ".vka", "QT_SCALE_FACTOR", "XDG_CONFIG_HOME", "pw-jack velkor" })
        QVERIFY2(usage.contains(QLatin1String(text)), text);
    QVERIFY2(usage.contains(home.filePath(QStringLiteral("config/velkor/velkor.ini"))), qPrintable(usage));
    QVERIFY2(usage.contains(home.filePath(QStringLiteral("config/velkor/velkor.conf"))), qPrintable(usage));
}

void ProgramOptionsTest::readsTheArguments_data()
{
    // What is left for the program once Qt's options are skipped: files as given, in order.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("newInstance");
    QTest::addColumn<bool>("platform");
    QTest::newRow("files as given") << QStringList{ "a b.vki", "live\" b.vki", "-" }
                                    << QStringList{ "a b.vki", "live\" b.vki", "-" } << false << false;
    QTest::newRow("Qt's values are no files") << QStringList{ "-style", "Fusion", "x.vka", "-platform",
        "offscreen", "--stylesheet=s.qss", "-reverse" }
                                              << QStringList{ "x.vka" } << false << true;
    QTest::newRow("after --, options are files") << QStringList{ "--new-instance", "--", "--help", "-style" }
                                                 << QStringList{ "--help", "-style" } << true << false;
    QTest::newRow("an empty argument names no file")
        << QStringList{ "", "x.vki" } << QStringList{ "x.vki" } << false << false;
    QTest::newRow("a value-taking option last")
        << QStringList{ "x.vki", "-style" } << QStringList{ "x.vki" } << false << false;
}

void ProgramOptionsTest::readsTheArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    QFETCH(bool, newInstance);
    QFETCH(bool, platform);
    std::vector<std::string> given;
    for (const QString& argument : arguments)
        given.push_back(argument.toStdString());
    const velkor::ProgramOptions options = velkor::ReadProgramOptions(given);
    QCOMPARE(int(options.action), int(velkor::StartAction::Run));
    QStringList got;
    for (const std::string& file : options.files)
        got.append(QString::fromStdString(file));
    QCOMPARE(got, files);
    QCOMPARE(options.newInstance, newInstance);
    QCOMPARE(options.platformGiven, platform);
}

QTEST_GUILESS_MAIN(ProgramOptionsTest)
#include "ProgramOptionsTest.moc"
