// zslcli: a host program of the phone-service handler. It drives the library through its facade
// as a desktop suite would, one operation per run (Commands.cpp).
//
//   zslcli [--answer CHOICE[:TEXT]]... [--language CODE] [--log FILE] [--plain] COMMAND [ARGUMENTS]
//
// The program loads the handler, with its commands, only once it has read its command line: the
// handler starts writing its log as it is loaded, so asking for help or a wrong command line
// loads nothing and leaves no log, and --log can still choose the file. The terminal is the
// program's own; the handler's log goes to a file (see the usage's tail below). Its commands are
// those of CommandTable.h.
#include "CommandTable.h"
#include "Options.h"

#include "LogSink.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <dlfcn.h>

namespace {

const char UsageHead[] =
    "usage: zslcli [options] COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n";

// After the commands; %1 is where the log goes.
const char UsageTail[] =
    "\n"
    "options:\n"
    "  --answer CHOICE[:TEXT]  answer the next question of the service layer with this choice\n"
    "                          (and text) instead of asking; may be given once per question\n"
    "  --language CODE         the language code handed to the service layer\n"
    "  --log FILE              write the handler's log to FILE (- for the terminal)\n"
    "  --plain                 plain progress lines, also on a terminal\n"
    "\n"
    "A question's answer must be one of the choices it offers: at the terminal another one is\n"
    "refused and asked again; one given with --answer ends the program with status 1, unsent.\n"
    "\n"
    "Ctrl-C during download or firmware cancels the download: the program says \"Download\n"
    "cancelled.\" and ends with status 130 (a second Ctrl-C ends it at once). During any other\n"
    "command Ctrl-C ends the program at once. Either way the service layer goes on serving its\n"
    "other clients.\n"
    "\n"
    "The handler's log goes to the file that --log names, else to the one that ZSL_LOG_FILE\n"
    "names, else to zsl/handler.log in the user's state folder ($XDG_STATE_HOME, else\n"
    "~/.local/state); with the present settings:\n"
    "  %1\n"
    "A log that cannot be written there goes to the terminal, after a note that says why.\n"
    "The program names the log when it fails.\n"
    "\n"
    "exit status:\n"
    "  0    done\n"
    "  1    the operation failed (its failure is printed as its stack of codes and messages)\n"
    "  2    wrong usage\n"
    "  3    the handler could not start\n"
    "  130  cancelled with Ctrl-C\n";

bool parse(const QStringList &args, Options &options, QString &error)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--answer") || arg == QLatin1String("--language") || arg == QLatin1String("--log")) {
            if (i + 1 >= args.size()) {
                error = arg + QStringLiteral(" needs a value");
                return false;
            }
            const QString value = args.at(++i);
            if (arg == QLatin1String("--language")) {
                options.language = value;
                continue;
            }
            if (arg == QLatin1String("--log")) {
                if (value.isEmpty()) {
                    error = QStringLiteral("--log needs a file name");
                    return false;
                }
                options.log = value;
                continue;
            }
            Answer answer;
            bool ok = false;
            answer.choice = value.section(QLatin1Char(':'), 0, 0).toInt(&ok);
            answer.text = value.section(QLatin1Char(':'), 1);
            if (!ok) {
                error = QStringLiteral("--answer needs a number first: ") + value;
                return false;
            }
            options.answers.append(answer);
        } else if (arg == QLatin1String("--plain")) {
            options.plain = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            return false;
        } else if (arg.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option ") + arg;
            return false;
        } else if (options.command.isEmpty()) {
            options.command = arg;
        } else {
            options.arguments.append(arg);
        }
    }
    if (options.command.isEmpty())
        return false;
    const CommandSyntax *const end = std::end(CommandSyntaxes);
    const CommandSyntax *command = std::find_if(std::begin(CommandSyntaxes), end, [&options](const CommandSyntax &row) {
        return options.command == QLatin1String(row.name);
    });
    if (command == end) {
        error = QStringLiteral("unknown command ") + options.command;
        return false;
    }
    if (options.arguments.size() < command->least || options.arguments.size() > command->most) {
        error = QStringLiteral("wrong number of arguments for ") + options.command;
        return false;
    }
    return true;
}

// A line a command: its name and arguments, then its help in the column of the options' help.
QString usage(const QString &log)
{
    QString text = QString::fromUtf8(UsageHead);
    for (const CommandSyntax &command : CommandSyntaxes) {
        const QString synopsis = QLatin1String(command.name)
                                 + (*command.arguments ? QLatin1Char(' ') + QLatin1String(command.arguments) : QString());
        text += QStringLiteral("  %1  %2\n").arg(synopsis, -22).arg(QString::fromUtf8(command.help));
    }
    return text + QString::fromUtf8(UsageTail).arg(log);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    QString error;
    const bool parsed = parse(app.arguments(), options, error);
    if (!options.log.isEmpty())
        qputenv("ZSL_LOG_FILE", QFile::encodeName(options.log));
    if (!parsed) {
        if (!error.isEmpty())
            std::fprintf(stderr, "zslcli: %s\n\n", qUtf8Printable(error));
        const QString log = LogSink::chosenFileName();
        const QString text = usage(log == QLatin1String("-") ? QStringLiteral("the terminal")
                                   : log.isEmpty()           ? QStringLiteral("the terminal, for HOME is not set")
                                                             : log);
        std::fputs(qUtf8Printable(text), error.isEmpty() ? stdout : stderr);
        return error.isEmpty() ? Done : WrongUsage;
    }

    // The build's own module, by its whole path (the sanitizers' dlopen would not search the
    // program's run path); it stays loaded until the program ends, when the handler's own static
    // objects go.
    void *commands = ::dlopen(ZSLCLI_COMMANDS, RTLD_NOW | RTLD_LOCAL);
    const auto run = commands ? reinterpret_cast<RunCommand>(::dlsym(commands, RunCommandName)) : nullptr;
    if (!run) {
        std::fprintf(stderr, "zslcli: cannot load its commands: %s\n", ::dlerror());
        return NotStarted;
    }
    return run(options);
}
