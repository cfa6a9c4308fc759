#pragma once
// zslcli's commands, one row each: the function that runs it (Commands.cpp), its name, its
// arguments as the usage shows them, the least and most number of them, whether Ctrl-C cancels
// it (else Ctrl-C ends the program at once), and its help line. The program (main.cpp) makes its
// usage text and checks the arguments with the rows before the handler is loaded; the commands'
// module, loaded with the handler, runs a row's function. The two are built apart, so the table
// is a list that each expands as it needs:
//
//     #define ROW(function, name, arguments, least, most, cancels, help) ...
//     ZSLCLI_COMMAND_TABLE(ROW)
#define ZSLCLI_COMMAND_TABLE(ROW)                                                                                         \
    ROW(info, "info", "", 0, 0, false, "the connected phone's model and firmware")                                        \
    ROW(update, "update", "IMEI", 1, 1, false, "update the firmware of the phone with this IMEI")                         \
    ROW(keepsData, "keeps-data", "IMEI...", 1, 1000, false, "whether each phone keeps its user data over an update")      \
    ROW(check, "check", "", 0, 0, false, "whether a newer service layer is available")                                    \
    ROW(download, "download", "", 0, 0, true, "download the newer service layer (Ctrl-C cancels)")                        \
    ROW(install, "install", "PACKET-ID", 1, 1, false, "install a downloaded service-layer package")                       \
    ROW(firmware, "firmware", "PRODUCT-CODE", 1, 1, true, "download firmware (Ctrl-C cancels)")                           \
    ROW(addresses, "addresses", "", 0, 0, false, "the network addresses of the user's group")

/// A command as the command line sees it.
struct CommandSyntax
{
    const char *name;
    const char *arguments;
    int least;
    int most;
    const char *help;
};

#define ZSLCLI_COMMAND_SYNTAX(function, name, arguments, least, most, cancels, help)                                      \
    CommandSyntax{name, arguments, least, most, help},
inline constexpr CommandSyntax CommandSyntaxes[] = {ZSLCLI_COMMAND_TABLE(ZSLCLI_COMMAND_SYNTAX)};
#undef ZSLCLI_COMMAND_SYNTAX
