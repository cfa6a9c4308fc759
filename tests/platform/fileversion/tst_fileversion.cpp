// The file-version stand-in reads product and file version apart, and tells a missing file, a
// file without version data and unreadable version data from one another.
#include <QtTest>

#include "FileVersionReader.h"
#include "VersionFileReader.h"

#include <QFile>
#include <QTemporaryDir>

using ZslPlatform::FileVersionInfo;
using ZslPlatform::FileVersionReader;
using Status = ZslPlatform::FileVersionReader::Status;

// Checks the version reader against small text files made on the spot. A table row supplies the
// bytes, write() puts them into one file in a temporary folder, and read() turns them into a
// status and a FileVersionInfo. Good contents must yield both versions and the size; bad contents
// must yield the expected status and leave the passed info as it was. The rows share one path, and
// each overwrites what the row before it left there.
Q_DECLARE_METATYPE(ZslPlatform::FileVersionReader::Status)

class tst_FileVersion : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void versionsAreReadApart_data();
    void versionsAreReadApart();
    void badVersionDataIsReported_data();
    void badVersionDataIsReported();
    void missingFileAndFolderAreReported();

private:
    QString write(const QByteArray &content);
    QTemporaryDir dir_;
};

void tst_FileVersion::initTestCase()
{
    QVERIFY(dir_.isValid());
}

// A failed or short write ends the program through qFatal, because QVERIFY returns without a value
// and so cannot stand in a function that returns a string.
QString tst_FileVersion::write(const QByteArray &content)
{
    const QString path = dir_.filePath(QStringLiteral("zsl_version.dll"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write the version file");
    // Leaving the function destroys the QFile, which flushes and closes it, so the caller can read
    // the bytes through the path at once.
    return path;
}

void tst_FileVersion::versionsAreReadApart_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("file");

    QTest::newRow("product and file version differ")
        << QByteArray("ZSL-VERSION-INFO 1\nProductVersion=1.2.0.13\nFileVersion=1.2.7.99\n")
        << "1.2.0.13" << "1.2.7.99";
    QTest::newRow("file version first, CRLF, comments, names in any case")
        << QByteArray("ZSL-VERSION-INFO 1\r\n# built by hand\r\n\r\nfileversion = 4.3.2.1\r\nPRODUCTVERSION = 5.6.7.8\r\n")
        << "5.6.7.8" << "4.3.2.1";
    // 65535 is the largest value 16 bits hold. The last line has no line feed, so the end of the
    // file must complete an entry too.
    QTest::newRow("the extremes of each number")
        << QByteArray("ZSL-VERSION-INFO 1\nProductVersion=0.0.0.0\nFileVersion=65535.65535.65535.65535")
        << "0.0.0.0" << "65535.65535.65535.65535";
    // The parts are decimal numbers, not text: 013 has to come back as 13, not as the octal 11.
    QTest::newRow("leading zeros") << QByteArray("ZSL-VERSION-INFO 1\nProductVersion=01.002.0.013\nFileVersion=0.0.0.1\n")
                                   << "1.2.0.13" << "0.0.0.1";
}

void tst_FileVersion::versionsAreReadApart()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, product);
    QFETCH(QString, file);
    FileVersionInfo info;
    QCOMPARE(FileVersionReader::open()->read(write(content), info), Status::Ok);
    QCOMPARE(FileVersionInfo::toString(info.productVersion()), product);
    QCOMPARE(FileVersionInfo::toString(info.fileVersion()), file);
    // The size covers the whole file, marker line included: 19 + 24 + 21 = 64 bytes for the first
    // row.
    QCOMPARE(info.dataSize(), qint64(content.size()));
}

