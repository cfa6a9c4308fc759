// Records built from schema values: what they hold and the exact lines their print writes, for
// fully filled, partly filled and null values. Every schema value lives in a SOAP context that is
// freed before the record is read, as after a served call.
#include <QtTest>

#include "Containers/DeviceConnection.h"
#include "Containers/DlCheckVersion.h"
#include "Containers/DlProgressReport.h"
#include "Containers/DlZslUserGroup.h"
#include "Containers/FunctionSupport.h"
#include "Containers/GetAllConnections.h"
#include "Containers/OmsiActionFailed.h"
#include "Containers/OmsiGetPhoneInfo.h"
#include "Containers/OmsiPhoneInformation.h"
#include "Containers/OmsiPhoneSelfTest.h"
#include "Containers/OmsiUpdateInformation.h"
#include "Containers/PhoneModelInformation.h"
#include "Containers/ProgressReport.h"
#include "Containers/UserInteraction.h"
#include "Containers/Xsd__Base64Binary.h"
#include "DebugTraceScope.h"
#include "LogCapture.h"

#include "SoapContextSetup.h"
#include "soapH.h"

#include <QPointer>

#include <cstring>
#include <functional>
#include <initializer_list>

using Printer = std::function<void()>;
Q_DECLARE_METATYPE(Printer)

namespace {

enum Filling { Full, Partly, Null };

// The schema values of one test: allocated in a SOAP context, freed by release().
class Arena
{
public:
    Arena()
        : ctx_(ZslSoap::ContextMode)
    {
        ZslSoap::applyLimits(&ctx_);
    }
    ~Arena() { release(); }

    struct soap *soap() { return &ctx_; }

    void release()
    {
        soap_destroy(&ctx_);
        soap_end(&ctx_);
    }

    char *text(const char *value) { return value ? soap_strdup(&ctx_, value) : nullptr; }

    template <typename T>
    T **pointers(std::initializer_list<T *> items)
    {
        T **array = static_cast<T **>(soap_malloc(&ctx_, sizeof(T *) * items.size()));
        std::copy(items.begin(), items.end(), array);
        return array;
    }

