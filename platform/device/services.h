// The device services of one host. Each member is a small interface with a
// real implementation; a test swaps any of them for a fake before the app
// starts.
#pragma once

#include <memory>

namespace plat {

class PhotoLibrary;

struct DeviceServices {
    std::shared_ptr<PhotoLibrary> photos;
};

}  // namespace plat
