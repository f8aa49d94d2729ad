// The device services of one host. Each member is a small interface with a
// real implementation; a test swaps any of them for a fake before the app
// starts (tests/support/fakes/fake_services.h swaps them all).
//
// The host fills in what the platform itself implements on Qt (see
// installQtDeviceServices). The services whose real implementation lives in
// a library of its own (the encrypted store on the keyring, the web views on
// Qt WebEngine, the plain store on files, the position sensor, cameras and
// microphones once they come) are set by the app's main(); until then the
// sensor, cameras and microphones are the "none" kinds and the others null.
#pragma once

#include "runtime.h"

#include <memory>

namespace plat {

class PhotoLibrary;
class Scheduler;
class WebClient;
class WebPictures;
class LocalStore;
class EncryptedStore;
class SoundOutput;
class PositionSensor;
class Cameras;
class Microphones;
class MediaStreams;
class WebViews;
class PageBridge;
class Lifecycle;
namespace peer {
class PeerService;
}

struct DeviceServices {
    std::shared_ptr<PhotoLibrary> photos;
    std::shared_ptr<WebClient> web;                  // device/web_client.h
    std::shared_ptr<WebPictures> webPictures;        // device/web_pictures.h
    std::shared_ptr<LocalStore> localStore;          // device/local_store.h
    std::shared_ptr<EncryptedStore> encryptedStore;  // device/encrypted_store.h
    std::shared_ptr<SoundOutput> sound;              // device/sound_output.h
    std::shared_ptr<PositionSensor> position;        // device/position_sensor.h
    std::shared_ptr<Cameras> cameras;                // device/camera.h
    std::shared_ptr<Microphones> microphones;        // device/microphone.h
    std::shared_ptr<MediaStreams> media;             // device/media_streams.h (null: no calls)
    std::shared_ptr<WebViews> webViews;              // device/web_view.h
    std::shared_ptr<PageBridge> pageBridge;          // device/page_bridge.h
    std::shared_ptr<Lifecycle> lifecycle;            // device/lifecycle.h
    std::shared_ptr<peer::PeerService> peerGroup;  // peer/peergroup.h
    RuntimeKind runtime = RuntimeKind::DesktopApp;
};

// Web requests and pictures on Qt's network stack, sound on Qt Multimedia,
// the desktop lifecycle, no hosting page, and no sensor, camera or
// microphone (their own services replace these).
void installQtDeviceServices(DeviceServices& services, Scheduler& scheduler);

}  // namespace plat