    void fillBinary(xsd__base64Binary &binary, const QByteArray &bytes, const char *id,
                    const char *type, const char *options)
    {
        binary.__size = int(bytes.size());
        binary.__ptr = static_cast<unsigned char *>(soap_malloc(&ctx_, std::size_t(bytes.size()) + 1));
        std::memcpy(binary.__ptr, bytes.constData(), std::size_t(bytes.size()));
        binary.id = text(id);
        binary.type = text(type);
        binary.options = text(options);
    }

private:
    struct soap ctx_;
};

// The lines a print writes; each must be an information line of the handler's plug-in.
template <typename Record>
QStringList printed(const Record &record)
{
    LogCapture capture;
    record.print();
    QStringList lines;
    for (const LogRecord &r : capture.records(LogRecord::Message)) {
        if (r.level != CDebugInfo::eInformation || r.pluginId != s_loggerPluginId)
            lines.append(QStringLiteral("unexpected level %1 or plug-in %2: ").arg(r.level).arg(r.pluginId));
        lines.append(r.message);
    }
    return lines;
}

QStringList printedBy(const Printer &print)
{
    LogCapture capture;
    print();
    return capture.messages();
}

// "␀" in an expected line stands for the character with code 0.
QStringList withZeros(QStringList lines)
{
    for (QString &line : lines)
        line.replace(QChar(0x2400), QChar(0));
    return lines;
}

const char *const NoFunctions = "usageSupported_: 0 backupSupported_: 0 partialBackupSupported_: 0 "
                                "recoverySupported_: 0 settingsSupported_: 0 selftestSupported_: 0";

omsitypes20__FirmwareVersion *firmware(Arena &a, const char *id, const char *version,
                                       const char *configuration, const char *description)
{
    auto *f = soap_new_omsitypes20__FirmwareVersion(a.soap());
    f->firmwareVersionID = id;
    f->version = version;
    f->productConfiguration = configuration;
    f->description = description;
    return f;
}

omsitypes20__PartialBackupOption *option(Arena &a, const char *id, bool isDefault,
                                         const char *description)
{
    auto *o = soap_new_omsitypes20__PartialBackupOption(a.soap());
    o->optionID = id;
    o->default_ = isDefault;
    o->description = description;
    return o;
}

omsitypes20__PhoneInformation *makePhoneInformation(Arena &a, Filling filling)
{
    if (filling == Null)
        return nullptr;
    auto *p = soap_new_omsitypes20__PhoneInformation(a.soap());
    if (filling == Full) {
        p->phoneID = soap_new_omsitypes20__PhoneIdentifier(a.soap());
        p->phoneID->IMEINumber = "356938035643809";
        p->phoneID->ESNNumber = "80ABCDEF";
        p->phoneID->MEID = "A0000012345678";
        p->firmwareVersion = firmware(a, "fw-01", "V 21.3", "059B1C3", "Installed firmware");
        p->hardwareID = "0x1F";
        p->modelName = "Zerlo \xc3\xa4" "1";
        p->serialNumber = "SN-42";
        p->partialBackupOptions = soap_new_ArrayOfPartialBackupOptions(a.soap());
        p->partialBackupOptions->__ptr = a.pointers<omsitypes20__PartialBackupOption>(
            {option(a, "contacts", true, "Contacts"), option(a, "media", false, "Photos and music")});
        p->partialBackupOptions->__size = 2;
        p->supportedFunctions = soap_new_omsitypes20__FunctionSupport(a.soap());
        p->supportedFunctions->usageSupported = true;
        p->supportedFunctions->partialbackupSupported = true;
        p->supportedFunctions->recoverySupported = true;
        p->supportedFunctions->selftestSupported = true;
        a.fillBinary(p->modelImage, QByteArray("IMG\0tail", 8), "img-1", "type", "opts");
    } else {
        p->firmwareVersion = firmware(a, "", "V 1", "", "");
        p->modelName = "M";
        p->partialBackupOptions = soap_new_ArrayOfPartialBackupOptions(a.soap());
        p->partialBackupOptions->__ptr = a.pointers<omsitypes20__PartialBackupOption>(
            {nullptr, option(a, "o", true, "")});
        p->partialBackupOptions->__size = 2;
        p->modelImage.type = a.text("x");
    }
    return p;
}

omsitypes20__UpdateInformation *makeUpdateInformation(Arena &a, Filling filling)
{
    if (filling == Null)
        return nullptr;
    auto *u = soap_new_omsitypes20__UpdateInformation(a.soap());
    if (filling == Full) {
        u->firmwareVersions = soap_new_ArrayOfFirmwareVersions(a.soap());
        u->firmwareVersions->__ptr = a.pointers<omsitypes20__FirmwareVersion>(
            {firmware(a, "fw-2", "V 22.0", "059B1C3", "Newest"),
             firmware(a, "fw-3", "V 21.9", "059B1C3", "Previous")});
        u->firmwareVersions->__size = 2;
        u->defaultFirmwareVersionID = "fw-2";
        u->firmwareUpdateRecommended = 2;
        u->highLevelUpdateSupported = true;
    } else {
        u->defaultFirmwareVersionID = "fw-2"; // no array at all
    }
    return u;
}

omsitypes20__DeviceConnection *connection(Arena &a, const char *id, bool connected,
                                          const char *description)
{
    auto *c = soap_new_omsitypes20__DeviceConnection(a.soap());
    c->deviceConnectionId = id;
    c->phoneConnected = connected;
    c->description = description;
    return c;
}

} // namespace

class tst_Records : public QObject
{
    Q_OBJECT
private slots:
    void phoneInformation_data();
    void phoneInformation();
    void base64BytesPrintUpToTheFirstZero_data();
    void base64BytesPrintUpToTheFirstZero();
    void updateInformation_data();
    void updateInformation();
    void phoneInfoPrintsUpdateOnlyWhenIncluded_data();
    void phoneInfoPrintsUpdateOnlyWhenIncluded();
    void connections_data();
    void connections();
    void userGroup_data();
    void userGroup();
    void userGroupUrlsAreLoggedWithoutTheirSecrets_data();
    void userGroupUrlsAreLoggedWithoutTheirSecrets();
    void recordsFromPlainValuesPrint_data();
    void recordsFromPlainValuesPrint();
    void interactionAnswerIsNeverPrinted();
    void checkVersionRegistersItsType();
    void phoneModelSharesItsFunctionSupport_data();
    void phoneModelSharesItsFunctionSupport();
};

