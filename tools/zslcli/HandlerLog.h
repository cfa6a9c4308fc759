#pragma once
// Where the handler's log goes: the file that --log names, else the one that ZSL_LOG_FILE names,
// else handler.log in the program's folder of the user's state folder ($XDG_STATE_HOME/zslcli,
// ~/.local/state/zslcli without it). The terminal is the program's own.
//
// The choice is made before the handler's library starts: its callback object writes its first
// lines while the library loads, before main, and the logging library takes its sink from
// ZSL_LOG_FILE at its first line. So it is made in the program's pre-initialisation, which runs
// before any library's start-up code; unless ZSL_LOG_FILE names the chosen file already, the
// program then runs itself again at once with ZSL_LOG_FILE naming it.
namespace HandlerLog {

/// The program's exit status when the log file cannot be written: it says so and ends at once.
constexpr int CannotLog = 3;

/// The file the handler's log goes to.
const char *file();

} // namespace HandlerLog
