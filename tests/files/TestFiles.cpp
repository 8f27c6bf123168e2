// Settings files read with a bound, and outputs that never replace a special file.
#include "files/ConfigFile.h"
#include "files/DiskSync.h"
#include "files/Landing.h"
#include "files/OutputFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using files::ConfigRead;

namespace
{

// The placeholder tells a file that cannot be opened from one that is merely empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Follows symbolic links and returns 0 if the file cannot be reached. Comparing the number before
// and after a write tells a file that was replaced from one that was written over.
ino_t inode(const QString& path)
{
    struct stat info {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Points descriptor 1 at another file while it lives.
class StandardOutputTo
{
  public:
    // Keeps a duplicate of the real standard output, so that the destructor can put it back on
    // descriptor 1.
    explicit StandardOutputTo(int fd) : m_saved(::dup(1))
    {
        // Text still buffered in stdio belongs to the old output; without the flush it would end
        // up in the file that descriptor 1 is about to name.
        std::fflush(stdout);
        ::dup2(fd, 1);
    }
    ~StandardOutputTo()
    {
        ::dup2(m_saved, 1);
        ::close(m_saved);
    }

  private:
    int m_saved;
};

// Stops at the first failure, so a short or failed write is never committed.
bool writeThrough(files::OutputFile& out, const QByteArray& data)
{
    return out.open() && out.device().write(data) == data.size() && out.commit();
}

} // namespace

class TestFiles : public QObject
{
    Q_OBJECT
  private slots:
    void configReads_data();
    void configReads();
    void aRegularFileIsReplacedWhole();
    void specialFilesAreWrittenWhereTheyStand();
    void aFullDeviceFailsAndStaysADevice();
    void standardOutputIsWrittenWhereItStands_data();
    void standardOutputIsWrittenWhereItStands();
    void syncReachesFilesAndFolders();
    void collisions_data();
    void collisions();
    void aLinkIsWrittenThrough();

  private:
    // One folder serves the whole class, so the tests that use it pick different file names.
    // collisions() needs fixed names and makes its own.
    QTemporaryDir m_dir;
};

void TestFiles::configReads_data()
{
    QTest::addColumn<QString>("kind");
    // The enum travels as an int, which QFETCH can handle without registering a type.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("regular") << "regular" << int(ConfigRead::Status::Read) << "";
    QTest::newRow("exactly the limit") << "limit" << int(ConfigRead::Status::Read) << "";
    QTest::newRow("missing") << "missing" << int(ConfigRead::Status::Missing) << "";
    // A link that leads nowhere counts as no settings file, the same as a missing one, and not as
    // a refusal.
    QTest::newRow("dangling link") << "dangling" << int(ConfigRead::Status::Missing) << "";
    QTest::newRow("one byte too large") << "large" << int(ConfigRead::Status::Refused) << "larger than 64 KiB";
    // Opening a FIFO without a writer can block and /dev/zero has no end, so both have to be
    // turned down by their type and not by reading them.
    QTest::newRow("FIFO") << "fifo" << int(ConfigRead::Status::Refused) << "a FIFO";
    QTest::newRow("link to /dev/zero") << "zero" << int(ConfigRead::Status::Refused) << "a character device";
    QTest::newRow("folder") << "folder" << int(ConfigRead::Status::Refused) << "a folder";
}

void TestFiles::configReads()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, mentions);
    const QString path = m_dir.filePath("settings-" + kind);
    QByteArray content;
    if (kind == "regular" || kind == "limit" || kind == "large") {
        // The comparison adds 1 for "large" and 0 for "limit", which puts the two files on either
        // side of the bound: the full limit is read, one byte more is refused.
        content = kind == "regular" ? QByteArray("COM1 = /dev/ttyUSB0\n")
                                    : QByteArray(files::kConfigFileLimit + (kind == "large"), 'x');
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(m_dir.filePath("nothing"), path));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    }
    QElapsedTimer clock;
    clock.start();
    const ConfigRead read = files::readConfigFile(path);
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(int(read.status), status);
    // A file over the limit yields no bytes at all, not its first part, since half a settings file
    // could pass for a whole one. For the kinds without content, the expectation is empty as well.
    QCOMPARE(read.bytes, content.size() <= files::kConfigFileLimit ? content : QByteArray());
    if (!mentions.isEmpty())
        QVERIFY2(read.problem.contains(mentions) && read.problem.contains(path), qPrintable(read.problem));
}