void tst_Records::phoneInformation_data()
{
    QTest::addColumn<int>("filling");
    QTest::addColumn<int>("options");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("full") << int(Full) << 2 << QByteArray("IMG\0tail", 8)
                          << QStringList{
                                 QString::fromUtf8("hardwareId_: 0x1F modelName_: Zerlo \xc3\xa4" "1 serialNumber_: SN-42"),
                                 "imeiNumber_: 356938035643809 esnNumber_: 80ABCDEF meid_: A0000012345678",
                                 "firmwareVersionID_: fw-01 version_: V 21.3 productConfiguration_: 059B1C3 description_: Installed firmware",
                                 "optionId_: contacts description_: Contacts default_: 1",
                                 "optionId_: media description_: Photos and music default_: 0",
                                 "usageSupported_: 1 backupSupported_: 0 partialBackupSupported_: 1 recoverySupported_: 1 settingsSupported_: 0 selftestSupported_: 1",
                                 "size: 8 ptr: IMG id: i options: o type: t"};
    QTest::newRow("partly, with a nil option") << int(Partly) << 2 << QByteArray()
                                               << withZeros({
                                                      "hardwareId_:  modelName_: M serialNumber_: ",
                                                      "imeiNumber_:  esnNumber_:  meid_: ",
                                                      "firmwareVersionID_:  version_: V 1 productConfiguration_:  description_: ",
                                                      "optionId_:  description_:  default_: 0",
                                                      "optionId_: o description_:  default_: 1",
                                                      NoFunctions,
                                                      "size: 0 ptr:  id: ␀ options: ␀ type: x"});
    QTest::newRow("null") << int(Null) << 0 << QByteArray()
                          << withZeros({"hardwareId_:  modelName_:  serialNumber_: ",
                                        "imeiNumber_:  esnNumber_:  meid_: ",
                                        "firmwareVersionID_:  version_:  productConfiguration_:  description_: ",
                                        NoFunctions, "size: 0 ptr:  id: ␀ options: ␀ type: ␀"});
}

void tst_Records::phoneInformation()
{
    QFETCH(int, filling);
    QFETCH(int, options);
    QFETCH(QByteArray, image);
    QFETCH(QStringList, lines);

    Arena arena;
    const OmsiPhoneInformation record(makePhoneInformation(arena, Filling(filling)));
    arena.release();

    QCOMPARE(record.partialBackupOptions_.size(), options);
    QCOMPARE(record.modelImage_.data_, image);
    QCOMPARE(printed(record), lines);
    const OmsiPhoneInformation copy(record);
    QCOMPARE(printed(copy), lines);
}

void tst_Records::base64BytesPrintUpToTheFirstZero_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QString>("line");

    QTest::newRow("no zero byte") << true << QByteArray("abcdef") << QByteArray("id")
                                  << QByteArray("type") << QByteArray("opt") << QByteArray("abcdef")
                                  << "size: 6 ptr: abcdef id: i options: o type: t";
    QTest::newRow("zero byte at 2") << true << QByteArray("ab\0cd", 5) << QByteArray("i")
                                    << QByteArray("t") << QByteArray("o")
                                    << QByteArray("ab\0cd", 5) << "size: 5 ptr: ab id: i options: o type: t";
    QTest::newRow("zero byte first") << true << QByteArray("\0abc", 4) << QByteArray("i")
                                     << QByteArray("t") << QByteArray("o")
                                     << QByteArray("\0abc", 4) << "size: 4 ptr:  id: i options: o type: t";
    QTest::newRow("no texts") << true << QByteArray("x") << QByteArray() << QByteArray()
                              << QByteArray() << QByteArray("x")
                              << withZeros({"size: 1 ptr: x id: ␀ options: ␀ type: ␀"}).first();
    QTest::newRow("empty texts") << true << QByteArray() << QByteArray("") << QByteArray("")
                                 << QByteArray("") << QByteArray()
                                 << withZeros({"size: 0 ptr:  id: ␀ options: ␀ type: ␀"}).first();
    QTest::newRow("null") << false << QByteArray() << QByteArray() << QByteArray() << QByteArray()
                          << QByteArray()
                          << withZeros({"size: 0 ptr:  id: ␀ options: ␀ type: ␀"}).first();
}

