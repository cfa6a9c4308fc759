#pragma once
// Every failure code of the handler in one place, one line per code with its meaning:
//   - the codes that the handler's exceptions carry in their (code, message) pairs;
//   - the foreign numbers they are made from: the service layer's failure numbers, gSOAP's
//     errors and the loader library's results, each with the handler code it becomes.
// The exceptions (Application/Exceptions) take their codes and texts from here; the service-layer
// stand-in (the loader and the emulator) takes the results and failure numbers it reports.
//
// Bands of the handler's codes:
//   0                          no code (an empty exception; also SOAP_OK's code)
//   2-9, 50-57                 the loader library's results (LoaderFailures)
//   101-137                    gSOAP's errors (SoapFailures, in SoapFailureCodes.h)
//   200-205, 210, 500, 700     the fixed-code exception classes (below)
//   206-209, 300-305, 401-408  the operation that passed an exception on (below)
//   403, 601-630               failures the service layer reported (ServiceLayerFailures);
//                              403 is also an operation code
//
// Plain C++, so that the loader, which brings no Qt along, and the library's public headers can
// include it; gSOAP's errors, which need gSOAP's own symbols, stand in SoapFailureCodes.h. The
// texts are marked for Qt's translation in the context their exception translates them in.

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace FailureCodes {

// ---- The fixed-code exception classes ------------------------------------------------------
inline constexpr int NoCode = 0;                // an empty exception, SOAP_OK
inline constexpr int TimeOut = 200;             // TimeOutException: no answer within the wait
inline constexpr int BadParam = 201;            // BadParamException: an argument that cannot be used
inline constexpr int NotInitialized = 202;      // NotInitializedException: a service used before it is ready
inline constexpr int VersionInfoNotFound = 203; // VersionInfoNotFoundException: no version data of the service layer
inline constexpr int NoPhone = 204;             // NoPhoneException: no phone, or not the phone asked for, connected
inline constexpr int Unknown = 205;             // UnknownException: anything that is no ZsuException
inline constexpr int LibraryLoad = 500;         // LibraryLoadException: a library or file of the service layer missing
inline constexpr int NullPointer = 700;         // ZslNullPointerException: access through a null ZslPointer
inline constexpr int ServiceLayerStopped = 210; // ServiceLayerStoppedException: the service layer went away while a request waited
/// Its text, translated in the context "ServiceLayerStoppedException".
inline constexpr const char *ServiceLayerStoppedText =
    QT_TRANSLATE_NOOP("ServiceLayerStoppedException", "The service layer stopped: it no longer accepts connections");

// ---- The operation that passed an exception on (its text stands with the operation) --------
inline constexpr int Login = 206;                   // OmsiService::login, DownloadService::login
inline constexpr int OmsiLogout = 207;              // OmsiService::logout
inline constexpr int OmsiServiceCreation = 208;     // OmsiService's constructor
inline constexpr int DownloadServiceCreation = 209; // DownloadService's constructor
inline constexpr int GetAllConnections = 300;       // OmsiService::getAllConnections
inline constexpr int SelfTest = 301;                // OmsiService::selfTest
inline constexpr int GetPhoneInfo = 302;            // OmsiService::getPhoneInfo
inline constexpr int UpdatePhone = 303;             // OmsiService::updatePhone
inline constexpr int FindCorrectDevice = 304;       // OmsiService::findCorrectDevice
inline constexpr int GetUdpInfo = 305;              // OmsiService::getUdpInfo
inline constexpr int GetUserGroups = 401;           // DownloadService::getUserGroups
inline constexpr int DownloadPackage = 402;         // DownloadService::downloadPackage
inline constexpr int DownloadVariantPackage = 403;  // DownloadService::downloadVariantPackage
inline constexpr int InstallPackage = 404;          // DownloadService::installPackage
inline constexpr int Download = 405;                // DownloadService::download, downloadFirmware
inline constexpr int Install = 406;                 // DownloadService::install
inline constexpr int CancelDownload = 407;          // DownloadService::cancelDownload
inline constexpr int CheckVersion = 408;            // DownloadService::checkVersion, isNewerVersionAvailable

// ---- Failures the service layer reports through an action-failed callback ------------------
// Its descriptions carry its own number in parentheses ("(21053)text"); the handler knows the
// numbers only by the code each becomes. The ones the emulator reports are named, with what it
// reports them for.
namespace ServiceLayer {
inline constexpr int FirmwareNotOffered = 21012;   // updatePhone: that firmware version is not offered for the phone
inline constexpr int WrongPhone = 21018;           // updatePhone: the phone at the connection has another IMEI
inline constexpr int UnexpectedUserAnswer = 21028; // a user-interaction answer other than the one awaited
inline constexpr int NoPhoneAtConnection = 21053;  // no connected phone at the connection
inline constexpr int DownloadCancelled = 21107;    // a download ended by CancelDownload
inline constexpr int NoUserAnswer = 21200;         // no answer to a user interaction in time
} // namespace ServiceLayer

/// The code of any service-layer number not listed below, and of every part of a description
/// before the last that carries no number of its own.
inline constexpr int UnknownServiceLayerFailure = 630;

struct ServiceLayerFailure
{
    int serviceLayer;
    int handler;
};

inline constexpr ServiceLayerFailure ServiceLayerFailures[] = {
    {100, 601},   {101, 602},   {102, 629},   {200, 603},   {201, 604},   {300, 605},
    {301, 606},   {302, 607},   {303, 608},   {400, 609},   {401, 610},   {500, 611},
    {501, 612},   {502, 613},   {600, 614},   {700, 615},   {800, 616},   {801, 617},
    {900, 618},   {901, 619},   {1000, 620},  {1100, 621},  {1101, 622},  {1200, 626},
    {1300, 624},  {20053, 623},
    {ServiceLayer::FirmwareNotOffered, 403},
    {21015, 623},
    {ServiceLayer::WrongPhone, 403},
    {21021, 626},
    {ServiceLayer::UnexpectedUserAnswer, 628},
    {ServiceLayer::NoPhoneAtConnection, 623},
    {21077, 626},
    {21092, 626},
    {ServiceLayer::DownloadCancelled, 627},
    {21109, 626},
    {ServiceLayer::NoUserAnswer, 625},
};

/// The handler's code for a service-layer failure number.
constexpr int handlerCodeOfServiceLayerFailure(int serviceLayerCode)
{
    for (const ServiceLayerFailure &entry : ServiceLayerFailures)
        if (entry.serviceLayer == serviceLayerCode)
            return entry.handler;
    return UnknownServiceLayerFailure;
}

// ---- The loader library's results ----------------------------------------------------------
// What ZslLoad, ZslUnload and ZslGetReferenceCount return when they fail (a positive ZslLoad
// result is the root port, a non-negative reference count is the count).
namespace Loader {
inline constexpr int InvalidParameter = -13;    // an argument is wrong
inline constexpr int InternalFailure = -12;     // the loader failed inside ("threw an exception")
inline constexpr int NothingLoaded = -11;       // ZslGetReferenceCount: there is no root port to count
inline constexpr int IdentityUnknown = -10;     // ZslLoad, ZslUnload: the caller (or the host) cannot be looked at in /proc just now
inline constexpr int LockBusy = -9;             // another loader call holds the lock
inline constexpr int NotResponding = -5;        // ZslLoad: the host runs but does not answer
inline constexpr int StartFailed = -4;          // ZslLoad: the host failed to start
inline constexpr int HostNotStopped = -3;       // ZslUnload: the host did not stop
inline constexpr int NoHostProgram = -2;        // ZslLoad: there is no host program
inline constexpr int ReferenceCountError = -2;  // ZslGetReferenceCount: the count cannot be read

/// The loader call a result came from (ZslLoadException::Action has the same values).
enum Action { Load = 0, Unload = 1, GetReferenceCount = 2 };
} // namespace Loader

/// A loader failure given as text instead of a result.
inline constexpr int LoaderFailureText = 9;

/// `result` -1 marks the row for any result not listed for that action; "%1" in its text is
/// the result. The texts are translated in the context "QObject".
struct LoaderFailure
{
    Loader::Action action;
    int result;
    int handler;
    const char *text;
};

inline constexpr int AnyOtherResult = -1;

inline constexpr LoaderFailure LoaderFailures[] = {
    {Loader::Load, Loader::InvalidParameter, 2, QT_TRANSLATE_NOOP("QObject", "Invalid parameter")},
    {Loader::Load, Loader::InternalFailure, 7, QT_TRANSLATE_NOOP("QObject", "ZSL loader threw an exception")},
    {Loader::Load, Loader::LockBusy, 3, QT_TRANSLATE_NOOP("QObject", "Another instance of ZSL loader is already running")},
    {Loader::Load, Loader::NotResponding, 4, QT_TRANSLATE_NOOP("QObject", "ZSL host is running but not responding")},
    {Loader::Load, Loader::StartFailed, 6, QT_TRANSLATE_NOOP("QObject", "ZSL host process failed to start")},
    {Loader::Load, Loader::NoHostProgram, 5, QT_TRANSLATE_NOOP("QObject", "Cannot find ZSL host process binary")},
    {Loader::Load, AnyOtherResult, 8, QT_TRANSLATE_NOOP("QObject", "Unknown error while launching ZSL (code: %1)")},
    {Loader::Unload, Loader::InvalidParameter, 50, QT_TRANSLATE_NOOP("QObject", "Invalid parameter")},
    {Loader::Unload, Loader::InternalFailure, 53, QT_TRANSLATE_NOOP("QObject", "ZSL loader threw an exception")},
    {Loader::Unload, Loader::LockBusy, 51, QT_TRANSLATE_NOOP("QObject", "Another instance of ZSL unload is already running")},
    {Loader::Unload, Loader::HostNotStopped, 52, QT_TRANSLATE_NOOP("QObject", "ZSL host proccess was not stopped")},
    {Loader::Unload, AnyOtherResult, 54, QT_TRANSLATE_NOOP("QObject", "Unknown error while unloading ZSL (code: %1)")},
    {Loader::GetReferenceCount, Loader::NothingLoaded, 55, QT_TRANSLATE_NOOP("QObject", "Can not read root port")},
    {Loader::GetReferenceCount, Loader::ReferenceCountError, 56, QT_TRANSLATE_NOOP("QObject", "Reference count error")},
    {Loader::GetReferenceCount, AnyOtherResult, 57, QT_TRANSLATE_NOOP("QObject", "Unknown error while getting ZSL reference count (code: %1)")},
};

/// The row for a loader result of `action`; null for an action outside the three.
constexpr const LoaderFailure *loaderFailure(int action, long result)
{
    const LoaderFailure *fallback = nullptr;
    for (const LoaderFailure &entry : LoaderFailures) {
        if (entry.action != action)
            continue;
        if (entry.result == AnyOtherResult)
            fallback = &entry;
        else if (entry.result == result)
            return &entry;
    }
    return fallback;
}

// The handler's codes for loader results are fixed; a result of the loader's own beyond them
// reaches the host as the unknown error of its action, with the result in the text.
static_assert(loaderFailure(Loader::Load, Loader::IdentityUnknown)->result == AnyOtherResult
                  && loaderFailure(Loader::Unload, Loader::IdentityUnknown)->result == AnyOtherResult,
              "a loader result with a row of its own would be taken for another failure");

} // namespace FailureCodes
