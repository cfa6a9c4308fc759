#pragma once
// The common course of the callbacks that answer one asynchronous request: the scenario's pause,
// what goes before the result (progress reports, a user interaction), then the scenario's failure
// or the result, each sent as often as the scenario repeats it. Nothing is sent when the scenario
// says no callback, and the course ends as soon as the emulator stops (or the service layer dies
// where the scenario says so).
#include "Scenario/EmulatorScenario.h"
#include "Transport/CallbackSender.h"

#include <functional>

namespace CallbackCourse {

/// Where a scenario's `die` strikes: before the first callback, or right after progress step
/// `step` has been delivered. True when the service layer died there (the course then ends).
bool diesBeforeCallbacks(EmulatorCore &core, const EmulatorScenario::Behaviour &behaviour);
bool diesAfterStep(EmulatorCore &core, const EmulatorScenario::Behaviour &behaviour, int step);

/// `before` returns false to end the course early (having reported why); `failure` sends the
/// failure of the scenario, `result` the result.
void run(EmulatorCore &core, const EmulatorScenario::Behaviour &behaviour,
         const std::function<bool(CallbackSender &)> &before,
         const std::function<void(CallbackSender &, const EmulatorScenario::Failure &)> &failure,
         const std::function<void(CallbackSender &)> &result);

} // namespace CallbackCourse