void tst_Records::base64BytesPrintUpToTheFirstZero()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, options);
    QFETCH(QByteArray, kept);
    QFETCH(QString, line);

    Arena arena;
    xsd__base64Binary *binary = nullptr;
    if (present) {
        binary = soap_new_xsd__base64Binary(arena.soap());
        arena.fillBinary(*binary, bytes, id.isNull() ? nullptr : id.constData(),
                         type.isNull() ? nullptr : type.constData(),
                         options.isNull() ? nullptr : options.constData());
    }
    const Xsd__Base64Binary record(binary);
    arena.release();

    QCOMPARE(record.data_, kept);
    QCOMPARE(printed(record), QStringList{line});
}

void tst_Records::updateInformation_data()
{
    QTest::addColumn<int>("filling");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("full") << int(Full)
                          << QStringList{"defaultFirmwareVersionID_: fw-2 firmwareUpdateRecommended_: 2 highLevelUpdateSupported_: 1",
                                         "firmwareVersionID_: fw-2 version_: V 22.0 productConfiguration_: 059B1C3 description_: Newest",
                                         "firmwareVersionID_: fw-3 version_: V 21.9 productConfiguration_: 059B1C3 description_: Previous"};
    QTest::newRow("absent array") << int(Partly)
                                  << QStringList{"defaultFirmwareVersionID_: fw-2 firmwareUpdateRecommended_: 0 highLevelUpdateSupported_: 0"};
    QTest::newRow("null") << int(Null)
                          << QStringList{"defaultFirmwareVersionID_:  firmwareUpdateRecommended_: 0 highLevelUpdateSupported_: 0"};
}

void tst_Records::updateInformation()
{
    QFETCH(int, filling);
    QFETCH(QStringList, lines);

    Arena arena;
    const OmsiUpdateInformation record(makeUpdateInformation(arena, Filling(filling)));
    arena.release();
    QCOMPARE(printed(record), lines);
}

void tst_Records::phoneInfoPrintsUpdateOnlyWhenIncluded_data()
{
    QTest::addColumn<bool>("included");
    QTest::newRow("included") << true;
    QTest::newRow("not included") << false;
}

void tst_Records::phoneInfoPrintsUpdateOnlyWhenIncluded()
{
    QFETCH(bool, included);

    Arena arena;
    const OmsiGetPhoneInfo record(std::string("GetPhoneInfo0101120000#1"),
                                  makePhoneInformation(arena, Null), makeUpdateInformation(arena, Full),
                                  included);
    arena.release();

    QCOMPARE(record.id_, QStringLiteral("GetPhoneInfo0101120000#1"));
    QCOMPARE(record.updateInformation_.firmwareVersions_.size(), 2); // kept either way
    const QStringList lines = printed(record);
    QCOMPARE(lines.first(), QStringLiteral("actionId_: GetPhoneInfo0101120000#1 updateInformationIncluded_: %1")
                                .arg(included ? 1 : 0));
    QCOMPARE(lines.size(), 1 + 5 + (included ? 3 : 0)); // own, phone information, update information
    QCOMPARE(lines.contains(QStringLiteral("defaultFirmwareVersionID_: fw-2 firmwareUpdateRecommended_: 2 highLevelUpdateSupported_: 1")),
             included);
}

void tst_Records::connections_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("three, one of them nil")
        << 0 << QStringList{"actionId_: A1, device amount 3",
                            "description_: USB 1 phoneConnected_: 1 deviceConnectionId_: usb-1",
                            "description_:  phoneConnected_: 0 deviceConnectionId_: ",
                            "description_: USB 3 phoneConnected_: 0 deviceConnectionId_: usb-3"};
    QTest::newRow("absent array") << 1 << QStringList{"actionId_: A1, device amount 0"};
    QTest::newRow("empty array") << 2 << QStringList{"actionId_: A1, device amount 0"};
    QTest::newRow("a size without elements") << 3 << QStringList{"actionId_: A1, device amount 0"};
}

