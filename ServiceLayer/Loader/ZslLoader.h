#pragma once
// The service layer's loader library, "zsl_loader". Every argument and result is a 32-bit int;
// the handler finds the functions by name.
//
// ZslLoad(0, 0, 0)            starts the service layer, or joins the one running, and counts the
//                             calling process as its client (once, however often it loads): the
//                             root service's port (> 0), or
//                             -13 invalid parameter, -12 internal failure (also: the state folder
//                             cannot be used safely; the reason goes to standard error),
//                             -10 the calling process or the host cannot be looked at in /proc
//                             just now (nothing changed), -9 another loader call holds the lock too
//                             long, -5 the host runs but does not respond, -4 the host failed to
//                             start, -2 no host program.
// ZslGetReferenceCount(0, 0)  the number of clients of the running service layer (0 or more), or
//                             -13, -12, -11 nothing is loaded (no root port), -2 the loader's
//                             state cannot be read, or the host cannot be looked at in /proc.
// ZslUnload(rootPort, 0)      gives back the calling process's reference; the last client's stops
//                             the host: 0 or more, or -13 (wrong port, nothing of this process to
//                             undo), -12, -10 the calling process cannot be looked at in /proc
//                             just now (nothing changed), -9, -3 the host did not stop when asked
//                             (it was killed) or could not be looked at (nothing was signalled).
//
// Settings, from the environment of the calling process:
//   ZSL_LOADER_STATE_DIR          folder of the state shared across processes, an absolute path
//                                 (default: see StateFolder); one per test keeps tests apart
//   ZSL_LOADER_HOST_PROGRAM       the host program (default: zsl_host_process.exe beside the loader)
//   ZSL_LOADER_START_TIMEOUT_MS   how long ZslLoad waits for the host to serve (default 20000)
//   ZSL_LOADER_STOP_TIMEOUT_MS    how long ZslUnload waits for the host to stop (default 10000)
//   ZSL_LOADER_LOCK_TIMEOUT_MS    how long a call waits for another one to finish (default 30000)
//   ZSL_LOADER_FORCE_LOAD, ZSL_LOADER_FORCE_REFCOUNT, ZSL_LOADER_FORCE_UNLOAD
//                                 a number that the function then returns at once, doing nothing
//                                 (for tests of the caller's handling of each result)
// The host program inherits the environment, and with it the emulator's scenario and record
// settings (ZSL_EMULATOR_SCENARIO, ZSL_EMULATOR_RECORD).

#define ZSL_LOADER_EXPORT extern "C" __attribute__((visibility("default")))

ZSL_LOADER_EXPORT int ZslLoad(int reserved1, int reserved2, int reserved3);
ZSL_LOADER_EXPORT int ZslGetReferenceCount(int reserved1, int reserved2);
ZSL_LOADER_EXPORT int ZslUnload(int rootPort, int reserved);
