#pragma once
// The user ID and password that the handler sends to the service layer with every call (HTTP
// Basic). They are settings, taken as a pair from the first of these sources that has a user ID:
//  1. the environment variables ZSL_SERVICE_LAYER_USER_ID and ZSL_SERVICE_LAYER_PASSWORD;
//  2. the values "UserId" and "Password" of the handler's registry key
//     "HKEY_LOCAL_MACHINE\SOFTWARE\Zerlo\Service Layer Handler";
// There are none built in: where neither source has a user ID, calls go without credentials (and
// the service layer refuses them), and that is logged. An empty user ID counts as not set; the password always comes with its user ID, so a user ID
// of one source never goes out with the password of another (a source without a password gives
// an empty one). Neither is ever logged or shown.
#include <QByteArray>

class ServiceLayerCredentials
{
public:
    static constexpr const char *UserIdVariable = "ZSL_SERVICE_LAYER_USER_ID";
    static constexpr const char *PasswordVariable = "ZSL_SERVICE_LAYER_PASSWORD";
    static constexpr const char *RegistryKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer Handler";
    static constexpr const char *UserIdValue = "UserId";
    static constexpr const char *PasswordValue = "Password";

    /// The settings as they stand now.
    static ServiceLayerCredentials fromSettings();

    /// Whether any source gave a user ID.
    bool isSet() const { return !userId_.isEmpty(); }
    /// UTF-8, as they go on the wire.
    const QByteArray &userId() const { return userId_; }
    const QByteArray &password() const { return password_; }

private:
    ServiceLayerCredentials(QByteArray userId, QByteArray password);

    QByteArray userId_;
    QByteArray password_;
};