void tst_Records::connections()
{
    QFETCH(int, shape);
    QFETCH(QStringList, lines);

    Arena arena;
    ArrayOfDeviceConnections *array = nullptr;
    if (shape != 1) {
        array = soap_new_ArrayOfDeviceConnections(arena.soap());
        if (shape == 0) {
            array->__ptr = arena.pointers<omsitypes20__DeviceConnection>(
                {connection(arena, "usb-1", true, "USB 1"), nullptr,
                 connection(arena, "usb-3", false, "USB 3")});
            array->__size = 3;
        } else if (shape == 3) {
            array->__size = 2; // and no element pointers: nothing to read
        }
    }
    const GetAllConnections record(std::string("A1"), array);
    arena.release();

    QCOMPARE(printed(record), lines);
    if (shape == 0) {
        QCOMPARE(record.deviceConnections_.at(0).deviceConnectionId_, QStringLiteral("usb-1"));
        QVERIFY(record.deviceConnections_.at(0).phoneConnected_);
    }
}

void tst_Records::userGroup_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("zolUrl");
    QTest::addColumn<int>("authenticationNeeded");
    QTest::addColumn<bool>("needed");
    QTest::addColumn<QString>("line");

    QTest::newRow("needs authentication: 2") << true << "http://zol.example/" << 2 << true
        << "name_: Retail zolUrl_: http://zol.example/ dorvaUrl_: http://dorva.example/x authenticationNeeded_ 1";
    QTest::newRow("needs authentication: -1") << true << "http://zol.example/" << -1 << true
        << "name_: Retail zolUrl_: http://zol.example/ dorvaUrl_: http://dorva.example/x authenticationNeeded_ 1";
    QTest::newRow("no authentication") << true << "" << 0 << false
        << "name_: Retail zolUrl_:  dorvaUrl_: http://dorva.example/x authenticationNeeded_ 0";
    QTest::newRow("a password in a URL is not printed") << true << "http://user:s3cret@zol.example/p"
        << 1 << true
        << "name_: Retail zolUrl_: http://zol.example/p dorvaUrl_: http://dorva.example/x authenticationNeeded_ 1";
    QTest::newRow("null") << false << "" << 0 << false
        << "name_:  zolUrl_:  dorvaUrl_:  authenticationNeeded_ 0";
}

void tst_Records::userGroup()
{
    QFETCH(bool, present);
    QFETCH(QString, zolUrl);
    QFETCH(int, authenticationNeeded);
    QFETCH(bool, needed);
    QFETCH(QString, line);

    Arena arena;
    ct1__ZslUserGroup *group = nullptr;
    if (present) {
        group = soap_new_ct1__ZslUserGroup(arena.soap());
        group->Name = "Retail";
        group->ZolUrl = zolUrl.toStdString();
        group->DorvaUrl = "http://dorva.example/x";
        group->AuthenticationNeeded = authenticationNeeded;
    }
    const DlZslUserGroup record(group);
    arena.release();

    QCOMPARE(record.authenticationNeeded_, needed);
    QCOMPARE(record.zolUrl_, present ? zolUrl : QString()); // the record keeps the URL as given
    QCOMPARE(printed(record), QStringList{line});
}

