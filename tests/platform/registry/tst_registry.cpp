// The registry stand-in answers the handler's lookups as the Windows registry would: key paths
// and value names in any letter case, absent values as absent, the file named by the
// environment.
#include <QtTest>

#include "IniRegistry.h"
#include "Registry.h"

#include <QTemporaryDir>

using ZslPlatform::IniRegistry;
using ZslPlatform::Registry;

namespace {

const QString ServiceLayerKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer\\A");

// Packs the format's special cases into one file: a UTF-8 byte order mark, CRLF and LF line ends,
// both comment signs, blanks around "=", quoted data, a section repeated in another letter case, a
// subkey, and a header that never closes. The rows below depend on its exact content.
const QByteArray SampleFile =
    "\xEF\xBB\xBF; a registry file as the build and the tests write it\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer\\A]\r\n"
    "InstPath=/opt/zerlo/service layer\r\n"
    "AppData = \"  /var/lib/zerlo data  \"\r\n"
    "Formula=a=b\r\n"
    "# comment\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Acme Host\\Ubra]\n"
    "UbraDerazBuildNumber=4711\n"
    "[hkey_local_machine\\software\\zerlo\\service layer\\a]\n"
    "Twice=first\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer\\A]\n"
    "TWICE=second\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer\\A\\Sub]\n"
    "Deeper=yes\n"
    "[Broken\n"
    "Orphan=in a section header without its bracket\n";

} // namespace

// The lookup tests write a file through writeFile(), build a registry on its path and ask for
// values. Those on the sample file are table-driven, one table for hits and one for misses.
class tst_Registry : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void lookupFindsValuesInAnyLetterCase_data();
    void lookupFindsValuesInAnyLetterCase();
    void absentValuesAreAbsent_data();
    void absentValuesAreAbsent();
    void missingFileIsAnEmptyRegistry();
    void changesShowOnTheNextLookup();
    void openReadsTheFileNamedByTheEnvironment();

private:
    QString writeFile(const QByteArray &content);
    QTemporaryDir dir_;
};

// Runs before each test function; a failure here keeps that function from running without a folder
// to write to.
void tst_Registry::init()
{
    QVERIFY(dir_.isValid());
}

// Uses the same path every time and truncates the file, so a second call replaces what an existing
// registry object reads. The QFile closes on return, which puts the content on disk before the
// caller opens it.
QString tst_Registry::writeFile(const QByteArray &content)
{
    const QString path = dir_.filePath(QStringLiteral("registry.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write the registry file");
    return path;
}

void tst_Registry::lookupFindsValuesInAnyLetterCase_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exact") << ServiceLayerKey << "InstPath" << "/opt/zerlo/service layer";
    QTest::newRow("key in lower case") << ServiceLayerKey.toLower() << "InstPath" << "/opt/zerlo/service layer";
    QTest::newRow("key in upper case, name in lower case")
        << ServiceLayerKey.toUpper() << "instpath" << "/opt/zerlo/service layer";
    QTest::newRow("Software instead of SOFTWARE")
        << "HKEY_LOCAL_MACHINE\\Software\\Zerlo\\Service Layer\\A" << "INSTPATH" << "/opt/zerlo/service layer";
    // Key paths are compared after separators are evened out: "/" counts as a backslash, and one
    // at the end is ignored.
    QTest::newRow("forward slashes and a trailing separator")
        << "HKEY_LOCAL_MACHINE/SOFTWARE/Zerlo/Service Layer/A/" << "InstPath" << "/opt/zerlo/service layer";
    // The blanks around "=" and the quotes themselves are dropped, while the two blanks inside the
    // quotes at either end belong to the data.
    QTest::newRow("quotes keep the blanks at the ends") << ServiceLayerKey << "AppData" << "  /var/lib/zerlo data  ";
    // Only the first "=" splits the line, so "Formula=a=b" gives the name Formula and the data
    // "a=b".
    QTest::newRow("an equals sign in the data stays") << ServiceLayerKey << "Formula" << "a=b";
    QTest::newRow("build number under the host's names")
        << "HKEY_LOCAL_MACHINE\\SOFTWARE\\ACME HOST\\ubra" << "ubraderazbuildnumber" << "4711";
    // "Twice=first" stands under the lower-case section and "TWICE=second" under a later one in
    // mixed case. Both address the same value, so the later line replaces the earlier.
    QTest::newRow("sections that differ only in case are one key, the last line wins")
        << ServiceLayerKey << "twice" << "second";
    QTest::newRow("subkey") << ServiceLayerKey + "\\sub" << "Deeper" << "yes";
}

