#pragma once
// A URL without the parts that may carry a secret, for every place where a URL is shown or
// turned into a name: the log, an exception's text, a folder name that anyone may read. Left out
// are the credentials, the query, the parameters after ";" and the fragment.
//
// The credentials are read so that none can slip past a parser that sees them otherwise. After
// the scheme ("http://"; from the start when there is none), everything up to the last "@" of
// the authority counts as credentials, whatever it holds: a password with "/", "?" or "#" in it
// hides the "@" from a URL parser, which then takes part of the password for the path.
//
// Where the last "@" stands before any "/", "?", "#" or "\", the credentials' end is certain.
// Where it stands behind one, the URL cannot be read safely: that "@" may end a password or
// belong to the path, the parameters, the query or the fragment. Every reading is then taken
// against the URL: the authority is shown as "***", and what follows it only where no reading
// puts it into the query or the fragment (a "?" or "#" before that "@" does).
//
// What is kept of the address then runs up to the first "?" or "#"; in it, a ";" and what
// follows up to the next "/" or "\" are left out ("/a;jsessionid=1/b" is shown as "/a/b").
//
// A URL that Qt finds invalid, or whose kept authority holds what another reader may take for
// an "@" (a percent-encoded one, however often encoded; a look-alike such as U+FF20 or U+FE6B;
// any character beyond ASCII or a control character), is shown as its scheme and "***" only:
// with no "@" to go by, a password may stand anywhere in it ("http://user:pw%40host/p").
#include <QString>

class RedactedUrl
{
public:
    /// `url` without its secrets: "https://user:pw@h/p;sid=1?token=2#f" gives "https://h/p",
    /// "https://h/a@b/c" (where the "@" might end a password) "https://***/c". A URL without any
    /// of these parts is given back as it is, so `of(url) == url` tells that nothing was left out.
    static QString of(const QString &url);
    /// A URL that a check found invalid: its scheme and "***" ("http://***"), "***" where it has
    /// no scheme; an empty one stays empty.
    static QString ofInvalid(const QString &url);
};