void tst_Records::userGroupUrlsAreLoggedWithoutTheirSecrets_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");

    // Nothing to leave out: the URL as it is.
    QTest::newRow("plain") << "https://dorva.example/releases/2" << "https://dorva.example/releases/2";
    QTest::newRow("port and IPv6 host") << "http://[fe80::1%25eth0]:8080/p" << "http://[fe80::1%25eth0]:8080/p";
    QTest::newRow("drive") << "c:/windows" << "c:/windows";
    // Credentials: everything up to the last "@" of the authority, whatever it holds.
    QTest::newRow("user and password") << "http://user:secret@h/" << "http://h/";
    QTest::newRow("user only") << "http://secret@h/" << "http://h/";
    QTest::newRow("empty password") << "http://secret:@h/" << "http://h/";
    QTest::newRow("empty credentials") << "http://@h/p" << "http://h/p";
    QTest::newRow("\"@\" in the password, which Qt finds invalid") << "http://user:se@cret@h:8080/p" << "http://***";
    QTest::newRow("\":\" in the password") << "http://user:se:cret@h/p" << "http://h/p";
    QTest::newRow("encoded \"@\" in the password") << "http://user:se%40cret@h/" << "http://h/";
    QTest::newRow("scheme in capitals") << "HTTPS://user:secret@H/P" << "HTTPS://H/P";
    QTest::newRow("no scheme") << "user:secret@h/dorva" << "h/dorva";
    QTest::newRow("IPv6 host") << "http://user:secret@[::1]:8080/p" << "http://[::1]:8080/p";
    // Where the "@" stands behind a "/", "?", "#" or "\", the authority is left out whole, and
    // what follows it too where a parser may take it for the query or the fragment.
    QTest::newRow("\"/\" in the password, which Qt finds invalid") << "http://user:sec/ret@h/" << "http://***";
    QTest::newRow("\"\\\" in the password") << "http://user:sec\\ret@h/p" << "http://***/p";
    QTest::newRow("\"#\" in the password") << "http://user:sec#ret@h/p" << "http://***";
    QTest::newRow("\"?\" in the password") << "http://user:sec?ret@h/p" << "http://***";
    QTest::newRow("\"@\" in the path") << "https://h/a@b/c" << "https://***/c";
    QTest::newRow("\"@\" in the query") << "http://secret.example/p?mail=a@b" << "http://***";
    QTest::newRow("\"@\" in the query, \"/\" behind it") << "https://h/p?next=me@x&token=secret/cret" << "https://***";
    QTest::newRow("\"@\" in a parameter") << "https://h/p;jsessionid=secret@x/y" << "https://***/y";
    QTest::newRow("backslashes for slashes") << "http:\\\\user:secret@h\\p" << "***\\p";
    // The query, the parameters after ";" and the fragment.
    QTest::newRow("query") << "https://dorva.example/r?access_token=secret&a=1" << "https://dorva.example/r";
    QTest::newRow("empty query") << "https://dorva.example/r?" << "https://dorva.example/r";
    QTest::newRow("parameters") << "https://dorva.example/r;jsessionid=secret" << "https://dorva.example/r";
    QTest::newRow("parameters inside the path") << "https://h/a;jsessionid=secret/b;v=1\\c" << "https://h/a/b\\c";
    QTest::newRow("empty parameters") << "https://h/a;/b;" << "https://h/a/b";
    QTest::newRow("parameters in the host, which Qt finds invalid") << "https://h;sid=secret/p" << "https://***";
    QTest::newRow("fragment") << "https://dorva.example/r#sid=secret" << "https://dorva.example/r";
    QTest::newRow("query in the fragment") << "https://h/r#sid=secret?a=1" << "https://h/r";
    QTest::newRow("no path, query") << "https://h?token=secret" << "https://h";
    QTest::newRow("no scheme, query") << "h/p?token=secret" << "h/p";
    QTest::newRow("all of them") << "HTTPS://user:secret@H:8443/A;sid=secret/B?token=secret#frag=secret"
                                 << "HTTPS://H:8443/A/B";
    // Invalid, or with what another reader may take for an "@" in the authority: its scheme and
    // "***" only.
    QTest::newRow("invalid") << "http://[::1/p?token=secret" << "http://***";
    QTest::newRow("percent-encoded \"@\"") << "http://user:pw%40host/p" << "http://***";
    QTest::newRow("percent-encoded \"@\", encoded twice") << "http://user:pw%2540host/p" << "http://***";
    QTest::newRow("full-width \"@\"") << QString::fromUtf8("http://user:pw\xef\xbc\xa0host/p") << "http://***";
    QTest::newRow("small \"@\"") << QString::fromUtf8("http://user:pw\xef\xb9\xabhost/p") << "http://***";
    QTest::newRow("full-width \"@\", percent-encoded") << "http://user:pw%EF%BC%A0host/p" << "http://***";
    QTest::newRow("percent-encoded \"@\" in a zone id") << "http://[fe80::1%2540user]:8080/p" << "http://***";
    QTest::newRow("other non-ASCII in the authority") << QString::fromUtf8("https://d\xc3\xb6rva.example/r?token=secret")
                                                      << "https://***";
    QTest::newRow("non-ASCII in the credentials only")
        << QString::fromUtf8("http://us\xef\xbc\xa0" "er:pw@h/p") << "http://h/p";
    QTest::newRow("empty") << "" << "";
}

