/*
 * Shows a running operation on the terminal and carries the user's answers and Ctrl-C back to the
 * handler. Reports arrive through the slots and end in say() or progress(), which share barShown_
 * so that a line never lands in the middle of a bar. A question is answered from the prepared
 * answers while there are some, then from standard input, and the result goes out through the
 * handler's callback object. Failures are only collected, for the caller to print at the end.
 * Ctrl-C travels from the signal handler through a pipe into the event loop, where it is safe to
 * do real work.
 */
#include "Console.h"

#include "ZslCallback.h"
#include "ZslHandler.h"

#include <QLocale>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Read end and write end, both -1 until cancelOnInterrupt() makes the pipe. They are globals
// because a signal handler is given no object to work on.
int s_interruptPipe[2] = {-1, -1};

// Does nothing but write(), one of the few calls allowed in a signal handler. If the pipe is full
// the byte is dropped, which does no harm: the bytes waiting there wake the reader anyway.
extern "C" void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_interruptPipe[1], &byte, 1);
}

void print(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    // The bar and the prompt end without a newline, so they would stay in the buffer if not
    // flushed.
    std::fflush(stdout);
}

} // namespace

QString Console::size(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

Console::Console(bool bar, QList<Answer> answers, QObject *parent)
    : QObject(parent)
    , bar_(bar)
    , answers_(std::move(answers))
{
}

void Console::say(const QString &line)
{
    if (barShown_) {
        print(QStringLiteral("\n"));
        barShown_ = false;
    }
    print(line + QLatin1Char('\n'));
}

void Console::sayFailure(const ZsuException &failure)
{
    const auto stack = failure.stack();
    for (qsizetype i = stack.size() - 1; i >= 0; --i) {
        // Both texts are filled in by one arg() call, so a "%2" inside a failure message is not
        // taken for a place holder.
        const QString line = QStringLiteral("%1 (%2)").arg(stack.at(i).second, QString::number(stack.at(i).first));
        say(i == stack.size() - 1 ? QStringLiteral("Failed: ") + line : QStringLiteral("  because: ") + line);
    }
    if (stack.isEmpty())
        say(QStringLiteral("Failed."));
}

void Console::progress(int percent, const QString &text)
{
    percent = qBound(0, percent, 100);
    const QString line = QStringLiteral("%1% %2").arg(percent, 3).arg(text).trimmed();
    // Reports often repeat the same state; in plain mode each would otherwise add an identical
    // line.
    if (line == lastProgress_)
        return;
    lastProgress_ = line;
    if (!bar_) {
        say(QStringLiteral("progress: ") + line);
        return;
    }
    const int width = 30;
    // Rounded down: 50 percent fills 15 of the 30 places and 99 percent fills 29, so the bar is
    // full only at 100.
    const int filled = percent * width / 100;
    // Goes back to the start of the line and clears it, so a shorter text leaves nothing of a
    // longer one behind.
    print(QStringLiteral("\r\033[K[%1%2] %3").arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('.')), line));
    barShown_ = true;
}

void Console::updateProgress(const ProgressReport &report)
{
    QString text = report.activityName_;
    // The activity's own percentage is added when it is known (not negative) and says something
    // new: a total of 40 with an activity at 75 gives "40% name (75%)".
    if (report.activityProgress_ >= 0 && report.activityProgress_ != report.totalActionProgress_)
        text += QStringLiteral(" (%1%)").arg(report.activityProgress_);
    progress(report.totalActionProgress_, text);
}

void Console::updateDlProgress(const DlProgressReport &report)
{
    int percent = int(report.activityProgress_);
    QString text = report.activityName_;
    if (report.totalSize_ > 0 && report.downloadedSize_ >= 0) {
        // Multiplied in 64 bits, as a hundred times a download's size can exceed 32. The check for
        // a positive total also guards the division.
        percent = int(qint64(report.downloadedSize_) * 100 / report.totalSize_);
        text += QStringLiteral(" %1 of %2").arg(size(report.downloadedSize_), size(report.totalSize_));
    } else if (report.downloadedSize_ >= 0) {
        text += QLatin1Char(' ') + size(report.downloadedSize_);
    }
    progress(percent, text.trimmed());
}

QList<int> Console::offeredChoices(const OmsiUserInteraction &request)
{
    QList<int> offered;
    for (int choice = 1; choice <= request.texts_.size(); ++choice)
        offered.append(choice);
    return offered;
}

