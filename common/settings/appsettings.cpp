/*
 * Builds an app's settings in three passes: built-in defaults, then whatever the INI file holds,
 * then a check of each value's form. All three work on one map keyed by setting name, and the list
 * of known names drives them, so a name outside that list is neither read from the file nor
 * checked. A value that fails its check stays in the map and its name goes to the malformed list.
 * The getters read the map later and answer an unknown name with an empty string.
 */
#include "appsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

#include <cstdio>

namespace appcfg {

namespace {

QString localServices() { return QStringLiteral("http://127.0.0.1:%1").arg(kLocalServicePort); }

// The pattern is anchored at both ends, so the entire value has to match: five letters fail
// "[A-Za-z]{4}" instead of passing on their first four.
bool matches(const QString& v, const char* pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern))).match(v).hasMatch();
}

bool isHostPort(const QString& v) {
    QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(([A-Za-z0-9](?:[A-Za-z0-9.-]{0,252})|\[[0-9A-Fa-f:.]+\])(?::(\d{1,5}))?)")));
    auto m = re.match(v);
    if (!m.hasMatch()) return false;
    // The pattern lets through one to five digits, so the range is checked here: node:70000
    // matches but is refused as above 65535, and node:0 as below 1. Without a port the second
    // group is empty and the host alone is enough.
    if (m.capturedLength(2) > 0) {
        int port = m.captured(2).toInt();
        if (port < 1 || port > 65535) return false;
    }
    return true;
}

bool isIceList(const QString& v, const char* schemes) {
    // Empty items between commas are skipped, but an item of blanks is not: it trims to nothing
    // and fails the pattern, although list() would drop it. One bad item makes the entire setting
    // malformed.
    for (const QString& item : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString t = item.trimmed();
        if (!matches(t, schemes)) return false;
    }
    return true;
}

// Whether a value has its setting's form. Only non-empty values reach here.
bool wellFormed(const QString& name, const QString& v) {
    if (name == key::SiteUrl || name == key::PlaceServiceUrl || name == key::WeatherFeedUrl ||
        name == key::WeatherIconUrl || name == key::TwitterBaseUrl || name == key::FacebookGraphUrl)
        return isServiceUrl(v);
    // These two may carry a path or a query; the default dialog address ends in /dialog/oauth,
    // which isServiceUrl would refuse.
    if (name == key::MapTileUrl || name == key::FacebookDialogUrl) {
        QUrl u(v, QUrl::StrictMode);
        return u.isValid() && (u.scheme() == "http" || u.scheme() == "https") && !u.host().isEmpty();
    }
    if (name == key::GeoCallbackName) return matches(v, "[A-Za-z_$][A-Za-z0-9_$]{0,63}");
    if (name == key::RendezvousHost) return isHostPort(v);
    if (name == key::RendezvousKey) return isRendezvousKey(v);
    if (name == key::ChatPostPassword) return matches(v, "[A-Za-z]{4}");
    if (name == key::ChatPostSalt) return matches(v, "[A-Za-z0-9]{5}");
    if (name == key::TwitterConsumerKey) return matches(v, "[A-Za-z0-9]{22}");
    if (name == key::TwitterConsumerSecret) return matches(v, "[A-Za-z0-9]{43}");
    if (name == key::MapApiKey) return matches(v, "[A-Za-z0-9]{86}");
    if (name == key::FacebookAppId) return matches(v, "[0-9]{15}");
    if (name == key::StunServers) return isIceList(v, R"(stuns?:[A-Za-z0-9.\-\[\]:]+)");
    if (name == key::TurnServers) return isIceList(v, R"(turns?:\S+)");
    // Each name in kAllKeys has a rule above; a setting added without one is accepted in any form.
    return true;
}

const char* const kAllKeys[] = {
    key::SiteUrl, key::PlaceServiceUrl, key::WeatherFeedUrl, key::WeatherIconUrl, key::GeoCallbackName,
    key::RendezvousHost, key::RendezvousKey, key::ChatPostPassword, key::ChatPostSalt, key::TwitterBaseUrl,
    key::TwitterConsumerKey, key::TwitterConsumerSecret, key::MapApiKey, key::MapTileUrl, key::FacebookAppId,
    key::FacebookGraphUrl, key::FacebookDialogUrl, key::StunServers, key::TurnServers,
};

}  // namespace

