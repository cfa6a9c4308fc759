#pragma once
// The memory and the behaviour of every recording test server (the Recording*Server classes, one
// per interface): each call that reaches one of its operations is kept with the operation's name,
// its arguments (as text in order, and as JSON by their wire names, ValueText), the URL path it
// came to and the HTTP Basic credentials it carried; a test can wait for calls and act from
// inside one. Servers that stand in for the service layer answer with fixed values (answer())
// that a test may replace per operation, or with a fault; servers that stand in for the
// handler's callback servers leave the reply as the generated code set it (record()), as the
// handler's own overrides do. Calls arrive in the server's thread; everything else may be used
// from any thread.
#include "ValueText.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <variant>

class CallRecorder
{
public:
    struct Call
    {
        QString operation;
        QStringList arguments; ///< ValueText::text of each argument, in order
        QJsonObject args;      ///< ValueText::json of each argument, by its wire name
        QString path;          ///< the URL path the call came to, "/" at least
        QString user;          ///< the HTTP Basic user ID it carried; null when none
        QString password;      ///< and the password; null when none
    };

    /// The fixed answers: every number out-parameter, every text out-parameter.
    static constexpr int AnswerNumber = -1;
    static constexpr const char *AnswerText = "answer-\xc3\xa4\xe2\x82\xac";
    /// ValueText of the answers of GetAllServices and GetExtendedPhoneInfo.
    static QString answerUrlsText();
    static QString answerExtendedInfoText();
    /// How long waitFor() waits unless told.
    static constexpr int DefaultWaitMs = 20000;

    explicit CallRecorder(struct soap *ctx)
        : ctx_(ctx)
    {}

    /// The calls so far, in order; only those of `operation` when one is named.
    QList<Call> calls(const QString &operation = QString()) const;
    int callCount(const QString &operation = QString()) const;
    Call lastCall() const;
    /// Waits until `count` calls (of `operation`, when named) have been recorded.
    bool waitFor(const QString &operation, int count = 1, int timeoutMs = DefaultWaitMs) const;

    /// What every operation returns from now on (SOAP_OK unless set).
    void setResult(int result);
    /// Every operation answers with a server fault of this text from now on (empty: none).
    void setFault(const QString &text);
    /// What `operation` answers in its number or text out-parameter instead of the fixed answer.
    void setAnswer(const QString &operation, int number);
    void setAnswer(const QString &operation, const QString &text);
    /// Runs in the server's thread for every call before its answer goes back, and before the
    /// call is recorded, so that a test that waits for the call finds what the hook did done
    /// (null: nothing).
    void setOnCall(std::function<void(const Call &)> hook);

protected:
    template <class... Args> int record(const char *operation, const char *names, const Args &...args)
    {
        return store(operation, names, {ValueText::value(args)...});
    }

    template <class Out, class... Args> int answer(const char *operation, const char *names, Out &out, const Args &...args)
    {
        fill(operation, out);
        return store(operation, names, {ValueText::value(args)...});
    }

private:
    int store(const char *operation, const char *names, std::initializer_list<ValueText::Value> values);
    int countLocked(const QString &operation) const;
    void fill(const char *operation, int &out);
    void fill(const char *operation, std::string &out);
    void fill(const char *operation, struct prt1__GetAllServicesResponse &out);
    void fill(const char *operation, struct oex1__GetExtendedPhoneInfoResponse &out);
    template <class EmptyResponse> void fill(const char *, EmptyResponse &) {}

    struct soap *ctx_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    QList<Call> calls_;
    int result_ = 0;
    QString fault_;
    QHash<QString, std::variant<int, QString>> answers_;
    std::function<void(const Call &)> onCall_;
};

/// Records a call of the operation with its arguments under their wire names (the parameter
/// names without a leading underscore): ZSL_RECORD("loginResult", _actionID, _sessionID).
#define ZSL_RECORD(operation, ...) record(operation, #__VA_ARGS__, __VA_ARGS__)
/// Records the call and answers in `out`: ZSL_ANSWER("GetPort", Result).
#define ZSL_ANSWER(operation, out, ...) answer(operation, #__VA_ARGS__, out, ##__VA_ARGS__)
