#include "EmulatorScenario.h"

#include "FailureCodes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <cmath>
#include <climits>

namespace {

// Handler's default settings for the service-layer credentials; a scenario may name others.
// The credentials of the stand-in installation (a build setting), unless the scenario gives others.
const char *const DefaultUser = ZSL_STANDIN_USER_ID;
const char *const DefaultPassword = ZSL_STANDIN_PASSWORD;

// A scenario is a test's few kilobytes; refuse anything that is plainly not one.
constexpr qint64 MaxScenarioSize = 4 * 1024 * 1024;

// Longest pause a scenario may ask for; every wait of the emulator ends when it stops.
constexpr int MaxDelayMs = 24 * 60 * 60 * 1000;

enum Family : unsigned {
    Immediate = 0,     // answers at once, makes no callback
    HasResult = 1 << 0, // the answer carries a Result (or Seconds, PreservesUserData, a port)
    HasText = 1 << 1,   // the answer carries a string (URL, path, PSN)
    Omsi = 1 << 2,      // makes OMSI (omsiclient20 or oee1) callbacks, paired by action id
    Download = 1 << 3,  // makes dwe1 callbacks, paired by session
};

struct OperationInfo
{
    const char *name;
    unsigned family;
    QSet<QString> extraKeys;
};

const QSet<QString> AsyncKeys = {QStringLiteral("delayMs"), QStringLiteral("callback"), QStringLiteral("fail"),
                                 QStringLiteral("repeat"), QStringLiteral("repeatDelayMs")};
const QSet<QString> CancelKeys = {QStringLiteral("progress"), QStringLiteral("waitForCancel"),
                                  QStringLiteral("waitForCancelMs"), QStringLiteral("waitForCancels"),
                                  QStringLiteral("onCancel"), QStringLiteral("cancelFailure")};

// The download-manager events a plan may send as strays before a request's own callbacks.
const QStringList StrayEvents = {QStringLiteral("GetUserGroupsResult"), QStringLiteral("LoginResult"),
                                 QStringLiteral("LogoutResult"), QStringLiteral("CheckVersionResult"),
                                 QStringLiteral("DownloadResult"), QStringLiteral("InstallResult"),
                                 QStringLiteral("DownloadVariantPackageResult"), QStringLiteral("ActionFailed")};

// Sizes of the download manager: numbers that JSON holds exactly, beyond the wire's 32 bits, so
// that a scenario can send what a peer with wider numbers would.
constexpr qint64 MaxWideNumber = qint64(1) << 53;

// OMSI module requests within a session: how one of a session the module does not know goes.
const QSet<QString> OmsiSessionKeys = {QStringLiteral("unknownSession")};

// The OMSI client callbacks a plan may send as strays before an update's own.
const QStringList OmsiStrayCallbacks = {QStringLiteral("progressReport"), QStringLiteral("updatePhoneResult"),
                                        QStringLiteral("actionFailed"), QStringLiteral("getPhoneInfoResult")};

// Where the service layer may die: in the course of the requests that make callbacks.
const QSet<QString> DieKey = {QStringLiteral("die")};

const QList<OperationInfo> &operationTable()
{
    static const QList<OperationInfo> table = {
        {"root1:GetService", HasText, {}},
        {"root1:GetPath", HasText, {}},
        {"prt1:GetPort", HasResult, {}},
        {"prt1:FreePort", HasResult, {}},
        {"prt1:RegisterPort", HasResult, {}},
        {"prt1:GetService", HasText, {}},
        {"prt1:GetAllServices", Immediate, {}},
        {"dwn1:Login", HasResult | Download, DieKey + QSet<QString>{QStringLiteral("sessionId"), QStringLiteral("loginCallback")}},
        {"dwn1:Login2", HasResult | Download, DieKey + QSet<QString>{QStringLiteral("sessionId"), QStringLiteral("loginCallback")}},
        {"dwn1:Login3", HasResult | Download, DieKey + QSet<QString>{QStringLiteral("sessionId"), QStringLiteral("loginCallback")}},
        {"dwn1:Logout", HasResult | Download, DieKey + QSet<QString>{QStringLiteral("sessionId")}},
        {"dwn1:GetUserGroups", HasResult | Download, DieKey + QSet<QString>{QStringLiteral("sessionId"), QStringLiteral("userGroups")}},
        {"dwn1:CheckVersion", HasResult | Download, DieKey + QSet<QString>{QStringLiteral("sessionId"), QStringLiteral("versionCheck")}},
        {"dwn1:Download", HasResult | Download, CancelKeys + DieKey + QSet<QString>{QStringLiteral("sessionId")}},
        {"dwn1:Install", HasResult | Download, DieKey + QSet<QString>{QStringLiteral("sessionId"), QStringLiteral("progress")}},
        {"dwn1:DownloadVariantPackage", HasResult | Download,
         CancelKeys + DieKey + QSet<QString>{QStringLiteral("sessionId"), QStringLiteral("vplFileName"), QStringLiteral("variantId")}},
        {"dwn1:CancelDownload", HasResult, {}},
        {"oex1:SetUserGroup", HasResult, {}},
        {"oex1:SetUsbPortCount", HasResult, {}},
        {"oex1:SetDeadPhoneRecovery", HasResult, {}},
        {"oex1:SetSimCardCheck", HasResult, {}},
        {"oex1:SetProductBlocking", HasResult, {}},
        {"oex1:SetFirmwareVersionFilter", HasResult, {}},
        {"oex1:GetModuleResponseTimeout", HasResult, {}},
        {"oex1:SetModuleResponseTimeout", HasResult, {}},
        {"oex1:DoesPreserveUserDataOverFlash", HasResult, {QStringLiteral("phones")}},
        {"oex1:GetTerminalPsn", HasText, {QStringLiteral("phones")}},
        {"oex1:CancelOmsiAsyncCall", HasResult, {}},
        {"oex1:CancelAsyncCall", HasResult, {}},
        {"oex1:SetApplicationInfo", HasResult, {}},
        {"oex1:GetPhoneModelInfoAsync", HasResult | Omsi,
         {QStringLiteral("actionId"), QStringLiteral("phones"), QStringLiteral("progress")}},
        {"oex1:SetClientWebServiceUrl", HasResult, {}},
        {"omsimodule20:login", Omsi,
         DieKey + QSet<QString>{QStringLiteral("actionId"), QStringLiteral("sessionId"), QStringLiteral("announcePhones"), QStringLiteral("phones"),
          QStringLiteral("forgetSession")}},
        {"omsimodule20:logout", Omsi, OmsiSessionKeys + DieKey + QSet<QString>{QStringLiteral("actionId")}},
        {"omsimodule20:getAllConnections", Omsi, OmsiSessionKeys + DieKey + QSet<QString>{QStringLiteral("actionId"), QStringLiteral("phones")}},
        {"omsimodule20:getPhoneInfo", Omsi,
         OmsiSessionKeys + DieKey + QSet<QString>{QStringLiteral("actionId"), QStringLiteral("phones"), QStringLiteral("updateInformationIncluded")}},
        {"omsimodule20:phoneSelfTest", Omsi, OmsiSessionKeys + DieKey + QSet<QString>{QStringLiteral("actionId"), QStringLiteral("phones")}},
        {"omsimodule20:updatePhone", Omsi,
         OmsiSessionKeys + DieKey + QSet<QString>{QStringLiteral("actionId"), QStringLiteral("phones"), QStringLiteral("progress"),
                                                  QStringLiteral("userInteraction"), QStringLiteral("strays")}},
        {"omsimodule20:userInteractionResult", Immediate, {}},
    };
    return table;
}

const OperationInfo *findOperation(const QString &name)
{
    for (const OperationInfo &info : operationTable()) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

// Reads JSON values with a message naming the place of the first thing that is wrong.
class Reader
{
public:
    QString error;

    bool fail(const QString &path, const QString &what)
    {
        if (error.isEmpty())
            error = QStringLiteral("%1: %2").arg(path, what);
        return false;
    }

    bool asObject(const QJsonValue &value, const QString &path, QJsonObject &out)
    {
        if (!value.isObject())
            return fail(path, QStringLiteral("expected an object"));
        out = value.toObject();
        return true;
    }

    bool asArray(const QJsonValue &value, const QString &path, QJsonArray &out)
    {
        if (!value.isArray())
            return fail(path, QStringLiteral("expected an array"));
        out = value.toArray();
        return true;
    }

    bool onlyKeys(const QJsonObject &object, const QString &path, const QSet<QString> &allowed)
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!allowed.contains(it.key()))
                return fail(path, QStringLiteral("unknown key \"%1\"").arg(it.key()));
        }
        return true;
    }

    bool integer(const QJsonValue &value, const QString &path, int &out, qint64 min = INT_MIN, qint64 max = INT_MAX)
    {
        const double number = value.toDouble(std::nan(""));
        if (!value.isDouble() || std::floor(number) != number || number < double(min) || number > double(max))
            return fail(path, QStringLiteral("expected a whole number from %1 to %2").arg(min).arg(max));
        out = int(number);
        return true;
    }

    bool wideInteger(const QJsonValue &value, const QString &path, qint64 &out)
    {
        const double number = value.toDouble(std::nan(""));
        if (!value.isDouble() || std::floor(number) != number || std::fabs(number) > double(MaxWideNumber))
            return fail(path, QStringLiteral("expected a whole number from %1 to %2").arg(-MaxWideNumber).arg(MaxWideNumber));
        out = qint64(number);
        return true;
    }

    bool optionalWide(const QJsonObject &object, const char *key, const QString &path, qint64 &out)
    {
        return !object.contains(QLatin1String(key)) || wideInteger(object.value(QLatin1String(key)), path + "." + key, out);
    }

    bool boolean(const QJsonValue &value, const QString &path, bool &out)
    {
        if (!value.isBool())
            return fail(path, QStringLiteral("expected true or false"));
        out = value.toBool();
        return true;
    }

    bool string(const QJsonValue &value, const QString &path, QString &out)
    {
        if (!value.isString())
            return fail(path, QStringLiteral("expected a string"));
        out = value.toString();
        return true;
    }

    bool stringList(const QJsonValue &value, const QString &path, QStringList &out)
    {
        QJsonArray items;
        if (!asArray(value, path, items))
            return false;
        QStringList result;
        for (qsizetype i = 0; i < items.size(); ++i) {
            QString item;
            if (!string(items.at(i), QStringLiteral("%1[%2]").arg(path).arg(i), item))
                return false;
            result.append(item);
        }
        out = result;
        return true;
    }

    // An optional key of `object`, read into `out`, which stays as it is when the key is absent.
    bool optional(const QJsonObject &object, const char *key, const QString &path, QString &out)
    {
        return !object.contains(QLatin1String(key)) || string(object.value(QLatin1String(key)), path + "." + key, out);
    }

    bool optional(const QJsonObject &object, const char *key, const QString &path, int &out)
    {
        return !object.contains(QLatin1String(key)) || integer(object.value(QLatin1String(key)), path + "." + key, out);
    }

    bool optional(const QJsonObject &object, const char *key, const QString &path, bool &out)
    {
        return !object.contains(QLatin1String(key)) || boolean(object.value(QLatin1String(key)), path + "." + key, out);
    }

    bool delay(const QJsonValue &value, const QString &path, int &out)
    {
        return integer(value, path, out, 0, MaxDelayMs);
    }

    bool failure(const QJsonValue &value, const QString &path, EmulatorScenario::Failure &out)
    {
        QJsonObject object;
        if (!asObject(value, path, object)
            || !onlyKeys(object, path, {QStringLiteral("code"), QStringLiteral("description")}))
            return false;
        EmulatorScenario::Failure result = out;
        if (!optional(object, "code", path, result.code))
            return false;
        if (!optional(object, "description", path, result.description))
            return false;
        out = result;
        return true;
    }

    bool fault(const QJsonValue &value, const QString &path, EmulatorScenario::Fault &out)
    {
        QJsonObject object;
        if (!asObject(value, path, object)
            || !onlyKeys(object, path, {QStringLiteral("code"), QStringLiteral("string")}))
            return false;
        EmulatorScenario::Fault result;
        result.text = QStringLiteral("Fault from the scenario");
        if (object.contains(QLatin1String("code"))) {
            QString code;
            if (!string(object.value(QLatin1String("code")), path + ".code", code))
                return false;
            if (code != QLatin1String("Server") && code != QLatin1String("Client"))
                return fail(path + ".code", QStringLiteral("expected \"Server\" or \"Client\""));
            result.server = code == QLatin1String("Server");
        }
        if (!optional(object, "string", path, result.text))
            return false;
        out = result;
        return true;
    }

    bool firmware(const QJsonValue &value, const QString &path, EmulatorScenario::FirmwareVersion &out)
    {
        QJsonObject object;
        if (!asObject(value, path, object)
            || !onlyKeys(object, path, {QStringLiteral("id"), QStringLiteral("version"),
                                        QStringLiteral("productConfiguration"), QStringLiteral("description")}))
            return false;
        EmulatorScenario::FirmwareVersion result;
        const std::pair<const char *, QString *> fields[] = {{"id", &result.id},
                                                              {"version", &result.version},
                                                              {"productConfiguration", &result.productConfiguration},
                                                              {"description", &result.description}};
        for (const auto &[key, target] : fields) {
            if (!optional(object, key, path, *target))
                return false;
        }
        out = result;
        return true;
    }

    bool phone(const QJsonValue &value, const QString &path, EmulatorScenario::Phone &out)
    {
        QJsonObject object;
        if (!asObject(value, path, object)
            || !onlyKeys(object, path,
                         {QStringLiteral("connectionId"), QStringLiteral("connected"), QStringLiteral("description"),
                          QStringLiteral("imei"), QStringLiteral("esn"), QStringLiteral("meid"), QStringLiteral("model"),
                          QStringLiteral("hardwareId"), QStringLiteral("serialNumber"), QStringLiteral("firmware"),
                          QStringLiteral("offered"), QStringLiteral("defaultFirmwareVersionId"),
                          QStringLiteral("firmwareUpdateRecommended"), QStringLiteral("highLevelUpdateSupported"),
                          QStringLiteral("userDataKept"), QStringLiteral("preservesUserData"), QStringLiteral("psn"),
                          QStringLiteral("salesName"), QStringLiteral("selfTest")}))
            return false;
        EmulatorScenario::Phone result;
        if (!string(object.value(QLatin1String("connectionId")), path + ".connectionId", result.connectionId))
            return false;
        const std::pair<const char *, QString *> texts[] = {
            {"description", &result.description}, {"imei", &result.imei},     {"esn", &result.esn},
            {"meid", &result.meid},               {"model", &result.model},   {"hardwareId", &result.hardwareId},
            {"serialNumber", &result.serialNumber}, {"psn", &result.psn},     {"salesName", &result.salesName},
            {"defaultFirmwareVersionId", &result.defaultFirmwareVersionId}};
        for (const auto &[key, target] : texts) {
            if (!optional(object, key, path, *target))
                return false;
        }
        if (!optional(object, "connected", path, result.connected))
            return false;
        if (object.contains(QLatin1String("firmware"))
            && !firmware(object.value(QLatin1String("firmware")), path + ".firmware", result.firmware))
            return false;
        if (object.contains(QLatin1String("offered"))) {
            QJsonArray offered;
            if (!asArray(object.value(QLatin1String("offered")), path + ".offered", offered))
                return false;
            for (qsizetype i = 0; i < offered.size(); ++i) {
                EmulatorScenario::FirmwareVersion version;
                if (!firmware(offered.at(i), QStringLiteral("%1.offered[%2]").arg(path).arg(i), version))
                    return false;
                result.offered.append(version);
            }
        }
        if (!object.contains(QLatin1String("defaultFirmwareVersionId")) && !result.offered.isEmpty())
            result.defaultFirmwareVersionId = result.offered.first().id;
        if (!optional(object, "firmwareUpdateRecommended", path, result.firmwareUpdateRecommended))
            return false;
        if (!optional(object, "highLevelUpdateSupported", path, result.highLevelUpdateSupported))
            return false;
        if (object.contains(QLatin1String("userDataKept")) && object.contains(QLatin1String("preservesUserData")))
            return fail(path, QStringLiteral("give either \"userDataKept\" or \"preservesUserData\""));
        if (object.contains(QLatin1String("userDataKept"))) {
            bool kept = false;
            if (!boolean(object.value(QLatin1String("userDataKept")), path + ".userDataKept", kept))
                return false;
            result.preservesUserData = kept ? 1 : 0;
        }
        if (!optional(object, "preservesUserData", path, result.preservesUserData))
            return false;
        if (object.contains(QLatin1String("selfTest"))) {
            QJsonObject selfTest;
            const QString selfPath = path + ".selfTest";
            if (!asObject(object.value(QLatin1String("selfTest")), selfPath, selfTest)
                || !onlyKeys(selfTest, selfPath, {QStringLiteral("result"), QStringLiteral("details")}))
                return false;
            if (!optional(selfTest, "result", selfPath, result.selfTestResult))
                return false;
            QString details;
            if (selfTest.contains(QLatin1String("details"))) {
                if (!string(selfTest.value(QLatin1String("details")), selfPath + ".details", details))
                    return false;
                result.selfTestDetails = details.toUtf8();
            }
        }
        out = result;
        return true;
    }

    bool phones(const QJsonValue &value, const QString &path, QList<EmulatorScenario::Phone> &out)
    {
        QJsonArray items;
        if (!asArray(value, path, items))
            return false;
        QList<EmulatorScenario::Phone> result;
        QSet<QString> ids;
        for (qsizetype i = 0; i < items.size(); ++i) {
            EmulatorScenario::Phone item;
            const QString itemPath = QStringLiteral("%1[%2]").arg(path).arg(i);
            if (!phone(items.at(i), itemPath, item))
                return false;
            if (ids.contains(item.connectionId))
                return fail(itemPath + ".connectionId", QStringLiteral("connection id \"%1\" given twice").arg(item.connectionId));
            ids.insert(item.connectionId);
            result.append(item);
        }
        out = result;
        return true;
    }

    bool userGroups(const QJsonValue &value, const QString &path, QList<EmulatorScenario::UserGroup> &out)
    {
        QJsonArray items;
        if (!asArray(value, path, items))
            return false;
        QList<EmulatorScenario::UserGroup> result;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString itemPath = QStringLiteral("%1[%2]").arg(path).arg(i);
            QJsonObject object;
            if (!asObject(items.at(i), itemPath, object)
                || !onlyKeys(object, itemPath, {QStringLiteral("name"), QStringLiteral("zolUrl"), QStringLiteral("dorvaUrl"),
                                                QStringLiteral("authenticationNeeded")}))
                return false;
            EmulatorScenario::UserGroup group;
            const std::pair<const char *, QString *> texts[] = {
                {"name", &group.name}, {"zolUrl", &group.zolUrl}, {"dorvaUrl", &group.dorvaUrl}};
            for (const auto &[key, target] : texts) {
                if (!optional(object, key, itemPath, *target))
                    return false;
            }
            if (!optional(object, "authenticationNeeded", itemPath, group.authenticationNeeded))
                return false;
            result.append(group);
        }
        out = result;
        return true;
    }

    bool versionCheck(const QJsonValue &value, const QString &path, EmulatorScenario::VersionCheck &out)
    {
        QJsonObject object;
        if (!asObject(value, path, object)
            || !onlyKeys(object, path, {QStringLiteral("newerVersionAvailable"), QStringLiteral("installPacketId"),
                                        QStringLiteral("installPacketVersion"), QStringLiteral("installPacketDescription"),
                                        QStringLiteral("installPacketSize")}))
            return false;
        EmulatorScenario::VersionCheck result = out;
        const std::pair<const char *, int *> numbers[] = {{"newerVersionAvailable", &result.newerVersionAvailable},
                                                           {"installPacketId", &result.installPacketId}};
        for (const auto &[key, target] : numbers) {
            if (!optional(object, key, path, *target))
                return false;
        }
        if (!optionalWide(object, "installPacketSize", path, result.installPacketSize))
            return false;
        const std::pair<const char *, QString *> texts[] = {{"installPacketVersion", &result.installPacketVersion},
                                                             {"installPacketDescription", &result.installPacketDescription}};
        for (const auto &[key, target] : texts) {
            if (!optional(object, key, path, *target))
                return false;
        }
        out = result;
        return true;
    }

    bool progress(const QJsonValue &value, const QString &path, QList<EmulatorScenario::ProgressStep> &out)
    {
        QJsonArray items;
        if (!asArray(value, path, items))
            return false;
        QList<EmulatorScenario::ProgressStep> result;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString itemPath = QStringLiteral("%1[%2]").arg(path).arg(i);
            QJsonObject object;
            if (!asObject(items.at(i), itemPath, object)
                || !onlyKeys(object, itemPath,
                             {QStringLiteral("activityCode"), QStringLiteral("activityName"),
                              QStringLiteral("activityProgress"), QStringLiteral("totalActionProgress"),
                              QStringLiteral("downloadedSize"), QStringLiteral("totalSize"), QStringLiteral("delayMs")}))
                return false;
            EmulatorScenario::ProgressStep step;
            const std::pair<const char *, int *> numbers[] = {{"activityCode", &step.activityCode},
                                                               {"activityProgress", &step.activityProgress},
                                                               {"totalActionProgress", &step.totalActionProgress}};
            for (const auto &[key, target] : numbers) {
                if (!optional(object, key, itemPath, *target))
                    return false;
            }
            if (!optionalWide(object, "downloadedSize", itemPath, step.downloadedSize))
                return false;
            if (!optional(object, "activityName", itemPath, step.activityName))
                return false;
            if (object.contains(QLatin1String("totalSize"))) {
                qint64 total = 0;
                if (!wideInteger(object.value(QLatin1String("totalSize")), itemPath + ".totalSize", total))
                    return false;
                step.totalSize = total;
            }
            if (object.contains(QLatin1String("delayMs")) && !delay(object.value(QLatin1String("delayMs")), itemPath + ".delayMs", step.delayMs))
                return false;
            result.append(step);
        }
        out = result;
        return true;
    }

    bool userInteraction(const QJsonValue &value, const QString &path, EmulatorScenario::UserInteraction &out)
    {
        QJsonObject object;
        if (!asObject(value, path, object)
            || !onlyKeys(object, path,
                         {QStringLiteral("afterStep"), QStringLiteral("actionId"), QStringLiteral("dialogCode"),
                          QStringLiteral("dialogType"), QStringLiteral("title"), QStringLiteral("message"),
                          QStringLiteral("texts"), QStringLiteral("choiceSet"), QStringLiteral("expect"),
                          QStringLiteral("timeoutMs"), QStringLiteral("onMismatch"), QStringLiteral("onTimeout"),
                          QStringLiteral("beforeAnswer")}))
            return false;
        EmulatorScenario::UserInteraction result;
        using Failure = EmulatorScenario::Failure;
        result.onMismatch = Failure::described(FailureCodes::ServiceLayer::UnexpectedUserAnswer,
                                               QStringLiteral("Unexpected answer to the user interaction"));
        result.onTimeout = Failure::described(FailureCodes::ServiceLayer::NoUserAnswer,
                                              QStringLiteral("No answer to the user interaction"));
        const std::pair<const char *, int *> numbers[] = {
            {"dialogCode", &result.dialogCode}, {"dialogType", &result.dialogType}, {"choiceSet", &result.choiceSet}};
        for (const auto &[key, target] : numbers) {
            if (!optional(object, key, path, *target))
                return false;
        }
        if (object.contains(QLatin1String("afterStep"))
            && !integer(object.value(QLatin1String("afterStep")), path + ".afterStep", result.afterStep, -1, INT_MAX))
            return false;
        if (object.contains(QLatin1String("actionId"))) {
            QString id;
            if (!string(object.value(QLatin1String("actionId")), path + ".actionId", id))
                return false;
            result.actionId = id;
        }
        if (!optional(object, "beforeAnswer", path, result.beforeAnswer))
            return false;
        // Before the answer there has been no progress step to follow.
        if (result.beforeAnswer && result.afterStep != -1)
            return fail(path + ".beforeAnswer", QStringLiteral("a question before the answer comes before every step (afterStep -1)"));
        if (!optional(object, "title", path, result.title))
            return false;
        if (!optional(object, "message", path, result.message))
            return false;
        if (object.contains(QLatin1String("texts")) && !stringList(object.value(QLatin1String("texts")), path + ".texts", result.texts))
            return false;
        if (object.contains(QLatin1String("timeoutMs"))
            && !delay(object.value(QLatin1String("timeoutMs")), path + ".timeoutMs", result.timeoutMs))
            return false;
        if (object.contains(QLatin1String("onMismatch"))
            && !failure(object.value(QLatin1String("onMismatch")), path + ".onMismatch", result.onMismatch))
            return false;
        if (object.contains(QLatin1String("onTimeout"))
            && !failure(object.value(QLatin1String("onTimeout")), path + ".onTimeout", result.onTimeout))
            return false;
        if (object.contains(QLatin1String("expect"))) {
            QJsonObject expect;
            const QString expectPath = path + ".expect";
            if (!asObject(object.value(QLatin1String("expect")), expectPath, expect)
                || !onlyKeys(expect, expectPath, {QStringLiteral("choiceId"), QStringLiteral("textResult")}))
                return false;
            if (!optional(expect, "choiceId", expectPath, result.expectedChoiceId))
                return false;
            if (expect.contains(QLatin1String("textResult"))) {
                QString text;
                if (!string(expect.value(QLatin1String("textResult")), expectPath + ".textResult", text))
                    return false;
                result.expectedText = text;
            }
        }
        out = result;
        return true;
    }

    // The OMSI module's options for sessions it does not know.
    bool omsiSessionOption(const QString &key, const QJsonValue &value, const QString &path,
                           EmulatorScenario::Behaviour &out)
    {
        if (key == QLatin1String("forgetSession"))
            return boolean(value, path, out.forgetSession);
        EmulatorScenario::Failure f{21100, QStringLiteral("(21100)Unknown session")};
        if (!failure(value, path, f))
            return false;
        out.unknownSession = f;
        return true;
    }

    bool strays(const QJsonValue &value, const QString &path, QList<EmulatorScenario::StrayEvent> &out)
    {
        QJsonArray items;
        if (!asArray(value, path, items))
            return false;
        QList<EmulatorScenario::StrayEvent> result;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString itemPath = QStringLiteral("%1[%2]").arg(path).arg(i);
            QJsonObject object;
            if (!asObject(items.at(i), itemPath, object)
                || !onlyKeys(object, itemPath, {QStringLiteral("event"), QStringLiteral("sessionId"), QStringLiteral("fail")}))
                return false;
            EmulatorScenario::StrayEvent stray;
            stray.failure = {21000, QStringLiteral("(21000)Stray failure")};
            if (!string(object.value(QLatin1String("event")), itemPath + ".event", stray.event))
                return false;
            if (!StrayEvents.contains(stray.event))
                return fail(itemPath + ".event", QStringLiteral("expected one of \"%1\"").arg(StrayEvents.join(QStringLiteral("\", \""))));
            if (object.contains(QLatin1String("sessionId"))) {
                QString session;
                if (!string(object.value(QLatin1String("sessionId")), itemPath + ".sessionId", session))
                    return false;
                stray.sessionId = session;
            }
            if (object.contains(QLatin1String("fail"))) {
                if (stray.event != QLatin1String("ActionFailed"))
                    return fail(itemPath + ".fail", QStringLiteral("only an \"ActionFailed\" reports a failure"));
                if (!failure(object.value(QLatin1String("fail")), itemPath + ".fail", stray.failure))
                    return false;
            }
            result.append(stray);
        }
        out = result;
        return true;
    }

    bool omsiStrays(const QJsonValue &value, const QString &path, QList<EmulatorScenario::OmsiStray> &out)
    {
        QJsonArray items;
        if (!asArray(value, path, items))
            return false;
        QList<EmulatorScenario::OmsiStray> result;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString itemPath = QStringLiteral("%1[%2]").arg(path).arg(i);
            QJsonObject object;
            if (!asObject(items.at(i), itemPath, object)
                || !onlyKeys(object, itemPath, {QStringLiteral("callback"), QStringLiteral("actionId"), QStringLiteral("fail")}))
                return false;
            EmulatorScenario::OmsiStray stray;
            stray.failure = {21000, QStringLiteral("(21000)Stray failure")};
            if (!string(object.value(QLatin1String("callback")), itemPath + ".callback", stray.callback))
                return false;
            if (!OmsiStrayCallbacks.contains(stray.callback))
                return fail(itemPath + ".callback",
                            QStringLiteral("expected one of \"%1\"").arg(OmsiStrayCallbacks.join(QStringLiteral("\", \""))));
            if (object.contains(QLatin1String("actionId"))) {
                QString id;
                if (!string(object.value(QLatin1String("actionId")), itemPath + ".actionId", id))
                    return false;
                stray.actionId = id;
            }
            if (object.contains(QLatin1String("fail"))) {
                if (stray.callback != QLatin1String("actionFailed"))
                    return fail(itemPath + ".fail", QStringLiteral("only an \"actionFailed\" reports a failure"));
                if (!failure(object.value(QLatin1String("fail")), itemPath + ".fail", stray.failure))
                    return false;
            }
            result.append(stray);
        }
        out = result;
        return true;
    }

    // `die`: an object with an optional `afterStep` (-1, the default: before any callback).
    bool die(const QJsonValue &value, const QString &path, std::optional<int> &out)
    {
        QJsonObject object;
        if (!asObject(value, path, object) || !onlyKeys(object, path, {QStringLiteral("afterStep")}))
            return false;
        int afterStep = -1;
        if (object.contains(QLatin1String("afterStep"))
            && !integer(object.value(QLatin1String("afterStep")), path + ".afterStep", afterStep, -1, INT_MAX))
            return false;
        out = afterStep;
        return true;
    }

    // Reads the keys of one behaviour object over `start`.
    bool behaviour(const QJsonObject &object, const QString &path, const OperationInfo &info,
                   EmulatorScenario::Behaviour &out)
    {
        QSet<QString> allowed = info.extraKeys;
        allowed << QStringLiteral("fault") << QStringLiteral("replyDelayMs") << QStringLiteral("hang");
        if (info.family & (HasResult | HasText))
            allowed << (info.family & HasText ? QStringLiteral("text") : QStringLiteral("result"));
        if (info.family & (Omsi | Download))
            allowed += AsyncKeys;
        if (info.family & Download)
            allowed << QStringLiteral("strays");
        if (!onlyKeys(object, path, allowed))
            return false;

        EmulatorScenario::Behaviour result = out;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString key = it.key();
            const QString keyPath = path + "." + key;
            const QJsonValue value = it.value();
            bool ok = true;
            if (key == QLatin1String("fault")) {
                EmulatorScenario::Fault f;
                ok = fault(value, keyPath, f);
                result.fault = f;
            } else if (key == QLatin1String("result")) {
                int number = 0;
                ok = integer(value, keyPath, number);
                result.result = number;
            } else if (key == QLatin1String("text")) {
                QString text;
                ok = string(value, keyPath, text);
                result.text = text;
            } else if (key == QLatin1String("replyDelayMs")) {
                ok = delay(value, keyPath, result.replyDelayMs);
            } else if (key == QLatin1String("delayMs")) {
                ok = delay(value, keyPath, result.delayMs);
            } else if (key == QLatin1String("callback")) {
                ok = boolean(value, keyPath, result.callback);
            } else if (key == QLatin1String("fail")) {
                EmulatorScenario::Failure f{0, QString()};
                ok = failure(value, keyPath, f);
                result.fail = f;
            } else if (key == QLatin1String("actionId") || key == QLatin1String("sessionId")) {
                QString text;
                ok = string(value, keyPath, text);
                (key == QLatin1String("actionId") ? result.actionId : result.sessionId) = text;
            } else if (key == QLatin1String("repeat")) {
                ok = integer(value, keyPath, result.repeat, 1, 100);
            } else if (key == QLatin1String("repeatDelayMs")) {
                ok = delay(value, keyPath, result.repeatDelayMs);
            } else if (key == QLatin1String("progress")) {
                ok = progress(value, keyPath, result.progress);
            } else if (key == QLatin1String("userInteraction")) {
                if (value.isNull()) {
                    result.userInteraction.reset();
                } else {
                    EmulatorScenario::UserInteraction interaction;
                    ok = userInteraction(value, keyPath, interaction);
                    result.userInteraction = interaction;
                }
            } else if (key == QLatin1String("announcePhones")) {
                ok = boolean(value, keyPath, result.announcePhones);
            } else if (key == QLatin1String("phones")) {
                ok = phones(value, keyPath, result.phones);
            } else if (key == QLatin1String("updateInformationIncluded")) {
                ok = boolean(value, keyPath, result.updateInformationIncluded);
            } else if (key == QLatin1String("userGroups")) {
                ok = userGroups(value, keyPath, result.userGroups);
            } else if (key == QLatin1String("versionCheck")) {
                ok = versionCheck(value, keyPath, result.versionCheck);
            } else if (key == QLatin1String("loginCallback")) {
                ok = string(value, keyPath, result.loginCallback);
                if (ok && result.loginCallback != QLatin1String("LoginResult")
                    && result.loginCallback != QLatin1String("Login2Result")
                    && result.loginCallback != QLatin1String("Login3Result"))
                    ok = fail(keyPath, QStringLiteral("expected \"LoginResult\", \"Login2Result\" or \"Login3Result\""));
            } else if (key == QLatin1String("waitForCancel")) {
                ok = boolean(value, keyPath, result.waitForCancel);
            } else if (key == QLatin1String("waitForCancelMs")) {
                ok = delay(value, keyPath, result.waitForCancelMs);
            } else if (key == QLatin1String("waitForCancels")) {
                ok = integer(value, keyPath, result.waitForCancels, 1, 100);
            } else if (key == QLatin1String("strays")) {
                ok = info.family & Download ? strays(value, keyPath, result.strays)
                                            : omsiStrays(value, keyPath, result.omsiStrays);
            } else if (key == QLatin1String("die")) {
                ok = die(value, keyPath, result.dieAfterStep);
            } else if (key == QLatin1String("hang")) {
                ok = boolean(value, keyPath, result.hang);
            } else if (key == QLatin1String("onCancel")) {
                ok = string(value, keyPath, result.onCancel);
                if (ok && result.onCancel != QLatin1String("fail") && result.onCancel != QLatin1String("result")
                    && result.onCancel != QLatin1String("none"))
                    ok = fail(keyPath, QStringLiteral("expected \"fail\", \"result\" or \"none\""));
            } else if (key == QLatin1String("cancelFailure")) {
                ok = failure(value, keyPath, result.cancelFailure);
            } else if (key == QLatin1String("vplFileName")) {
                ok = string(value, keyPath, result.vplFileName);
            } else if (key == QLatin1String("variantId")) {
                ok = integer(value, keyPath, result.variantId);
            } else if (key == QLatin1String("unknownSession") || key == QLatin1String("forgetSession")) {
                ok = omsiSessionOption(key, value, keyPath, result);
            }
            if (!ok)
                return false;
        }
        // A question after a step that never comes would silently never be asked.
        if (result.userInteraction && result.userInteraction->afterStep >= result.progress.size())
            return fail(path + ".userInteraction.afterStep",
                        QStringLiteral("there is no progress step %1 (steps: %2)")
                            .arg(result.userInteraction->afterStep)
                            .arg(result.progress.size()));
        // A death after a step that never comes would silently never happen.
        if (result.dieAfterStep && *result.dieAfterStep >= result.progress.size())
            return fail(path + ".die.afterStep", QStringLiteral("there is no progress step %1 (steps: %2)")
                                                     .arg(*result.dieAfterStep)
                                                     .arg(result.progress.size()));
        out = result;
        return true;
    }
};

} // namespace

