#pragma once
// The service layer the facade tests start from, shared by the facade's own tests and its fault
// tests: one phone, one user group, a newer version of the service layer.
#include <QJsonObject>
#include <QString>

namespace FacadeScenario {

/// The phone of scenario().
inline const QString Imei = QStringLiteral("350000000000001");

/// A service layer with one phone (Imei, offered one newer firmware, keeps user data), one user
/// group and a newer version, whose operations go as `operations` says.
QJsonObject scenario(const QJsonObject &operations = {});

} // namespace FacadeScenario
