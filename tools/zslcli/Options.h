#pragma once
// What the command line asks for, read by the program (main.cpp) before the handler is loaded,
// and the one call into its commands (Commands.cpp), which come with the handler.
#include <QList>
#include <QString>
#include <QStringList>

struct Answer
{
    int choice = 0;
    QString text;
};

struct Options
{
    QString command;
    QStringList arguments;
    QList<Answer> answers;
    QString language;
    QString log; // --log: the handler's log file
    bool plain = false;
};

/// The program's exit status.
enum Status { Done = 0, Failed = 1, WrongUsage = 2, NotStarted = 3, Cancelled = 130 };

/// Runs the command in the program's QCoreApplication; returns the exit status.
using RunCommand = int (*)(const Options &options);
constexpr const char *RunCommandName = "zslcliRunCommand";