QString configDir() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, so the folder does not depend on the directory
    // the app was started from.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/touchapps");
}

QString settingsPath(App app) {
    return configDir() + (app == App::PeerMap ? QStringLiteral("/peer-map.ini") : QStringLiteral("/profile-card.ini"));
}

QString rendezvousKeyPath() { return configDir() + QStringLiteral("/rendezvous.key"); }

QString machineRendezvousKey() {
    QFile f(rendezvousKeyPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    // A well-formed key is 24 + 1 + 12 = 37 characters, so 128 bytes leave room for a line end,
    // which trimming removes, and a huge file put there by mistake is not read in full.
    QString k = QString::fromLatin1(f.read(128)).trimmed();
    return isRendezvousKey(k) ? k : QString();
}

bool isServiceUrl(const QString& v) {
    if (v.endsWith(QLatin1Char('/'))) return false;
    QUrl u(v, QUrl::StrictMode);
    if (!u.isValid() || (u.scheme() != "http" && u.scheme() != "https") || u.host().isEmpty()) return false;
    return u.path().isEmpty() && !u.hasQuery() && !u.hasFragment() && u.userInfo().isEmpty();
}

bool isRendezvousKey(const QString& v) { return matches(v, "[0-9A-Fa-f]{24}-[0-9A-Fa-f]{12}"); }

AppSettings AppSettings::defaults(App app) {
    AppSettings s;
    for (const char* k : kAllKeys) s.values_[k] = QString();
    const QString local = localServices();
    s.values_[key::SiteUrl] = local;
    s.values_[key::PlaceServiceUrl] = local;
    s.values_[key::WeatherFeedUrl] = local;
    s.values_[key::WeatherIconUrl] = local;
    s.values_[key::GeoCallbackName] = QStringLiteral("orvixSetGeo");
    s.values_[key::RendezvousHost] = QStringLiteral("127.0.0.1:%1").arg(kLocalRendezvousPort);
    s.values_[key::RendezvousKey] = machineRendezvousKey();
    // No local stand-ins are assumed for the sign-in providers: the addresses
    // point at the local services so nothing leaves the machine by default.
    s.values_[key::TwitterBaseUrl] = local;
    s.values_[key::FacebookGraphUrl] = local;
    s.values_[key::FacebookDialogUrl] = local + QStringLiteral("/dialog/oauth");
    s.values_[key::FacebookAppId] = QString::fromLatin1(kLocalFacebookAppId);
    (void)app;
    return s;
}

AppSettings AppSettings::load(App app, const QString& path, QStringList* report) {
    AppSettings s = defaults(app);
    const QString file = path.isEmpty() ? settingsPath(app) : path;
    if (QFileInfo::exists(file)) {
        QSettings ini(file, QSettings::IniFormat);
        for (const char* k : kAllKeys) {
            // A missing key keeps its default, while a key present with nothing after the equals
            // sign replaces it with an empty value.
            if (!ini.contains(QLatin1String(k))) continue;
            QVariant v = ini.value(QLatin1String(k));
            // QSettings splits an unquoted value with commas into a list.
            QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
            s.values_[k] = text.trimmed();
        }
    }
    for (const char* k : kAllKeys) {
        const QString& v = s.values_[k];
        // Empty means not configured and is accepted, except for these four addresses, so a line
        // such as SITE_URL= is reported.
        bool ok = v.isEmpty() ? !(QLatin1String(k) == QLatin1String(key::SiteUrl) ||
                                  QLatin1String(k) == QLatin1String(key::PlaceServiceUrl) ||
                                  QLatin1String(k) == QLatin1String(key::WeatherFeedUrl) ||
                                  QLatin1String(k) == QLatin1String(key::WeatherIconUrl))
                              : wellFormed(QLatin1String(k), v);
        if (ok) continue;
        s.malformed_.append(QLatin1String(k));
        QString line = QStringLiteral("settings: %1 in %2 is malformed").arg(QLatin1String(k), file);
        if (report)
            report->append(line);
        else
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
    return s;
}

QString AppSettings::value(const char* name) const {
    auto it = values_.find(QLatin1String(name));
    return it == values_.end() ? QString() : it->second;
}

QStringList AppSettings::list(const char* name) const {
    QStringList out;
    for (const QString& item : value(name).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty()) out.append(item.trimmed());
    return out;
}

}  // namespace appcfg