void tst_FileVersion::badVersionDataIsReported_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Status>("status");

    // Contents without the exact marker line carry no version data; in the rows where that line is
    // right, what is wrong after it makes the file Unreadable.
    QTest::newRow("empty file") << QByteArray() << Status::NoVersionData;
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    QTest::newRow("a library without version data") << QByteArray("\x7f" "ELF\x02\x01\x01", 7) << Status::NoVersionData;
    QTest::newRow("another marker version") << QByteArray("ZSL-VERSION-INFO 2\nProductVersion=1.0.0.0\nFileVersion=1.0.0.0\n")
                                            << Status::NoVersionData;
    QTest::newRow("marker only") << QByteArray("ZSL-VERSION-INFO 1\n") << Status::Unreadable;
    QTest::newRow("file version missing") << QByteArray("ZSL-VERSION-INFO 1\nProductVersion=1.2.0.13\n") << Status::Unreadable;
    QTest::newRow("product version missing") << QByteArray("ZSL-VERSION-INFO 1\nFileVersion=1.2.0.13\n") << Status::Unreadable;
    QTest::newRow("three numbers") << QByteArray("ZSL-VERSION-INFO 1\nProductVersion=1.2.0\nFileVersion=1.2.0.13\n")
                                   << Status::Unreadable;
    QTest::newRow("five numbers") << QByteArray("ZSL-VERSION-INFO 1\nProductVersion=1.2.0.13.1\nFileVersion=1.2.0.13\n")
                                  << Status::Unreadable;
    QTest::newRow("number above 16 bits") << QByteArray("ZSL-VERSION-INFO 1\nProductVersion=1.65536.0.0\nFileVersion=1.2.0.13\n")
                                          << Status::Unreadable;
    QTest::newRow("negative number") << QByteArray("ZSL-VERSION-INFO 1\nProductVersion=1.-2.0.0\nFileVersion=1.2.0.13\n")
                                     << Status::Unreadable;
    QTest::newRow("empty part") << QByteArray("ZSL-VERSION-INFO 1\nProductVersion=1..0.0\nFileVersion=1.2.0.13\n")
                                << Status::Unreadable;
    QTest::newRow("product version twice")
        << QByteArray("ZSL-VERSION-INFO 1\nProductVersion=1.0.0.0\nProductVersion=2.0.0.0\nFileVersion=1.2.0.13\n")
        << Status::Unreadable;
    QTest::newRow("unknown entry") << QByteArray("ZSL-VERSION-INFO 1\nProductVersion=1.0.0.0\nFileVersion=1.2.0.13\nVendor=x\n")
                                   << Status::Unreadable;
    QTest::newRow("line without equals sign")
        << QByteArray("ZSL-VERSION-INFO 1\nProductVersion 1.0.0.0\nFileVersion=1.2.0.13\n") << Status::Unreadable;
    QTest::newRow("far too large") << QByteArray("ZSL-VERSION-INFO 1\n") + QByteArray(70000, '#') << Status::Unreadable;
}

void tst_FileVersion::badVersionDataIsReported()
{
    QFETCH(QByteArray, content);
    QFETCH(Status, status);
    // The three values are non-zero and differ from one another, so a read that clears, swaps or
    // partly fills the info before it fails shows up in the comparisons below.
    const FileVersionInfo untouched({9, 9, 9, 9}, {8, 8, 8, 8}, 42);
    FileVersionInfo info = untouched;
    QCOMPARE(FileVersionReader::open()->read(write(content), info), status);
    QCOMPARE(info.productVersion(), untouched.productVersion());
    QCOMPARE(info.fileVersion(), untouched.fileVersion());
    QCOMPARE(info.dataSize(), untouched.dataSize());
}

void tst_FileVersion::missingFileAndFolderAreReported()
{
    FileVersionInfo info;
    const std::unique_ptr<FileVersionReader> reader = FileVersionReader::open();
    QCOMPARE(reader->read(dir_.filePath(QStringLiteral("absent.dll")), info), Status::FileNotFound);
    QCOMPARE(reader->read(QString(), info), Status::FileNotFound);
    // A folder exists, so it must not be reported as missing.
    QCOMPARE(reader->read(dir_.path(), info), Status::Unreadable);
}

QTEST_APPLESS_MAIN(tst_FileVersion)
#include "tst_fileversion.moc"
