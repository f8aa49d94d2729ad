// Every device service of a host swapped for its hand-driven fake, before
// the app is made:
//
//   plat::Host host(settings);
//   testing::FakeServices fakes(host);
//   fakes.web->respond("http://127.0.0.1/...", 200, body);
#pragma once

#include "fake_capture.h"
#include "fake_lifecycle.h"
#include "fake_media.h"
#include "fake_page_bridge.h"
#include "fake_position_sensor.h"
#include "fake_sound_output.h"
#include "fake_stores.h"
#include "fake_web_client.h"
#include "fake_web_pictures.h"
#include "fake_web_view.h"

#include "host.h"

namespace testing {

// Builds one fake per service listed here and puts it into the host's service table, while keeping
// a typed pointer to the same object. A test drives a fake through these members, and the app
// meets that same fake through the host. Fakes that answer later are built on the host's
// scheduler, so their results arrive when the test lets that scheduler run. The table's `photos`
// entry is left as the host made it.
struct FakeServices {
    // Several fakes hold a plain reference to the host's scheduler. Sharing a fake keeps the fake
    // alive, not the host, so the host must outlast any use of them.
    explicit FakeServices(plat::Host& host)
        : web(std::make_shared<FakeWebClient>(host.scheduler())),
          webPictures(std::make_shared<FakeWebPictures>(host.scheduler())),
          localStore(std::make_shared<FakeLocalStore>()),
          encryptedStore(std::make_shared<FakeEncryptedStore>(host.scheduler())),
          sound(std::make_shared<FakeSoundOutput>()),
          position(std::make_shared<FakePositionSensor>(host.scheduler())),
          cameras(std::make_shared<FakeCameras>(host.scheduler())),
          microphones(std::make_shared<FakeMicrophones>()),
          media(std::make_shared<FakeMediaStreams>()),
          webViews(std::make_shared<FakeWebViews>(host.scheduler())),
          pageBridge(std::make_shared<FakePageBridge>(host.scheduler())),
          lifecycle(std::make_shared<FakeLifecycle>()) {
        plat::DeviceServices& s = host.services();
        // Code that copied a pointer out of the table earlier would still hold the former service,
        // so the swap has to come first.
        s.web = web;
        s.webPictures = webPictures;
        s.localStore = localStore;
        s.encryptedStore = encryptedStore;
        s.sound = sound;
        s.position = position;
        s.cameras = cameras;
        s.microphones = microphones;
        s.media = media;
        s.webViews = webViews;
        s.pageBridge = pageBridge;
        s.lifecycle = lifecycle;
    }

    std::shared_ptr<FakeWebClient> web;
    std::shared_ptr<FakeWebPictures> webPictures;
    std::shared_ptr<FakeLocalStore> localStore;
    std::shared_ptr<FakeEncryptedStore> encryptedStore;
    std::shared_ptr<FakeSoundOutput> sound;
    std::shared_ptr<FakePositionSensor> position;
    std::shared_ptr<FakeCameras> cameras;
    std::shared_ptr<FakeMicrophones> microphones;
    std::shared_ptr<FakeMediaStreams> media;
    std::shared_ptr<FakeWebViews> webViews;
    std::shared_ptr<FakePageBridge> pageBridge;
    std::shared_ptr<FakeLifecycle> lifecycle;
};

}  // namespace testing
