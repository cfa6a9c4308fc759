#pragma once
// The credentials in a URL, read so that none can slip past a parser that sees them otherwise.
// After the scheme ("http://"; from the start when there is none), everything up to the last "@"
// of the authority counts as credentials, whatever it holds: a password with "/", "?" or "#" in
// it hides the "@" from a URL parser, which then takes part of the password for the path.
//
// Where the last "@" stands before any "/", "?", "#" or "\", the credentials' end is certain.
// Where it stands behind one, the URL cannot be read safely: that "@" may end a password or
// belong to the path or query. Both readings are then taken against the URL: what follows that
// "@" is its address, and a log shows it without its authority.
#include <QString>

class UrlCredentials
{
public:
    /// The URL without its credentials: its scheme, then what follows the last "@" ("http://h/p").
    static QString withoutCredentials(const QString &url);
    /// The URL as a log may show it: without its credentials, and without its whole authority
    /// (shown as "***") where the credentials' end cannot be told for certain.
    static QString loggable(const QString &url);
};
