// The kind of runtime the app runs in. Whether the device has a position
// sensor is PositionSensor::available().
#pragma once

namespace plat {

enum class RuntimeKind {
    DesktopApp,  // the installed app runtime, on a desktop or a device
    InPage,      // inside a web page, in the browser's plug-in
    Other,
};

}  // namespace plat
