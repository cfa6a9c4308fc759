#pragma once
// A recording server (or any generated server class) served on a thread of its own at a port of
// 127.0.0.1 for as long as it lives: the server object itself, with its LoopbackServer beside
// it. The usual way for a test to stand in for one end of an interface:
//
//   Served<RecordingRootServer> root;
//   root.setAnswer("GetService", "http://127.0.0.1:4711/");
//   RootProxy proxy(root.loop.port());
//   ... root.calls("GetService") ...
#include "LoopbackServer.h"

template <class Server> class Served : public Server
{
public:
    Served()
        : loop(static_cast<Server &>(*this))
    {}
    ~Served() { loop.stop(); }

    LoopbackServer loop;

    QString callbackUrl(const QString &token = QStringLiteral("t0ken")) const { return loop.callbackUrl(token); }
};
