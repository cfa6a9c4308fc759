#pragma once
// The scenario that the benchmarks of the whole handler run the service layer on: one connected
// phone at "USB1", with a firmware version on it and one offered for update, and whatever plans
// of operations the benchmark adds.
#include <QJsonObject>

namespace Bench {

struct BenchPhone
{
    static constexpr const char *ConnectionId = "USB1";
    static constexpr const char *Imei = "350000000000001";
    static constexpr const char *Model = "RM-100";
    static constexpr const char *OfferedFirmwareId = "fw-11";
};

/// The scenario, with `operations` as its plans ("operations" key; none when empty).
QJsonObject phoneScenario(const QJsonObject &operations = {});

} // namespace Bench