void tst_Registry::lookupFindsValuesInAnyLetterCase()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const IniRegistry registry(writeFile(SampleFile));
    // value() wraps its result in an optional and stringValue() gives the plain text; both must
    // agree for a value that exists.
    QCOMPARE(registry.value(key, name), std::optional<QString>(expected));
    QCOMPARE(registry.stringValue(key, name), expected);
}

void tst_Registry::absentValuesAreAbsent_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");

    QTest::newRow("unknown value name") << ServiceLayerKey << "Version";
    // This row and the next check both directions: keys do not inherit values from their subkeys
    // or from their parent.
    QTest::newRow("value of a subkey is not the parent's") << ServiceLayerKey << "Deeper";
    QTest::newRow("value of the parent is not the subkey's") << ServiceLayerKey + "\\Sub" << "InstPath";
    QTest::newRow("unknown key") << "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer\\B" << "InstPath";
    QTest::newRow("a prefix of the key") << "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo" << "InstPath";
    // The header "[Broken" lacks its bracket, so it must not open a key of that name for the
    // Orphan line below it.
    QTest::newRow("line under a broken section header") << "Broken" << "Orphan";
}

void tst_Registry::absentValuesAreAbsent()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    const IniRegistry registry(writeFile(SampleFile));
    QCOMPARE(registry.value(key, name), std::nullopt);
    // For an absent value stringValue() falls back to an empty string, so code that must know
    // whether a value exists has to ask value().
    QCOMPARE(registry.stringValue(key, name), QString());
}

void tst_Registry::missingFileIsAnEmptyRegistry()
{
    // Neither building the registry on a path without a file nor looking something up in it is an
    // error; the values are just absent.
    const IniRegistry registry(dir_.filePath(QStringLiteral("nowhere.ini")));
    QCOMPARE(registry.value(ServiceLayerKey, QStringLiteral("InstPath")), std::nullopt);
    QCOMPARE(registry.stringValue(ServiceLayerKey, QStringLiteral("InstPath")), QString());
}

void tst_Registry::changesShowOnTheNextLookup()
{
    const IniRegistry registry(writeFile("[" + ServiceLayerKey.toUtf8() + "]\nInstPath=/one\n"));
    QCOMPARE(registry.stringValue(ServiceLayerKey, QStringLiteral("InstPath")), QStringLiteral("/one"));
    // The registry object stays the same and only its file changes, so content kept from the first
    // lookup must not be served again. Both versions have the same length, which means file size
    // alone would not reveal the change.
    writeFile("[" + ServiceLayerKey.toUtf8() + "]\nInstPath=/two\n");
    QCOMPARE(registry.stringValue(ServiceLayerKey, QStringLiteral("InstPath")), QStringLiteral("/two"));
}

void tst_Registry::openReadsTheFileNamedByTheEnvironment()
{
    // The bytes C3 A4 are the UTF-8 form of U+00E4, so the comparison at the end also checks that
    // the file is decoded as UTF-8.
    const QString path = writeFile("[" + ServiceLayerKey.toUtf8() + "]\nAppData=/data/\xC3\xA4\n");
    qputenv("ZSL_REGISTRY_FILE", path.toLocal8Bit());
    const std::unique_ptr<Registry> registry = Registry::open();
    // Cleared before the first check, because a failing check returns at once and would leave the
    // variable set. The lookup that follows therefore works from the path open() has already
    // picked up.
    qunsetenv("ZSL_REGISTRY_FILE");
    QVERIFY(registry);
    QCOMPARE(registry->stringValue(ServiceLayerKey, QStringLiteral("appdata")), QStringLiteral("/data/\u00e4"));
}

// Runs without any application object, so the lookups have to work without an event loop.
QTEST_APPLESS_MAIN(tst_Registry)
#include "tst_registry.moc"
