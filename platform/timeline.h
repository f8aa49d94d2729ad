// The timeline of a root object: named scenes of numbered frames, frame
// scripts, and the objects placed on frames, declared as data.
//
// Entering a frame (by a jump, a move to the next frame, or the playing
// playhead): the playhead goes to the frame; placed objects of the frame left
// that do not stand on the new one are taken away and their fields emptied;
// the new frame's placed objects that are not present are created beneath
// every code-made object; then the frame's script runs. A jump returns only
// after all of that.
//
// A placed object that code adds to the timeline again (to bring it to the
// front) is held by code from then on: it stays when its frame is left.
#pragma once

#include "display.h"

namespace plat {

class Timeline : public Clip {
public:
    Timeline();

    // Declaring the timeline, in order. Positions count from 1 over the
    // whole timeline; frames from 1 within their scene.
    void addScene(const QString& label, int frames);
    struct Placed {
        QString name;
        std::function<ObjectPtr()> make;                 // builds the object with its art
        std::function<void(const ObjectPtr&)> bind = {};  // sets (or empties) its field
    };
    // Places an object on frames first..last of a scene: it is one object on
    // all of them.
    void place(const QString& scene, int first, int last, Placed p);
    void place(const QString& scene, int frame, Placed p) { place(scene, frame, frame, std::move(p)); }
    void setScript(int position, std::function<void()> fn);
    // The script of frame `frame` (from 1) of the scene labelled `scene`.
    void setScript(const QString& scene, int frame, std::function<void()> fn);

    // Starts the timeline on its first frame (enters it).
    void begin();

    // Timeline operations
    void gotoScene(const QString& label);  // frame 1 of the scene, stopped
    void gotoFrame(int frameInScene);      // within the current scene, stopped
    void nextFrame() override;
    void play() override;
    void stop() override;
    void gotoAndStop(int position) override;
    void gotoAndPlay(int position) override;
    void advance() override;

    QString currentScene() const;
    int currentFrameInScene() const;
    int position() const { return current_; }
    int positionOf(const QString& scene, int frame) const;

    // The placed object of that name now present (nullptr when none).
    ObjectPtr placed(const QString& name) const;
    bool isCodeHeld(const DisplayObject* o) const;

    // Scopes: the scene's scope is opened on entering a scene and closed on
    // leaving it; the frame's scope likewise for every frame entered.
    const Scope& sceneScope() const { return sceneScope_; }
    const Scope& frameScope() const { return frameScope_; }

    int scriptsRun() const { return scriptsRun_; }

protected:
    void childAdded(const ObjectPtr& child) override;
    void enterFrame(int position) override;

private:
    struct Scene {
        QString label;
        int first;  // position of frame 1
        int frames;
    };
    struct Placement {
        int sceneIndex;
        int first, last;  // frames within the scene
        Placed decl;
        ObjectPtr live;  // present instance, when placed and not code-held
    };
    int sceneIndexAt(int position) const;
    bool stands(const Placement& p, int position) const;

    std::vector<Scene> scenes_;
    std::vector<Placement> placements_;
    std::map<int, std::function<void()>> scripts_;
    Scope sceneScope_ = Scope::open();
    Scope frameScope_ = Scope::open();
    int sceneNow_ = -1;
    int scriptsRun_ = 0;
    bool entering_ = false;
};

}  // namespace plat