void TestFiles::aRegularFileIsReplacedWhole()
{
    const QString path = m_dir.filePath("report.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Noted before the write. A file renamed into place was created while the old one still
    // existed, so the two cannot share an inode number.
    const ino_t before = inode(path);
    files::OutputFile out(path);
    QVERIFY(out.replacedWhole());
    QVERIFY(writeThrough(out, "new"));
    QCOMPARE(readAll(path), QByteArray("new"));
    QVERIFY(inode(path) != before); // renamed into place, not written over

    // A name with nothing behind it yet is handled like a regular file.
    files::OutputFile fresh(m_dir.filePath("fresh.csv"));
    QVERIFY(fresh.replacedWhole());
    QVERIFY(writeThrough(fresh, "first"));
    QCOMPARE(readAll(m_dir.filePath("fresh.csv")), QByteArray("first"));
}

void TestFiles::specialFilesAreWrittenWhereTheyStand()
{
    const QString fifo = m_dir.filePath("pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The reader has to be open first, because opening a FIFO for writing waits for one.
    // O_NONBLOCK lets this open succeed although nobody writes yet.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    files::OutputFile toFifo(fifo);
    QVERIFY(!toFifo.replacedWhole());
    QVERIFY2(writeThrough(toFifo, "through the pipe"), qPrintable(toFifo.errorString()));
    char buffer[64] = {};
    // "through the pipe" has 16 characters, and they wait in the FIFO's buffer until this read.
    // The rest of the zeroed array terminates the string compared next.
    QCOMPARE(::read(reader, buffer, sizeof buffer), ssize_t(16));
    QCOMPARE(QByteArray(buffer), QByteArray("through the pipe"));
    ::close(reader);
    struct stat info {
    };
    // Still a FIFO: renaming a finished file over it would have left a regular file and cut off
    // the reader.
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));

    files::OutputFile toNull("/dev/null");
    QVERIFY(!toNull.replacedWhole());
    QVERIFY(writeThrough(toNull, "gone"));
    QCOMPARE(::stat("/dev/null", &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
}

void TestFiles::aFullDeviceFailsAndStaysADevice()
{
    // Linux opens /dev/full without complaint and fails each write for lack of space, which gives
    // a full disk on demand.
    files::OutputFile out("/dev/full");
    QVERIFY(!out.replacedWhole());
    QVERIFY(out.open());
    // The write itself reports the failure, so no buffer is holding the byte back until commit().
    QCOMPARE(out.device().write("x"), qint64(-1));
    QVERIFY2(out.errorString().contains("No space"), qPrintable(out.errorString()));
    struct stat info {
    };
    QCOMPARE(::stat("/dev/full", &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
}

void TestFiles::standardOutputIsWrittenWhereItStands_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("-") << "-";
    QTest::newRow("/dev/stdout") << "/dev/stdout";
    QTest::newRow("/dev/fd/1") << "/dev/fd/1";
}

// Standard output redirected with >> to a file: the output follows what is there.
void TestFiles::standardOutputIsWrittenWhereItStands()
{
    QFETCH(QString, name);
    // The hash stands in for the name, whose slashes, as in "/dev/fd/1", cannot be part of a file
    // name.
    const QString log = m_dir.filePath("log-" + QString::number(qHash(name)));
    QFile old(log);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("before\n");
    old.close();
    // With O_APPEND each write goes to the end of the file, as after >>, so "before" must survive.
    const int appended = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND);
    QVERIFY(appended >= 0);
    {
        // The inner block ends the redirection before the file is read, and before later test
        // messages could be printed into it.
        StandardOutputTo redirect(appended);
        files::OutputFile out(name);
        QVERIFY(!out.replacedWhole());
        QVERIFY(writeThrough(out, "after\n"));
    }
    ::close(appended);
    QCOMPARE(readAll(log), QByteArray("before\nafter\n"));
    if (name == "-")
        QCOMPARE(files::OutputFile(name).displayName(), QString("standard output"));
}

// A file and a folder are synced alike; nothing there is told apart from a failure.
void TestFiles::syncReachesFilesAndFolders()
{
    const QString file = m_dir.filePath("written");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write("data") == 4);
    out.close();
    // The result is 0 or an errno value, so a caller can treat ENOENT differently from a real
    // failure to sync.
    QCOMPARE(files::syncToDisk(file), 0);
    QCOMPARE(files::syncToDisk(m_dir.path()), 0);
    QCOMPARE(files::syncToDisk(m_dir.filePath("absent")), ENOENT);
}

void TestFiles::collisions_data()
{
    QTest::addColumn<QString>("output"); // under the case's folder, which holds table.db and table.db-wal
    QTest::addColumn<QString>("hit");    // the guarded file hit, or empty
    QTest::addColumn<int>("way");
    // The last column matters only where a guarded file is hit; in the rows with an empty hit it
    // is filled in and not compared.
    const int directly = int(files::Collision::Way::Directly);
    const int link = int(files::Collision::Way::ThroughLink);
    const int same = int(files::Collision::Way::SameFile);
    QTest::newRow("the file") << "table.db"
                              << "table.db" << directly;
    QTest::newRow("by a longer path") << "sub/../table.db"
                                      << "table.db" << directly;
    // A guarded name counts even if no file is there: SQLite would take an output written under it
    // for its own journal.
    QTest::newRow("its journal, not there") << "table.db-journal"
                                            << "table.db-journal" << directly;
    QTest::newRow("a link to it") << "link.csv"
                                  << "table.db" << link;
    QTest::newRow("a chain of links") << "chain.csv"
                                      << "table.db" << link;
    // Writing through this link would create table.db-shm, so a missing target does not make the
    // link harmless.
    QTest::newRow("a dangling link to its shm") << "to-shm.csv"
                                                << "table.db-shm" << link;
    // The linked part is a folder on the way and the last name is no link, so this counts as
    // naming the file directly.
    QTest::newRow("through a linked folder") << "folder-link/table.db-wal"
                                             << "table.db-wal" << directly;
    // A hard link leaves no path to follow; it can be recognised only by being the same file on
    // disk.
    QTest::newRow("a hard link") << "hard.csv"
                                 << "table.db" << same;
    QTest::newRow("another file") << "report.csv"
                                  << "" << directly;
    QTest::newRow("a link to another file") << "other-link.csv"
                                            << "" << directly;
    QTest::newRow("a file of the same name elsewhere") << "sub/table.db"
                                                       << "" << directly;
}

void TestFiles::collisions()
{
    QFETCH(QString, output);
    QFETCH(QString, hit);
    QFETCH(int, way);
    QTemporaryDir dir;
    const auto at = [&](const QString& name) { return dir.filePath(name); };
    // Only these exist. The -shm and -journal names stay without a file, which is what the rows
    // about missing files depend on.
    for (const QString& name : QStringList{"table.db", "table.db-wal", "report.csv"}) {
        QFile file(at(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    }
    QVERIFY(QDir().mkpath(at("sub")));
    QVERIFY(QFile::link(at("table.db"), at("link.csv")));
    QVERIFY(QFile::link("link.csv", at("chain.csv"))); // relative, as ln -s makes it
    QVERIFY(QFile::link(at("table.db-shm"), at("to-shm.csv")));
    QVERIFY(QFile::link(dir.path(), at("folder-link")));
    QVERIFY(QFile::link(at("report.csv"), at("other-link.csv")));
    // QFile::link() makes symbolic links on Unix, so the hard link needs the system call.
    QCOMPARE(::link(QFile::encodeName(at("table.db")).constData(), QFile::encodeName(at("hard.csv")).constData()), 0);

    QStringList guarded;
    for (const QString& suffix : QStringList{"", "-wal", "-shm", "-journal"})
        guarded << at("table.db" + suffix);
    const std::optional<files::Collision> found = files::collision(at(output), guarded);
    // The file reported is the guarded one, not the name the user typed: "chain.csv" leads over
    // "link.csv" to "table.db", and that is what the message can name.
    QCOMPARE(found ? found->file : QString(), hit.isEmpty() ? QString() : at(hit));
    if (found)
        QCOMPARE(int(found->way), way);
}

// A name that is a symbolic link writes the file at the end of its links; the link stays.
void TestFiles::aLinkIsWrittenThrough()
{
    const QString target = m_dir.filePath("kept.csv");
    const QString link = m_dir.filePath("latest.csv");
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    QVERIFY(QFile::link(target, link));
    QCOMPARE(files::landingPath(link), target);
    files::OutputFile out(link);
    // The answer concerns the file at the end of the links, a regular one here. It is replaced
    // whole while the link in front of it stays.
    QVERIFY(out.replacedWhole());
    QVERIFY(writeThrough(out, "new"));
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(readAll(target), QByteArray("new"));

    // A link to nothing yet makes the file it names.
    const QString dangling = m_dir.filePath("next.csv");
    // The target does not exist, so the write has to create "made.csv" and must not put a regular
    // file in the link's place.
    QVERIFY(QFile::link(m_dir.filePath("made.csv"), dangling));
    files::OutputFile fresh(dangling);
    QVERIFY(writeThrough(fresh, "made"));
    QVERIFY(QFileInfo(dangling).isSymLink());
    QCOMPARE(readAll(m_dir.filePath("made.csv")), QByteArray("made"));
}

QTEST_GUILESS_MAIN(TestFiles)
#include "TestFiles.moc"