namespace {

// "1 (Yes) or 2 (No)"
QString choiceList(const QList<int> &offered, const QStringList &texts)
{
    QStringList named;
    for (const int choice : offered)
        named.append(QStringLiteral("%1 (%2)").arg(choice).arg(texts.value(choice - 1)));
    // None or one choice needs no "or"; three read "1 (A), 2 (B) or 3 (C)".
    if (named.size() < 2)
        return named.join(QString());
    const QString last = named.takeLast();
    return named.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

} // namespace

bool Console::ask(const QList<int> &offered, const QStringList &texts, Answer &answer)
{
    for (;;) {
        print(QStringLiteral("Your choice (a number, then optionally a text): "));
        std::string line;
        if (!std::getline(std::cin, line))
            return false;
        const QString typed = QString::fromLocal8Bit(line.c_str()).trimmed();
        bool ok = false;
        // "2 my text" gives choice 2 and the text "my text". An empty line is no number, so the
        // question is asked again.
        answer.choice = typed.section(QLatin1Char(' '), 0, 0).toInt(&ok);
        answer.text = typed.section(QLatin1Char(' '), 1).trimmed();
        if (ok && (offered.isEmpty() || offered.contains(answer.choice)))
            return true;
        say(offered.isEmpty() ? QStringLiteral("Please type a number.")
                              : QStringLiteral("Please choose %1.").arg(choiceList(offered, texts)));
    }
}

void Console::userInteractionRequest(const OmsiUserInteraction &request)
{
    say(QStringLiteral("Question from the service layer: %1").arg(request.dialogTitle_));
    if (!request.dialogMessage_.isEmpty())
        say(QStringLiteral("  ") + request.dialogMessage_);
    for (int i = 0; i < request.texts_.size(); ++i)
        say(QStringLiteral("  %1) %2").arg(i + 1).arg(request.texts_.at(i)));

    const QList<int> offered = offeredChoices(request);
    Answer answer;
    if (!answers_.isEmpty()) {
        // Prepared answers are used up in the order given, one per question.
        answer = answers_.takeFirst();
        if (!offered.isEmpty() && !offered.contains(answer.choice)) {
            // Sending it would only fail the operation, after the service layer has waited for
            // an answer it can take; the program ends here instead.
            say(QStringLiteral("The answer %1 given with --answer is not offered: the question offers %2.")
                    .arg(answer.choice)
                    .arg(choiceList(offered, request.texts_)));
            emit givenAnswerNotOffered();
            return;
        }
        say(QStringLiteral("Answer: %1%2").arg(answer.choice).arg(answer.text.isEmpty() ? QString() : QStringLiteral(" (with a text)")));
    } else if (!ask(offered, request.texts_, answer)) {
        say(QStringLiteral("No answer given."));
        return;
    }
    OmsiUserInteractionResult result;
    // The question's id goes back with the answer and ties the two together.
    result.id_ = request.id_;
    result.choiceId_ = answer.choice;
    result.textResult_ = answer.text;
    // From the program's own thread, as a host answers; a failure comes back as an exception
    // signal, never as a throw.
    ZslHandler::getCallback()->sendUserInteractionResult(result);
}

void Console::exception(const ZsuException &exception)
{
    // Kept for main(), which prints the failures once the operation has ended.
    failures_.append(exception);
}

void Console::downloadStarted()
{
    say(QStringLiteral("Download started."));
}

void Console::installationStarted()
{
    say(QStringLiteral("Installation started."));
}

void Console::cancelOnInterrupt()
{
    // A second call changes nothing. If the pipe can't be made, Ctrl-C keeps its default effect
    // and ends the program.
    if (interrupt_ || ::pipe2(s_interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The pipe and its notifier exist before the signal handler is installed, so the handler never
    // writes to an unset descriptor.
    interrupt_ = new QSocketNotifier(s_interruptPipe[0], QSocketNotifier::Read, this);
    connect(interrupt_, &QSocketNotifier::activated, this, &Console::interrupted);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // System calls that the signal breaks into are resumed instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
}

void Console::interrupted()
{
    char bytes[16];
    // Empties the pipe, or the notifier would fire again at once. The pipe is non-blocking, so the
    // loop ends when nothing is left; several presses read together count as one.
    while (::read(s_interruptPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (cancelRequested_) {
        say(QStringLiteral("Interrupted again: stopping at once."));
        // Leaves without waiting for the worker thread or running destructors. 130 is 128 plus the
        // number of SIGINT, 2.
        std::_Exit(130);
    }
    cancelRequested_ = true;
    say(QStringLiteral("Cancelling the download (Ctrl-C again to stop at once)..."));
    ZslHandler::getCallback()->sendCancelDownload();
}
