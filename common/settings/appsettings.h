// The settings of the peer map and profile card apps: one INI file per app
// under the user's XDG config folder. Every key the apps read is named here,
// so the start-up, the calls, the sign-in and the location services all
// agree on the spelling.
//
// Defaults point at the local services (build/bin/server on loopback), so
// both apps run on one machine without the internet. Keys and passwords
// default to empty, except the rendezvous developer key, which is the one the
// tools/ scripts generate once per machine for the local rendezvous node.
//
// Values are never written to the trace; a malformed value is reported once
// on stderr by name only, and kept as it is, so the feature that reads it
// fails the way it fails for any unusable answer.
#pragma once

#include <QString>
#include <QStringList>

#include <map>

namespace appcfg {

enum class App { PeerMap, ProfileCard };

// Setting names, as they stand in the INI file.
namespace key {
inline constexpr char SiteUrl[] = "SITE_URL";
inline constexpr char PlaceServiceUrl[] = "PLACE_SERVICE_URL";
inline constexpr char WeatherFeedUrl[] = "WEATHER_FEED_URL";
inline constexpr char WeatherIconUrl[] = "WEATHER_ICON_URL";
// Name under which the position callback is registered with a hosting page.
inline constexpr char GeoCallbackName[] = "GEO_CALLBACK_NAME";
inline constexpr char RendezvousHost[] = "RENDEZVOUS_HOST";       // host[:port]
inline constexpr char RendezvousKey[] = "RENDEZVOUS_KEY";         // 24 hex, "-", 12 hex
inline constexpr char ChatPostPassword[] = "CHAT_POST_PASSWORD";  // 4 letters
inline constexpr char ChatPostSalt[] = "CHAT_POST_SALT";          // 5 letters and digits
inline constexpr char TwitterBaseUrl[] = "TWITTER_BASE_URL";
inline constexpr char TwitterConsumerKey[] = "TWITTER_CONSUMER_KEY";        // 22 characters
inline constexpr char TwitterConsumerSecret[] = "TWITTER_CONSUMER_SECRET";  // 43 characters
inline constexpr char MapApiKey[] = "MAP_API_KEY";    // 86 letters and digits
inline constexpr char MapTileUrl[] = "MAP_TILE_URL";  // raster tile source of the map view
inline constexpr char FacebookAppId[] = "FACEBOOK_APP_ID";  // 15 digits
inline constexpr char FacebookGraphUrl[] = "FACEBOOK_GRAPH_URL";
inline constexpr char FacebookDialogUrl[] = "FACEBOOK_DIALOG_URL";  // the login dialog page
inline constexpr char StunServers[] = "STUN_SERVERS";  // comma-separated "stun:host:port"
inline constexpr char TurnServers[] = "TURN_SERVERS";  // comma-separated "turn:user:pass@host:port"
}  // namespace key

// Port of the local web services when nothing else is configured.
inline constexpr int kLocalServicePort = 8642;
// Port of the local rendezvous node when nothing else is configured.
inline constexpr int kLocalRendezvousPort = 4222;
// Application id the local Facebook stand-in is tried with by default.
inline constexpr char kLocalFacebookAppId[] = "100000000000042";

// $XDG_CONFIG_HOME/touchapps (or ~/.config/touchapps).
QString configDir();
// The settings file of an app: configDir() + "/peer-map.ini" or "/profile-card.ini".
QString settingsPath(App app);
// The per-machine rendezvous developer key file (tools/rendezvous-key makes it).
QString rendezvousKeyPath();
// Its key when the file holds a well-formed one, otherwise empty.
QString machineRendezvousKey();

// Forms the settings must have (an empty value passes every check but the URLs').
bool isServiceUrl(const QString& v);  // http(s)://host[:port], no path, no trailing "/"
bool isRendezvousKey(const QString& v);

class AppSettings {
public:
    // The built-in values, for when there is no file at all.
    static AppSettings defaults(App app);
    // Reads the file (missing keys take the defaults) and reports each
    // malformed value once to `report` (stderr when null) by its name.
    static AppSettings load(App app, const QString& path = {}, QStringList* report = nullptr);

    QString value(const char* name) const;
    void set(const char* name, const QString& v) { values_[name] = v; }
    // Names of the settings whose values did not have their form.
    const QStringList& malformed() const { return malformed_; }
    // A comma-separated setting as a list (empty items dropped).
    QStringList list(const char* name) const;

private:
    std::map<QString, QString> values_;
    QStringList malformed_;
};

}  // namespace appcfg