EmulatorScenario::EmulatorScenario()
    : user_(QString::fromLatin1(DefaultUser))
    , password_(QString::fromLatin1(DefaultPassword))
    , userGroups_({UserGroup{QStringLiteral("Default"), QStringLiteral("https://zol.zerlo.example/"),
                             QStringLiteral("https://dorva.zerlo.example/releases"), 0}})
{
}

QStringList EmulatorScenario::operations()
{
    QStringList names;
    for (const OperationInfo &info : operationTable())
        names.append(QString::fromLatin1(info.name));
    return names;
}

const EmulatorScenario::Phone *EmulatorScenario::findPhone(const QList<Phone> &phones, const QString &connectionId)
{
    for (const Phone &phone : phones) {
        if (phone.connectionId == connectionId)
            return &phone;
    }
    return nullptr;
}

bool EmulatorScenario::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the scenario file %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > MaxScenarioSize) {
        if (error)
            *error = QStringLiteral("the scenario file %1 is larger than %2 bytes").arg(path).arg(MaxScenarioSize);
        return false;
    }
    QString parseError;
    if (!parse(file.readAll(), &parseError)) {
        if (error)
            *error = QStringLiteral("scenario file %1: %2").arg(path, parseError);
        return false;
    }
    return true;
}

bool EmulatorScenario::parse(const QByteArray &json, QString *error)
{
    QJsonParseError jsonError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &jsonError);
    Reader reader;
    QJsonObject root;
    if (document.isNull())
        reader.fail(QStringLiteral("scenario"), QStringLiteral("not valid JSON (%1 at offset %2)")
                                                     .arg(jsonError.errorString())
                                                     .arg(jsonError.offset));
    else
        reader.asObject(document.isObject() ? QJsonValue(document.object()) : QJsonValue(), QStringLiteral("scenario"), root);

    EmulatorScenario next;
    const QString top = QStringLiteral("scenario");
    bool ok = reader.error.isEmpty()
              && reader.onlyKeys(root, top,
                                 {QStringLiteral("credentials"), QStringLiteral("phones"), QStringLiteral("userGroups"),
                                  QStringLiteral("versionCheck"), QStringLiteral("portRange"),
                                  QStringLiteral("moduleResponseTimeout"), QStringLiteral("paths"),
                                  QStringLiteral("serviceUrls"), QStringLiteral("host"), QStringLiteral("operations")});
    if (ok && root.contains(QLatin1String("credentials"))) {
        QJsonObject credentials;
        ok = reader.asObject(root.value(QLatin1String("credentials")), top + ".credentials", credentials)
             && reader.onlyKeys(credentials, top + ".credentials", {QStringLiteral("user"), QStringLiteral("password")})
             && (!credentials.contains(QLatin1String("user"))
                 || reader.string(credentials.value(QLatin1String("user")), top + ".credentials.user", next.user_))
             && (!credentials.contains(QLatin1String("password"))
                 || reader.string(credentials.value(QLatin1String("password")), top + ".credentials.password", next.password_));
    }
    if (ok && root.contains(QLatin1String("phones")))
        ok = reader.phones(root.value(QLatin1String("phones")), top + ".phones", next.phones_);
    if (ok && root.contains(QLatin1String("userGroups")))
        ok = reader.userGroups(root.value(QLatin1String("userGroups")), top + ".userGroups", next.userGroups_);
    if (ok && root.contains(QLatin1String("versionCheck")))
        ok = reader.versionCheck(root.value(QLatin1String("versionCheck")), top + ".versionCheck", next.versionCheck_);
    if (ok && root.contains(QLatin1String("portRange"))) {
        QJsonArray range;
        ok = reader.asArray(root.value(QLatin1String("portRange")), top + ".portRange", range);
        if (ok && range.size() != 2)
            ok = reader.fail(top + ".portRange", QStringLiteral("expected [first, last]"));
        ok = ok && reader.integer(range.at(0), top + ".portRange[0]", next.portRangeFirst_, 1, 65535)
             && reader.integer(range.at(1), top + ".portRange[1]", next.portRangeLast_, next.portRangeFirst_, 65535);
    }
    if (ok && root.contains(QLatin1String("moduleResponseTimeout")))
        ok = reader.integer(root.value(QLatin1String("moduleResponseTimeout")), top + ".moduleResponseTimeout",
                            next.moduleResponseTimeout_);
    for (const char *mapKey : {"paths", "serviceUrls"}) {
        if (!ok || !root.contains(QLatin1String(mapKey)))
            continue;
        QJsonObject map;
        const QString mapPath = top + "." + mapKey;
        ok = reader.asObject(root.value(QLatin1String(mapKey)), mapPath, map);
        QMap<QString, QString> &target = QLatin1String(mapKey) == QLatin1String("paths") ? next.paths_ : next.serviceUrls_;
        for (auto it = map.begin(); ok && it != map.end(); ++it) {
            QString text;
            ok = reader.string(it.value(), mapPath + "." + it.key(), text);
            target.insert(it.key(), text);
        }
    }
    if (ok && root.contains(QLatin1String("host"))) {
        QJsonObject host;
        ok = reader.asObject(root.value(QLatin1String("host")), top + ".host", host)
             && reader.onlyKeys(host, top + ".host", {QStringLiteral("neverReady"), QStringLiteral("ignoreStop")})
             && (!host.contains(QLatin1String("neverReady"))
                 || reader.boolean(host.value(QLatin1String("neverReady")), top + ".host.neverReady", next.host_.neverReady))
             && (!host.contains(QLatin1String("ignoreStop"))
                 || reader.boolean(host.value(QLatin1String("ignoreStop")), top + ".host.ignoreStop", next.host_.ignoreStop));
    }

    // Every operation starts from the scenario's data and the built-in defaults; its plan
    // overrides them for all calls, and each entry of "calls" for one call.
    for (const OperationInfo &info : operationTable()) {
        Behaviour defaults;
        defaults.phones = next.phones_;
        defaults.userGroups = next.userGroups_;
        defaults.versionCheck = next.versionCheck_;
        defaults.onCancel = QStringLiteral("fail");
        defaults.cancelFailure = Failure::described(FailureCodes::ServiceLayer::DownloadCancelled,
                                                    QStringLiteral("Download cancelled"));
        defaults.vplFileName = QStringLiteral("variant.vpl");
        defaults.variantId = 1;
        next.plans_.insert(QString::fromLatin1(info.name), OperationPlan{defaults, {}});
    }
    QJsonObject operations;
    if (ok && root.contains(QLatin1String("operations")))
        ok = reader.asObject(root.value(QLatin1String("operations")), top + ".operations", operations);
    for (auto it = operations.begin(); ok && it != operations.end(); ++it) {
        const QString planPath = top + ".operations." + it.key();
        const OperationInfo *info = findOperation(it.key());
        if (!info) {
            ok = reader.fail(planPath, QStringLiteral("no such operation (write it as \"prefix:Name\", e.g. \"omsimodule20:login\")"));
            break;
        }
        OperationPlan &plan = next.plans_[it.key()];
        QJsonObject planObject;
        if (it.value().isArray()) {
            planObject.insert(QStringLiteral("calls"), it.value());
        } else if (!reader.asObject(it.value(), planPath, planObject)) {
            ok = false;
            break;
        }
        QJsonArray calls;
        if (planObject.contains(QLatin1String("calls"))) {
            ok = reader.asArray(planObject.take(QLatin1String("calls")), planPath + ".calls", calls);
            if (!ok)
                break;
        }
        ok = reader.behaviour(planObject, planPath, *info, plan.base);
        for (qsizetype i = 0; ok && i < calls.size(); ++i) {
            const QString callPath = QStringLiteral("%1.calls[%2]").arg(planPath).arg(i);
            QJsonObject callObject;
            Behaviour call = plan.base;
            ok = reader.asObject(calls.at(i), callPath, callObject) && reader.behaviour(callObject, callPath, *info, call);
            plan.calls.append(call);
        }
    }

    if (!ok || !reader.error.isEmpty()) {
        if (error)
            *error = reader.error;
        return false;
    }
    *this = next;
    return true;
}

EmulatorScenario::Behaviour EmulatorScenario::behaviour(const QString &operation, int callIndex) const
{
    const auto it = plans_.constFind(operation);
    if (it == plans_.constEnd())
        return Behaviour();
    if (callIndex >= 0 && callIndex < it->calls.size())
        return it->calls.at(callIndex);
    return it->base;
}
