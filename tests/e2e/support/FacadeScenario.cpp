/*
 * Builds the emulator's scenario as one JSON object from fixed values; only `operations` varies,
 * and it goes in unchanged under its own key, so a test that passes nothing still gets an empty
 * object there.
 */
#include "FacadeScenario.h"

#include <QJsonArray>

namespace FacadeScenario {

QJsonObject scenario(const QJsonObject &operations)
{
    const QJsonObject phone{{"connectionId", "USB1"},
                            {"imei", Imei},
                            {"model", "RM-100"},
                            {"firmware", QJsonObject{{"id", "fw-10"}, {"version", "10.0"}}},
                            {"offered", QJsonArray{QJsonObject{{"id", "fw-11"}, {"version", "11.0"}}}},
                            {"userDataKept", true}};
    // The flags in the user group and the version check are the numbers 0 and 1, while the phone's
    // userDataKept is a JSON boolean.
    return QJsonObject{
        {"phones", QJsonArray{phone}},
        {"userGroups", QJsonArray{QJsonObject{{"name", "Retail"}, {"zolUrl", "https://zol.example/"},
                                              {"dorvaUrl", "https://dorva.example/"}, {"authenticationNeeded", 0}}}},
        {"versionCheck", QJsonObject{{"newerVersionAvailable", 1}, {"installPacketId", 4711},
                                     {"installPacketVersion", "2.0"}, {"installPacketDescription", "newer"},
                                     {"installPacketSize", 1000}}},
        {"operations", operations}};
}

} // namespace FacadeScenario