void tst_Records::userGroupUrlsAreLoggedWithoutTheirSecrets()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);

    DlZslUserGroup group;
    group.zolUrl_ = url;
    group.dorvaUrl_ = url;
    const QStringList lines = printed(group);
    QCOMPARE(lines, QStringList{QStringLiteral("name_:  zolUrl_: %1 dorvaUrl_: %1 authenticationNeeded_ 0").arg(shown)});
    for (const char *secret : {"secret", "sec", "ret", "cret", "user", "pw", "token", "sid", "mail", "me@"})
        QVERIFY2(!lines.first().contains(QLatin1String(secret)), secret);
}

void tst_Records::recordsFromPlainValuesPrint_data()
{
    QTest::addColumn<Printer>("print");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("DlCheckVersion default") << Printer([] { DlCheckVersion().print(); })
        << QStringList{"sessionId_:  newerVersionAvailable_: 0 installPacketId_: 0 installPacketVersion_:  installPacketDescription_:  installPacketSize_: 0"};
    QTest::newRow("DlCheckVersion") << Printer([] {
        DlCheckVersion("S-1", 1, 77, "3.1.0", "Service layer \xc3\xa4", 123456789).print();
    }) << QStringList{QString::fromUtf8("sessionId_: S-1 newerVersionAvailable_: 1 installPacketId_: 77 installPacketVersion_: 3.1.0 installPacketDescription_: Service layer \xc3\xa4 installPacketSize_: 123456789")};
    QTest::newRow("DlProgressReport default") << Printer([] { DlProgressReport().print(); })
        << QStringList{"sessionId_:  activityCode_: -1 activityName_:  activityProgress_: -1 downloadedSize_: -1 totalSize_: -1"};
    QTest::newRow("DlProgressReport") << Printer([] {
        DlProgressReport("S-1", 3, "Downloading", 40, 4000, 10000).print();
    }) << QStringList{"sessionId_: S-1 activityCode_: 3 activityName_: Downloading activityProgress_: 40 downloadedSize_: 4000 totalSize_: 10000"};
    QTest::newRow("ProgressReport default") << Printer([] { ProgressReport().print(); })
        << QStringList{"actionId_:  activityCode_: -1 activityName_:  activityProgress_: -1 totalActionProgress_: -1"};
    QTest::newRow("ProgressReport") << Printer([] {
        ProgressReport("UpdatePhone0101120000#2", 5, "Flashing", 10, 55).print();
    }) << QStringList{"actionId_: UpdatePhone0101120000#2 activityCode_: 5 activityName_: Flashing activityProgress_: 10 totalActionProgress_: 55"};
    QTest::newRow("OmsiUserInteraction with three texts") << Printer([] {
        Arena arena;
        auto *texts = soap_new_ArrayOfStrings(arena.soap());
        texts->__ptr = soap_new_std__string(arena.soap(), 3);
        texts->__ptr[0] = "Yes";
        texts->__ptr[1] = "No";
        texts->__ptr[2] = "";
        texts->__size = 3;
        const OmsiUserInteraction record("A2", 11, 2, "Title", "Continue?", texts, 1);
        arena.release();
        record.print();
    }) << QStringList{"actionId_: A2 dialogCode_: 11 dialogType_: 2 dialogTitle_: Title dialogMessage_: Continue? texts_: Yes\nNo\n\n choiceSet_: 1"};
    QTest::newRow("OmsiUserInteraction without texts") << Printer([] {
        OmsiUserInteraction("A2", 11, 2, "Title", "Continue?", nullptr, 1).print();
    }) << QStringList{"actionId_: A2 dialogCode_: 11 dialogType_: 2 dialogTitle_: Title dialogMessage_: Continue? texts_:  choiceSet_: 1"};
    QTest::newRow("OmsiActionFailed") << Printer([] {
        OmsiActionFailed("A3", 21012, "(21018)A|B").print();
    }) << QStringList{"actionId_: A3 resultCode_: 21012 description_: (21018)A|B"};
    QTest::newRow("OmsiPhoneSelfTest") << Printer([] {
        OmsiPhoneSelfTest test;
        test.id_ = QStringLiteral("not printed");
        test.testResult_ = 1;
        test.fullResult_ = QStringLiteral("all passed");
        const OmsiPhoneSelfTest copy(test);
        copy.print();
    }) << QStringList{"testResult_: 1 fullResult_: all passed"};
    QTest::newRow("OmsiPhoneSelfTest default") << Printer([] { OmsiPhoneSelfTest().print(); })
        << QStringList{"testResult_: 0 fullResult_: "};
    QTest::newRow("DeviceConnection null") << Printer([] { DeviceConnection(nullptr).print(); })
        << QStringList{"description_:  phoneConnected_: 0 deviceConnectionId_: "};
}

