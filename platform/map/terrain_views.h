// The host's maker of map views: Natural Earth beside the program, tiles
// from the configured source through the host's web requests, cached on disk
// under the user's cache folder.
#pragma once

#include "device/map_view.h"

namespace plat {

class Host;

class TerrainMapViews : public MapViews {
public:
    explicit TerrainMapViews(Host& host) : host_(host) {}
    MapViewPtr create(const MapViewConfig& config) override;

    // The offline base beside the program (bin/mapdata/).
    static QString defaultBaseFile();

private:
    Host& host_;
};

}  // namespace plat
