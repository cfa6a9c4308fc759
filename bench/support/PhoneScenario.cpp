/*
 * Builds the JSON scenario from one fixed phone and a fixed version check, and adds the caller's
 * operations. The phone has fw-10 installed and fw-11 on offer, so an update to
 * BenchPhone::OfferedFirmwareId asks for a version that the scenario lists.
 */
#include "PhoneScenario.h"

#include <QJsonArray>

namespace Bench {

QJsonObject phoneScenario(const QJsonObject &operations)
{
    const QJsonObject phone{{"connectionId", BenchPhone::ConnectionId},
                            {"imei", BenchPhone::Imei},
                            {"model", BenchPhone::Model},
                            {"firmware", QJsonObject{{"id", "fw-10"}, {"version", "10.0"}}},
                            {"offered", QJsonArray{QJsonObject{{"id", BenchPhone::OfferedFirmwareId}, {"version", "11.0"}}}},
                            {"userDataKept", true}};
    QJsonObject scenario{
        {"phones", QJsonArray{phone}},
        {"versionCheck", QJsonObject{{"newerVersionAvailable", 1}, {"installPacketId", 4711},
                                     {"installPacketVersion", "2.0"}, {"installPacketDescription", "newer"},
                                     {"installPacketSize", 1000}}}};
    // An empty object leaves the key out altogether, instead of inserting an empty plan.
    if (!operations.isEmpty())
        scenario.insert("operations", operations);
    return scenario;
}

} // namespace Bench
