/*
 * Installs the Qt implementations of the device services, and the "none" kinds where there is
 * nothing to offer. One web client is shared: services.web hands it out and the web pictures
 * co-own it, so replacing services.web later does not take it from them.
 */
#include "services.h"

#include "audio_sink_sound_output.h"
#include "camera.h"
#include "desktop_lifecycle.h"
#include "microphone.h"
#include "network_web_client.h"
#include "network_web_pictures.h"
#include "page_bridge.h"
#include "position_sensor.h"

namespace plat {

namespace {
// Web pictures need their web client for as long as they live.
struct WebPicturesOnTheirClient : NetworkWebPictures {
    // The base is built first, from *web, and only then is the pointer moved into web_; the move
    // leaves the client itself where it is.
    WebPicturesOnTheirClient(Scheduler& s, std::shared_ptr<WebClient> web)
        : NetworkWebPictures(s, *web), web_(std::move(web)) {}
    ~WebPicturesOnTheirClient() override = default;
    std::shared_ptr<WebClient> web_;
};
}  // namespace

void installQtDeviceServices(DeviceServices& services, Scheduler& scheduler) {
    auto web = std::make_shared<NetworkWebClient>(scheduler);
    services.web = web;
    services.webPictures = std::make_shared<WebPicturesOnTheirClient>(scheduler, web);
    services.sound = std::make_shared<AudioSinkSoundOutput>();
    services.lifecycle = std::make_shared<DesktopLifecycle>(scheduler);
    services.pageBridge = std::make_shared<NoPageBridge>();
    services.position = std::make_shared<NoPositionSensor>();
    services.cameras = std::make_shared<NoCameras>();
    services.microphones = std::make_shared<NoMicrophones>();
    services.runtime = RuntimeKind::DesktopApp;
}

}  // namespace plat
