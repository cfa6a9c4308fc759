#pragma once
// What the user sees and does while an operation of the handler runs: progress as a bar on a
// terminal (plain lines otherwise), the service layer's questions (answered from --answer, else
// asked on the terminal; only a choice the question offers is sent), the start of a download or
// installation, and the failures that the handler reports. Everything here runs in the program's main thread; the handler's signals
// reach it queued.
#include "Containers/DlProgressReport.h"
#include "Containers/ProgressReport.h"
#include "Containers/UserInteraction.h"
#include "Exceptions/ZsuException.h"
#include "Options.h"

#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;

class Console : public QObject
{
    Q_OBJECT

public:
    Console(bool bar, QList<Answer> answers, QObject *parent = nullptr);

    /// A line of the program's own (ends a progress bar first).
    void say(const QString &line);
    /// A failure as its stack: the last layer's code and text first, then what caused it.
    void sayFailure(const ZsuException &failure);

    /// From now on Ctrl-C cancels the running download (a second one ends the program).
    void cancelOnInterrupt();
    bool cancelRequested() const { return cancelRequested_; }
    QList<ZsuException> failures() const { return failures_; }

    /// A size for people: "12.5 MB".
    static QString size(qint64 bytes);

    /// The choices a question offers, 1 to the number of its texts; none when it has no texts,
    /// and then any number is taken as it stands.
    static QList<int> offeredChoices(const OmsiUserInteraction &request);

signals:
    /// An answer given with --answer is not among the question's choices; nothing was sent.
    void givenAnswerNotOffered();

public slots:
    void updateProgress(const ProgressReport &report);
    void updateDlProgress(const DlProgressReport &report);
    void userInteractionRequest(const OmsiUserInteraction &request);
    void exception(const ZsuException &exception);
    void downloadStarted();
    void installationStarted();

private:
    void progress(int percent, const QString &text);
    /// Asks on the terminal until the user types an offered choice; false at the end of input.
    bool ask(const QList<int> &offered, const QStringList &texts, Answer &answer);
    void interrupted();

    bool bar_;
    bool barShown_ = false;
    QString lastProgress_;
    QList<Answer> answers_;
    QList<ZsuException> failures_;
    bool cancelRequested_ = false;
    QSocketNotifier *interrupt_ = nullptr;
};
