// One member of the peer group as the app keeps and sends it.
#pragma once

#include <QDateTime>
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

// A field nobody set holds none: a null text, an invalid date, NaN for the
// reals, 0 for `seq`.
class UserObject {
public:
    QString id;
    double stamp = std::numeric_limits<double>::quiet_NaN();
    QString address;
    QDateTime idle;
    QString username;
    QString realname;
    QString imageURL;
    QString deviceType;
    double lat = std::numeric_limits<double>::quiet_NaN();
    double lng = std::numeric_limits<double>::quiet_NaN();
    std::uint32_t seq = 0;
};

// The own record is one object shared by the start-up, the session and the
// presence list; the presence list's table and its events hold records the
// same way, so listeners see the table's own object.
using UserPtr = std::shared_ptr<UserObject>;

// Whether a member's picture address may be loaded: only web addresses over
// http or https. A peer's record must not make the app read a local file or
// a picture from its own tree.
bool isLoadablePeerImage(const QString& imageURL);
