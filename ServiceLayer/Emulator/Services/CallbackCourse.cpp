/*
 * Plays out a request's callbacks in order and synchronously, giving up when a pause reports that
 * the emulator is stopping; a dieAfterStep of -1 means death before anything is sent.
 */
#include "CallbackCourse.h"

namespace CallbackCourse {

bool diesBeforeCallbacks(EmulatorCore &core, const EmulatorScenario::Behaviour &behaviour)
{
    if (behaviour.dieAfterStep != -1)
        return false;
    core.die();
    return true;
}

bool diesAfterStep(EmulatorCore &core, const EmulatorScenario::Behaviour &behaviour, int step)
{
    if (behaviour.dieAfterStep != step)
        return false;
    core.die();
    return true;
}

void run(EmulatorCore &core, const EmulatorScenario::Behaviour &behaviour,
         const std::function<bool(CallbackSender &)> &before,
         const std::function<void(CallbackSender &, const EmulatorScenario::Failure &)> &failure,
         const std::function<void(CallbackSender &)> &result)
{
    // A death without callbacks still has to happen: with callback false and dieAfterStep -1, the
    // delay is waited out and then the core dies.
    if (!behaviour.callback && !behaviour.dieAfterStep)
        return;
    CallbackSender sender(core);
    if (behaviour.delayMs > 0 && !core.sleepFor(behaviour.delayMs))
        return;
    if (diesBeforeCallbacks(core, behaviour) || !behaviour.callback)
        return;
    if (before && !before(sender))
        return;
    // The repeat pause falls between sends: a repeat of 3 gives two pauses, a repeat of 0 sends
    // nothing after the before part.
    for (int i = 0; i < behaviour.repeat; ++i) {
        if (i > 0 && behaviour.repeatDelayMs > 0 && !core.sleepFor(behaviour.repeatDelayMs))
            return;
        if (core.stopping())
            return;
        if (behaviour.fail)
            failure(sender, *behaviour.fail);
        else
            result(sender);
    }
}

} // namespace CallbackCourse
