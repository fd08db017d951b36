// The project reader under libFuzzer: any bytes given as a project file are read without a crash, a
// hang or unbounded memory (the sanitizers and the fuzzer's time and memory limits watch that), and
// whatever the reader built is saved, read again and saved again to the same bytes: a save never
// fails on what a load produced, and load-save-load loses nothing the first load kept.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "boards/BoardSelector.h"
#include "project/ProjectFile.h"

namespace {

QTemporaryDir *folder = nullptr;

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

[[noreturn]] void failed(const char *what, const QByteArray &first = {}, const QByteArray &second = {})
{
    std::fprintf(stderr, "fuzz_projectfile: %s\n--- first:\n%s\n--- second:\n%s\n", what, first.constData(),
                 second.constData());
    std::abort();
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No sound server: the engine plays on silently, and nothing reaches a real output.
    qputenv("PULSE_SERVER", "unix:/nonexistent/kavadeck-no-sound-server");
    qInstallMessageHandler(quiet);
    static int qtArgc = 1;
    static char *qtArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    new QApplication(qtArgc, qtArgv);
    folder = new QTemporaryDir;
    QDir(folder->path()).mkpath(QStringLiteral("a"));
    QDir(folder->path()).mkpath(QStringLiteral("b"));
    qputenv("APPDATA", QFile::encodeName(folder->path())); // log lines stay in the run's folder
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDir dir(folder->path());
    const QString input = dir.filePath(QStringLiteral("Show.kvd"));
    const QString first = dir.filePath(QStringLiteral("a/Show.kvd"));
    const QString second = dir.filePath(QStringLiteral("b/Show.kvd"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            failed("cannot write the input file");
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    {
        BoardSelector loaded;
        ProjectFile::load(&loaded, input);
        QString part;
        if (!ProjectFile::save(&loaded, first, &part))
            failed(qPrintable(QStringLiteral("the first save failed at ") + part));
    }
    settle();
    {
        BoardSelector again;
        int skipped = 0;
        if (!ProjectFile::load(&again, first, nullptr, &skipped))
            failed("a saved project did not load", readAll(first));
        if (skipped != 0)
            failed("a saved project held more boards than are read", readAll(first));
        if (!ProjectFile::save(&again, second))
            failed("the second save failed");
    }
    settle();
    const QByteArray a = readAll(first);
    const QByteArray b = readAll(second);
    if (a != b)
        failed("load-save-load changed the project", a, b);
    return 0;
}