void tst_Records::recordsFromPlainValuesPrint()
{
    QFETCH(Printer, print);
    QFETCH(QStringList, lines);
    QCOMPARE(printedBy(print), lines);
}

void tst_Records::interactionAnswerIsNeverPrinted()
{
    OmsiUserInteractionResult answer;
    answer.id_ = QStringLiteral("A2");
    answer.choiceId_ = 3;
    answer.textResult_ = QStringLiteral("my own words");

    LogCapture capture;
    answer.print();
    QCOMPARE(capture.messages(), QStringList{QStringLiteral("Not implemented")});
    for (const QString &line : capture.lines())
        QVERIFY(!line.contains(QLatin1String("my own words")));
}

void tst_Records::checkVersionRegistersItsType()
{
    DlCheckVersion first;
    const int id = QMetaType::fromName("DlCheckVersion").id();
    QVERIFY(id != QMetaType::UnknownType);
    QCOMPARE(id, qMetaTypeId<DlCheckVersion>());
    DlCheckVersion second("S", 0, 0, "", "", 0);
    QCOMPARE(QMetaType::fromName("DlCheckVersion").id(), id);

    // A queued connection copies the record through the type system.
    const QVariant copy = QVariant::fromValue(second);
    QCOMPARE(copy.value<DlCheckVersion>().sessionId_, QStringLiteral("S"));
}

void tst_Records::phoneModelSharesItsFunctionSupport_data()
{
    QTest::addColumn<int>("filling");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QStringList>("hardware");
    QTest::addColumn<QByteArray>("image");

    QTest::newRow("full") << int(Full) << true << QStringList{"USB", "BT"} << QByteArray("\x89PNG", 4);
    QTest::newRow("no functions, no hardware") << int(Partly) << false << QStringList{} << QByteArray();
    QTest::newRow("null") << int(Null) << false << QStringList{} << QByteArray();
}

void tst_Records::phoneModelSharesItsFunctionSupport()
{
    QFETCH(int, filling);
    QFETCH(bool, backup);
    QFETCH(QStringList, hardware);
    QFETCH(QByteArray, image);

    Arena arena;
    omsitypes20__PhoneModelInformation *model = nullptr;
    if (filling != Null) {
        model = soap_new_omsitypes20__PhoneModelInformation(arena.soap());
        model->modelName = "Zerlo 1";
        if (filling == Full) {
            model->connectionHardware = soap_new_ArrayOfStrings(arena.soap());
            model->connectionHardware->__ptr = soap_new_std__string(arena.soap(), 2);
            model->connectionHardware->__ptr[0] = "USB";
            model->connectionHardware->__ptr[1] = "BT";
            model->connectionHardware->__size = 2;
            model->supportedFunctions = soap_new_omsitypes20__FunctionSupport(arena.soap());
            model->supportedFunctions->backupSupported = true;
            arena.fillBinary(model->modelImage, image, nullptr, nullptr, nullptr);
        }
    }
    auto *original = new PhoneModelInformation(model);
    arena.release();

    QCOMPARE(original->modelName_, filling == Null ? QString() : QStringLiteral("Zerlo 1"));
    QCOMPARE(original->connectionHardware_, hardware);
    QCOMPARE(original->modelImage_, image);
    QVERIFY(original->supportedFunctions_);
    QVERIFY(original->supportedFunctions_->parent() == nullptr);
    QCOMPARE(original->supportedFunctions_->backupSupported_, backup);
    QVERIFY(!original->supportedFunctions_->usageSupported_);

    const QPointer<FunctionSupport> functions = original->supportedFunctions_.data();
    auto *copy = new PhoneModelInformation(*original);
    QCOMPARE(copy->supportedFunctions_.data(), functions.data());
    delete original;
    QVERIFY(functions); // the copy still has it
    QCOMPARE(copy->supportedFunctions_->backupSupported_, backup);
    delete copy;
    QVERIFY(!functions); // gone with the last record
}

QTEST_GUILESS_MAIN(tst_Records)
#include "tst_records.moc"
