#pragma once
// What the emulated service layer knows and how it behaves, read from a JSON scenario (see
// docs/emulator.md for the format). A scenario is checked completely when it is loaded, every
// unknown key and every value of the wrong type included, so that a typing error in a test shows
// as a clear message instead of as a default behaviour. It does not change while the emulator
// runs.
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class EmulatorScenario
{
public:
    /// A failure that a callback reports instead of a result (actionFailed / ActionFailed).
    struct Failure
    {
        int code = 0;
        QString description;

        /// As the service layer describes a failure of its own: its number in parentheses, then
        /// the text ("(21053)No phone at connection USB1").
        static Failure described(int code, const QString &text)
        {
            return {code, QLatin1Char('(') + QString::number(code) + QLatin1Char(')') + text};
        }
    };

    /// A SOAP fault that answers a request instead of its status.
    struct Fault
    {
        bool server = true; ///< "Server" fault (SOAP-ENV:Server), else "Client"
        QString text;
    };

    struct FirmwareVersion
    {
        QString id;
        QString version;
        QString productConfiguration;
        QString description;
    };

    struct Phone
    {
        QString connectionId;
        bool connected = true;
        QString description;
        QString imei;
        QString esn;
        QString meid;
        QString model;
        QString hardwareId;
        QString serialNumber;
        FirmwareVersion firmware;
        QList<FirmwareVersion> offered;
        QString defaultFirmwareVersionId; ///< defaults to the first offered version's id
        int firmwareUpdateRecommended = 0;
        bool highLevelUpdateSupported = false;
        int preservesUserData = 0; ///< DoesPreserveUserDataOverFlash answer; "userDataKept" sets 1 or 0
        QString psn;
        QString salesName;
        int selfTestResult = 1;
        QByteArray selfTestDetails;
    };

    struct UserGroup
    {
        QString name;
        QString zolUrl;
        QString dorvaUrl;
        int authenticationNeeded = 0;
    };

    struct VersionCheck
    {
        int newerVersionAvailable = 0;
        int installPacketId = 0;
        QString installPacketVersion;
        QString installPacketDescription;
        qint64 installPacketSize = 0; ///< above 32 bits: written in full on the wire all the same
    };

    /// One progress callback. The OMSI form uses totalActionProgress, the download form
    /// downloadedSize and, when given, totalSize (which makes it a ProgressReport2).
    struct ProgressStep
    {
        int activityCode = 0;
        QString activityName;
        int activityProgress = 0;
        int totalActionProgress = 0;
        qint64 downloadedSize = 0;       ///< above 32 bits: written in full on the wire all the same
        std::optional<qint64> totalSize;
        int delayMs = 0; ///< pause after this step
    };

    /// A user-interaction request sent during an update, and the answer it waits for.
    struct UserInteraction
    {
        int afterStep = -1; ///< index of the progress step it follows; -1: before the first
        std::optional<QString> actionId; ///< the id it carries, else the update's
        int dialogCode = 0;
        int dialogType = 0;
        QString title;
        QString message;
        QStringList texts;
        int choiceSet = 0;
        int expectedChoiceId = 0;
        std::optional<QString> expectedText; ///< absent: any text is accepted
        int timeoutMs = 60000;
        /// Asked before the update request is answered (and so before any progress step).
        bool beforeAnswer = false;
        Failure onMismatch;
        Failure onTimeout;
    };

    /// A download-manager event that a request's course sends before its own callbacks, as a
    /// stray, late or foreign event would come: of any kind, of any session.
    struct StrayEvent
    {
        QString event;                    ///< "GetUserGroupsResult", "LoginResult", ..., "ActionFailed"
        std::optional<QString> sessionId; ///< the session it carries; the request's by default
        Failure failure;                  ///< what an "ActionFailed" reports
    };

    /// An OMSI client callback that an update's course sends before its own, as a stray, late or
    /// foreign callback would come: of another kind, or for another action id.
    struct OmsiStray
    {
        QString callback;                ///< "progressReport", "updatePhoneResult", "actionFailed", "getPhoneInfoResult"
        std::optional<QString> actionId; ///< the action id it carries; the request's by default
        Failure failure;                 ///< what an "actionFailed" reports
    };

    /// How one call of an operation goes. Which fields an operation reads is listed in
    /// docs/emulator.md; the scenario loader refuses the others for that operation.
    struct Behaviour
    {
        std::optional<Fault> fault;    ///< answer with this fault; nothing else happens
        std::optional<int> result;     ///< the immediate answer's Result (or port, seconds, ...)
        int replyDelayMs = 0;          ///< pause before the immediate answer
        int delayMs = 0;               ///< pause before the first callback
        bool callback = true;          ///< false: no callback at all
        std::optional<Failure> fail;   ///< report this failure instead of the result
        std::optional<QString> actionId;  ///< action id the callbacks carry (OMSI)
        std::optional<QString> sessionId; ///< session id the callbacks carry or that is issued
        int repeat = 1;                ///< how often the result callback is sent
        int repeatDelayMs = 0;         ///< pause between repeated result callbacks
        QList<ProgressStep> progress;
        std::optional<UserInteraction> userInteraction;
        bool announcePhones = false;   ///< after a login result, a phoneConnected per phone
        QList<Phone> phones;
        bool updateInformationIncluded = true;
        QList<UserGroup> userGroups;
        VersionCheck versionCheck;
        QString loginCallback;         ///< "LoginResult", "Login2Result" or "Login3Result"
        bool waitForCancel = false;    ///< hold a download's result until it is cancelled
        int waitForCancelMs = 60000;
        QString onCancel;              ///< "fail", "result" or "none"
        Failure cancelFailure;
        QString vplFileName;
        int variantId = 0;
        int waitForCancels = 1;        ///< a held download waits for this many cancels
        QList<StrayEvent> strays;      ///< download-manager events sent before the request's own
        QList<OmsiStray> omsiStrays;   ///< OMSI callbacks sent before an update's own
        /// The service layer dies in the request's course: after its answer, before any callback
        /// (-1), or right after progress step n has been delivered (see ServiceLayerEmulator).
        std::optional<int> dieAfterStep;
        bool hang = false;             ///< take the request and never answer it
        std::optional<QString> text;   ///< string answer (a URL, a path, a PSN)
        // OMSI sessions the module does not know.
        std::optional<Failure> unknownSession; ///< report this failure (callback) instead of a fault
        bool forgetSession = false;    ///< a login whose session the module does not keep
    };

    struct HostOptions
    {
        bool neverReady = false; ///< serve, but never tell the loader so
        bool ignoreStop = false; ///< ignore the request to stop (SIGTERM)
    };

    /// The built-in scenario: no phones, one user group, no newer version, and the credentials
    /// of the handler's default settings.
    EmulatorScenario();

    /// Parses a scenario. On failure returns false and puts a message naming the offending
    /// place into `error`; the scenario is then unchanged.
    bool parse(const QByteArray &json, QString *error);
    bool load(const QString &path, QString *error);

    const QString &user() const { return user_; }
    const QString &password() const { return password_; }
    const HostOptions &host() const { return host_; }
    const QList<Phone> &phones() const { return phones_; }
    int portRangeFirst() const { return portRangeFirst_; }
    int portRangeLast() const { return portRangeLast_; }
    int moduleResponseTimeout() const { return moduleResponseTimeout_; }
    /// GetPath answers by path name.
    const QMap<QString, QString> &paths() const { return paths_; }
    /// GetService answers that replace the emulator's own URLs, by namespace URI.
    const QMap<QString, QString> &serviceUrls() const { return serviceUrls_; }

    /// How call number `callIndex` (0 for the first) of `operation` ("omsimodule20:login") goes.
    Behaviour behaviour(const QString &operation, int callIndex) const;

    /// Every operation the emulator serves, by qualified name.
    static QStringList operations();

    /// The phone at `connectionId` among `phones`, or null.
    static const Phone *findPhone(const QList<Phone> &phones, const QString &connectionId);

private:
    struct OperationPlan
    {
        Behaviour base;
        QList<Behaviour> calls;
    };

    QString user_;
    QString password_;
    HostOptions host_;
    QList<Phone> phones_;
    QList<UserGroup> userGroups_;
    VersionCheck versionCheck_;
    int portRangeFirst_ = 0;
    int portRangeLast_ = 0;
    int moduleResponseTimeout_ = 60;
    QMap<QString, QString> paths_;
    QMap<QString, QString> serviceUrls_;
    QHash<QString, OperationPlan> plans_;
};
