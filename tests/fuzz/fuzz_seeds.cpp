// Writes the fuzz targets' seed corpus: for each target a few well-formed inputs, their SOAP
// written by the generated serializers (shared values included, so that ids and references are
// among them), and a few ill-formed ones that reach the refusals and the fault readers.
//
//     fuzz_seeds <folder>     makes <folder>/<target>/<seed> for every target
#include "CraftedMessages.h"
#include "FuzzTransport.h"
#include "SoapTestContext.h"
#include "soapH.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The corpus folder from the command line. main() sets it before it calls the seed functions,
// since write() puts every file below it.
fs::path root;

// Folders are made as needed and a file of the same name is replaced, so the program can be run
// again over an old corpus. Within one target each seed needs a name of its own, or the later one
// overwrites the earlier.
void write(const std::string &target, const std::string &name, const std::string &bytes)
{
    const fs::path folder = root / target;
    fs::create_directories(folder);
    // Binary mode keeps the \r\n of the HTTP heads and any zero byte exactly as built. The
    // temporary stream is closed at the end of the statement, so the file is complete when write()
    // returns.
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// A SOAP 1.1 envelope with SOAP encoding whose body `put` writes after its marking pass `mark`.
std::string envelope(const std::function<void(struct soap *)> &mark, const std::function<int(struct soap *)> &put)
{
    SoapTestContext out;
    return out.writeEnvelope(mark, put);
}

// Puts an HTTP head before `body`. `path` goes into the request line as it is, so it has to begin
// with a slash. Content-Length counts bytes, not characters: a two-byte UTF-8 letter adds 2.
std::string post(const std::string &path, const std::string &body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:1\r\nUser-Agent: gSOAP/2.8\r\n"
           "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
           + "\r\nConnection: close\r\nSOAPAction: \"\"\r\n\r\n" + body;
}

// Uses the same Token constant that FuzzTransport::admittedHead() checks with, so that these
// requests get past the admission and on to gSOAP. If the two differed, the seeds would end at the
// head and never reach a handler.
std::string callback(const std::string &body)
{
    return post(std::string("/") + FuzzTransport::Token + "/", body);
}

// An answer to the client call numbered `call` (the targets' first byte picks the call).
std::string answer(int call, const std::string &status, const std::string &body)
{
    // The leading byte is not part of the HTTP answer: answerOnce() takes it modulo the number of
    // calls and feeds only what follows. `call` is written as a raw byte, so 1 is the byte 0x01
    // and not the digit "1".
    return std::string(1, char(call)) + "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=utf-8\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A whole fault envelope, written by hand so that the namespace prefix can vary: fault("soap",
// "Client") declares xmlns:soap and gives the faultcode "soap:Client". The prefix has to be the
// same in all places, or the text is no longer well-formed.
std::string fault(const std::string &prefix, const std::string &code)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + prefix + ":Envelope xmlns:" + prefix
           + "=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + prefix + ":Body><" + prefix + ":Fault><faultcode>"
           + prefix + ":" + code + "</faultcode><faultstring>refused</faultstring><detail><reason>r</reason></detail></"
           + prefix + ":Fault></" + prefix + ":Body></" + prefix + ":Envelope>";
}

// Writes a request or response record of type T under its element name.
template <class T> std::string message(T &record, void (*mark)(struct soap *, const T *),
                                       int (*put)(struct soap *, const T *, const char *, const char *),
                                       const std::string &element)
{
    // Both passes get the same record at the same address. gSOAP recognises shared values by their
    // pointers in the marking pass, and the writing pass then gives them an id and refers to it.
    // The lambdas hold references, which is enough because envelope() runs them before it returns.
    return envelope([&](struct soap *s) { mark(s, &record); },
                    [&](struct soap *s) { return put(s, &record, element.c_str(), ""); });
}

// A SOAP-encoded array of the generated type Array over `items`.
template <class Array, class Item, std::size_t N> Array arrayOf(Item (&items)[N])
{
    // Copies nothing: the result points into `items`, so the C array must outlive the writing of
    // the message. The length comes from the array's type, so an array of two strings gives a
    // __size of 2.
    Array array;
    array.__ptr = items;
    array.__size = int(N);
    return array;
}

// The element of a generated record type: "prt1__GetPortResponse" is "prt1:GetPortResponse".
std::string elementOf(std::string type)
{
    // Replaces the first "__" only. A type name without one would make find() return npos and
    // replace() throw std::out_of_range.
    return type.replace(type.find("__"), 2, ":");
}

// The envelope of `record`, a record of the generated type Type, written by its serializers.
#define ZSL_MESSAGE(Type, record) message(record, soap_serialize_##Type, soap_put_##Type, elementOf(#Type))

// The requests for the callback servers. Each block builds its records as local variables that
// point at one another and writes the message before the block ends, so nothing here is allocated
// or has to be freed. Optional parts that a block does not set stay at the defaults of the
// generated class.
void serverSeeds()
{
    // OMSI client callbacks: phone models (one shared by two items), connections, phone information.
    {
        // Both models below point at this one object, so it is a shared value inside the message.
        omsitypes20__FunctionSupport functions;
        functions.usageSupported = true;
        functions.backupSupported = true;
        std::string hardware[] = {"usb", "bluetooth"};
        ArrayOfStrings connections = arrayOf<ArrayOfStrings>(hardware);
        unsigned char image[] = {0x89, 'P', 'N', 'G', 0, 1, 2};
        omsitypes20__PhoneModelInformation first, second;
        first.modelName = "Model 1";
        first.connectionHardware = &connections;
        first.supportedFunctions = &functions;
        first.modelImage.__ptr = image;
        // The length has to come from sizeof, here 7, because the data contains a zero byte.
        first.modelImage.__size = int(sizeof image);
        // A letter outside ASCII, two bytes long in UTF-8.
        second.modelName = "Model \xc3\xa4";
        second.supportedFunctions = &functions;
        // Three entries for two objects: the first model appears twice, which makes the array
        // itself hold a repeated reference.
        omsitypes20__PhoneModelInformation *models[] = {&first, &second, &first};
        ArrayOfPhoneModelInformation list = arrayOf<ArrayOfPhoneModelInformation>(models);
        omsiclient20__getAllPhoneModelsResult request;
        request._actionID = "GetAllPhoneModels01";
        request._result = &list;
        write("fuzz_server_omsi_client", "getAllPhoneModelsResult",
              callback(ZSL_MESSAGE(omsiclient20__getAllPhoneModelsResult, request)));
    }
    {
        omsitypes20__DeviceConnection usb, other;
        usb.deviceConnectionId = "USB1";
        usb.phoneConnected = true;
        usb.description = "USB";
        // Only the id is set here, so the list holds one full entry and one sparse one.
        other.deviceConnectionId = "BT1";
        omsitypes20__DeviceConnection *items[] = {&usb, &other};
        ArrayOfDeviceConnections list = arrayOf<ArrayOfDeviceConnections>(items);
        omsiclient20__getAllConnectionsResult request;
        request._actionID = "GetAllConnections02";
        request._connections = &list;
        // Kept in a variable because three seeds share it; they differ only in what stands before
        // the envelope.
        const std::string body = ZSL_MESSAGE(omsiclient20__getAllConnectionsResult, request);
        write("fuzz_server_omsi_client", "getAllConnectionsResult", callback(body));
        // The path does not carry the token, so this seed is for the refusal.
        write("fuzz_server_omsi_client", "wrong token", post("/callback/", body));
        // Starts directly with the XML, where the admission expects a request line.
        write("fuzz_server_omsi_client", "no HTTP head", body);
    }
    {
        omsitypes20__PhoneIdentifier id;
        id.IMEINumber = "356938035643809";
        omsitypes20__FirmwareVersion current, offered;
        current.firmwareVersionID = "1";
        current.version = "V 1.0";
        offered.firmwareVersionID = "2";
        offered.version = "V 2.0";
        // `current` is also the phone's own firmware version below, so one object is reached from
        // two different parameters of the same request.
        omsitypes20__FirmwareVersion *versions[] = {&offered, &current};
        ArrayOfFirmwareVersions versionList = arrayOf<ArrayOfFirmwareVersions>(versions);
        omsitypes20__PartialBackupOption contacts;
        contacts.optionID = "contacts";
        // `default` is a C++ keyword, hence the underscore on the generated member.
        contacts.default_ = true;
        omsitypes20__PartialBackupOption *options[] = {&contacts};
        ArrayOfPartialBackupOptions optionList = arrayOf<ArrayOfPartialBackupOptions>(options);
        omsitypes20__FunctionSupport functions;
        omsitypes20__PhoneInformation phone;
        phone.phoneID = &id;
        phone.firmwareVersion = &current;
        phone.modelName = "Model 1";
        phone.partialBackupOptions = &optionList;
        phone.supportedFunctions = &functions;
        omsitypes20__UpdateInformation update;
        update.firmwareVersions = &versionList;
        // Names the offered version by its id, so the default is one that the list really
        // contains.
        update.defaultFirmwareVersionID = "2";
        omsiclient20__getPhoneInfoResult request;
        request._actionID = "GetPhoneInfo03";
        request._phoneInformation = &phone;
        request._updateInformation = &update;
        request._updateInformationIncluded = true;
        write("fuzz_server_omsi_client", "getPhoneInfoResult",
              callback(ZSL_MESSAGE(omsiclient20__getPhoneInfoResult, request)));
    }

    // Download-manager events: user groups, variant packages, template files.
    {
        ct1__ZslUserGroup consumer, dealer;
        consumer.Name = "Consumer";
        consumer.ZolUrl = "https://zol.example/";
        dealer.Name = "Dealer";
        dealer.AuthenticationNeeded = 1;
        // The dealer group is listed twice, again as one shared object: three entries, two groups.
        // The two groups also differ in what they fill in, a URL in one and the authentication
        // flag in the other.
        ct1__ZslUserGroup *groups[] = {&consumer, &dealer, &dealer};
        ZslArrayOfUserGroups list = arrayOf<ZslArrayOfUserGroups>(groups);
        dwe1__GetUserGroupsResult request;
        request.SessionID = "session";
        request.UserGroups = &list;
        write("fuzz_server_download_events", "GetUserGroupsResult",
              callback(ZSL_MESSAGE(dwe1__GetUserGroupsResult, request)));
    }
    {
        ct1__ZslVariantPackageInfo package;
        package.strSwVersion = "V 2.0";
        package.lDorvaReleaseId = 7;
        // A single entry still goes through an array of pointers, because arrayOf() takes its
        // length from the array: __size is 1.
        ct1__ZslVariantPackageInfo *packages[] = {&package};
        ZslArrayOfVariantPackageInfo list = arrayOf<ZslArrayOfVariantPackageInfo>(packages);
        dwe1__GetVariantPackagesInfoResult request;
        request.SessionID = "session";
        request.VariantPackagesInfo = &list;
        request.ShowNewest = 1;
        write("fuzz_server_download_events", "GetVariantPackagesInfoResult",
              callback(ZSL_MESSAGE(dwe1__GetVariantPackagesInfoResult, request)));
    }
    {
        // The elements of this array are the strings themselves, not pointers to them as in the
        // lists of records, so no entry can be shared.
        std::string files[] = {"a.tpl", "b.tpl", "c.tpl"};
        ZslArrayOfStrings list = arrayOf<ZslArrayOfStrings>(files);
        dwe1__GetListOfTplFilesResult request;
        request.SessionID = "session";
        request.TplList = &list;
        write("fuzz_server_download_events", "GetListOfTplFilesResult",
              callback(ZSL_MESSAGE(dwe1__GetListOfTplFilesResult, request)));
    }

    // OMSI-extension events: a phone model, a user interaction, a progress report.
    {
        // Nothing is set in it, but the model points at it, so the element is still written, with
        // its default values.
        omsitypes20__FunctionSupport functions;
        omsitypes20__PhoneModelInformation model;
        model.modelName = "Model 1";
        model.supportedFunctions = &functions;
        oee1__GetPhoneModelInfoAsyncResult request;
        request.ActionId = "GetPhoneModelInfo04";
        request.PhoneModelInformation = &model;
        request.SalesName = "Sales";
        write("fuzz_server_omsi_ex_events", "GetPhoneModelInfoAsyncResult",
              callback(ZSL_MESSAGE(oee1__GetPhoneModelInfoAsyncResult, request)));
    }
    {
        std::string texts[] = {"Yes", "No"};
        ArrayOfStrings list = arrayOf<ArrayOfStrings>(texts);
        oee1__userInteraction request;
        request._actionID = "UpdatePhone05";
        request._dialogTitle = "Title";
        request._texts = &list;
        write("fuzz_server_omsi_ex_events", "userInteraction",
              callback(ZSL_MESSAGE(oee1__userInteraction, request)));
    }
    {
        oee1__ProgressReport request;
        // The same action id as in the user interaction above, as if both events belonged to one
        // running update.
        request.ActionId = "UpdatePhone05";
        request.ActivityCode = 3;
        request.ActivityName = "flashing";
        request.ActivityProgress = 50;
        write("fuzz_server_omsi_ex_events", "ProgressReport",
              callback(ZSL_MESSAGE(oee1__ProgressReport, request)));
    }
}

// The same fault answers for every client.
void faultSeeds(const std::string &target)
{
    // The three seeds carry the call bytes 0, 1 and 2, so that the refusals are spread over a
    // client's calls instead of all meeting the first one.
    write(target, "server fault", answer(0, "500 Internal Server Error", fault("SOAP-ENV", "Server")));
    // The same kind of fault under another prefix: a reader has to go by the namespace, not by the
    // usual "SOAP-ENV".
    write(target, "client fault under soap", answer(1, "500 Internal Server Error", fault("soap", "Client")));
    // The body is HTML and no envelope at all. The root client has only two calls, so there the
    // byte 2 picks 2 % 2 = 0, GetService; a client with three calls makes its third.
    write(target, "HTTP error", answer(2, "404 Not Found", "<html><body>not here</body></html>"));
}

// The answers for the clients. The number given to answer() must be the position of the call in
// the `calls` array of that target: the port manager has getPort, getService and getAllServices at
// 0, 1 and 2. If an array is reordered, the numbers here have to follow, or a well-formed answer
// meets a call that expects another element.
void clientSeeds()
{
    {
        root1__GetServiceResponse service;
        service.ServerURL = "http://127.0.0.1:4711/";
        write("fuzz_client_root", "GetService",
              answer(0, "200 OK", ZSL_MESSAGE(root1__GetServiceResponse, service)));
        root1__GetPathResponse path;
        path._Path = "/data";
        write("fuzz_client_root", "GetPath",
              answer(1, "200 OK", ZSL_MESSAGE(root1__GetPathResponse, path)));
        faultSeeds("fuzz_client_root");
    }
    {
        prt1__GetPortResponse port;
        port.Result = 4712;
        write("fuzz_client_port_manager", "GetPort",
              answer(0, "200 OK", ZSL_MESSAGE(prt1__GetPortResponse, port)));
        prt1__GetServiceResponse service;
        service.ServerURL = "http://127.0.0.1:4713/";
        write("fuzz_client_port_manager", "GetService",
              answer(1, "200 OK", ZSL_MESSAGE(prt1__GetServiceResponse, service)));
        std::string urls[] = {"http://127.0.0.1:4714/", "http://127.0.0.1:4715/"};
        // The target serializes this array again after a successful call, so the strings are read
        // as well as parsed.
        ZslArrayOfStrings list = arrayOf<ZslArrayOfStrings>(urls);
        prt1__GetAllServicesResponse all;
        all.ServerURLs = &list;
        write("fuzz_client_port_manager", "GetAllServices",
              answer(2, "200 OK", ZSL_MESSAGE(prt1__GetAllServicesResponse, all)));
        faultSeeds("fuzz_client_port_manager");
    }
    {
        dwn1__LoginResponse login;
        write("fuzz_client_download_manager", "Login",
              answer(0, "200 OK", ZSL_MESSAGE(dwn1__LoginResponse, login)));
        dwn1__CheckVersionResponse check;
        // A negative number, so that the corpus also has a sign to parse.
        check.Result = -1;
        write("fuzz_client_download_manager", "CheckVersion",
              answer(1, "200 OK", ZSL_MESSAGE(dwn1__CheckVersionResponse, check)));
        dwn1__GetVariantPackagesInfoResponse packages;
        write("fuzz_client_download_manager", "GetVariantPackagesInfo",
              answer(2, "200 OK", ZSL_MESSAGE(dwn1__GetVariantPackagesInfoResponse, packages)));
        faultSeeds("fuzz_client_download_manager");
    }
    {
        // Reached through a pointer in the response; the target touches it only when the call
        // returns SOAP_OK, which takes a well-formed answer such as this one.
        ct1__ZslExtendedPhoneInfo info;
        info.PSN = "PSN1";
        info.NumberOfNAMs = 2;
        oex1__GetExtendedPhoneInfoResponse extended;
        extended.ExtendedPhoneInfo = &info;
        write("fuzz_client_omsi_ex", "GetExtendedPhoneInfo",
              answer(0, "200 OK", ZSL_MESSAGE(oex1__GetExtendedPhoneInfoResponse, extended)));
        oex1__DoesPreserveUserDataOverFlashResponse preserves;
        preserves.PreservesUserData = 1;
        write("fuzz_client_omsi_ex", "DoesPreserveUserDataOverFlash",
              answer(1, "200 OK", ZSL_MESSAGE(oex1__DoesPreserveUserDataOverFlashResponse, preserves)));
        oex1__GetTerminalPsnResponse psn;
        psn.Psn = "PSN1";
        write("fuzz_client_omsi_ex", "GetTerminalPsn",
              answer(2, "200 OK", ZSL_MESSAGE(oex1__GetTerminalPsnResponse, psn)));
        faultSeeds("fuzz_client_omsi_ex");
    }
    {
        // The three responses of this client are written just as constructed, with no member set,
        // so the seeds are little more than envelopes around an element name.
        omsimodule20__loginResponse login;
        write("fuzz_client_omsi_module", "login",
              answer(0, "200 OK", ZSL_MESSAGE(omsimodule20__loginResponse, login)));
        omsimodule20__getPhoneInfoResponse info;
        write("fuzz_client_omsi_module", "getPhoneInfo",
              answer(1, "200 OK", ZSL_MESSAGE(omsimodule20__getPhoneInfoResponse, info)));
        omsimodule20__getAllPhoneModelsResponse models;
        write("fuzz_client_omsi_module", "getAllPhoneModels",
              answer(2, "200 OK", ZSL_MESSAGE(omsimodule20__getAllPhoneModelsResponse, models)));
        faultSeeds("fuzz_client_omsi_module");
    }
}

// The shapes crafted to cost a reader much per byte, small (the limits they run into at full size
// are counted per buffer of input), as a callback request and as an answer; and the legitimate
// messages that must read at full size under a peer's whole namespace table, small.
void costlySeeds()
{
    constexpr std::size_t Size = 6000;
    for (const CraftedMessages::Shape &shape : CraftedMessages::costly()) {
        write("fuzz_server_download_events", shape.name,
              callback(shape.envelope("dwe1:LoginResult", "<SessionID>s</SessionID>", Size)));
        write("fuzz_client_root", shape.name,
              answer(0, "200 OK", shape.envelope("root1:GetServiceResponse", "<ServerURL>u</ServerURL>", Size)));
    }
    write("fuzz_server_download_events", "densest listing", callback(CraftedMessages::densestCallback(Size, false)));
    write("fuzz_server_download_events", "densest listing, typed",
          callback(CraftedMessages::densestCallback(Size, true)));
    write("fuzz_client_port_manager", "largest answer", answer(2, "200 OK", CraftedMessages::largestAnswer(Size)));
}

} // namespace

// Returns 2 without writing anything unless there is exactly one argument. A folder that cannot be
// made raises a std::filesystem exception, which nothing here catches, so the program then ends
// abnormally.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    root = argv[1];
    serverSeeds();
    costlySeeds();
    clientSeeds();
    return 0;
}
