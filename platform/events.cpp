#include "events.h"

namespace plat {

EventSource::EventSource() : alive_(std::make_shared<bool>(true)) {}

EventSource::~EventSource() { *alive_ = false; }

void EventSource::prune(Entries& entries) {
    std::erase_if(entries, [this](const auto& e) {
        if (!e->removed && e->scope.isOpen()) return false;
        typeOf_.erase(e->id);
        return true;
    });
}

ListenerId EventSource::listen(const QString& type, const Scope& scope, Listener fn) {
    const ListenerId id = next_++;
    auto& entries = byType_[type];
    // Listeners of closed scopes would pile up on a source that lives long
    // while screens come and go; drop them here when nobody is iterating.
    if (dispatching_ == 0) prune(entries);
    entries.push_back(std::make_shared<Entry>(Entry{id, scope, std::move(fn)}));
    typeOf_[id] = type;
    return id;
}

void EventSource::unlisten(ListenerId id) {
    auto t = typeOf_.find(id);
    if (t == typeOf_.end()) return;
    auto it = byType_.find(t->second);
    typeOf_.erase(t);
    if (it == byType_.end()) return;
    for (auto& e : it->second)
        if (e->id == id) e->removed = true;
    if (dispatching_ == 0) prune(it->second);
}

int EventSource::listenerCount(const QString& type) const {
    auto it = byType_.find(type);
    if (it == byType_.end()) return 0;
    int n = 0;
    for (const auto& e : it->second)
        if (!e->removed && e->scope.isOpen()) ++n;
    return n;
}

void EventSource::dispatch(const Event& e) {
    auto it = byType_.find(e.type());
    if (it == byType_.end()) return;
    // A copy of the list as it stands: listeners added meanwhile wait for the
    // next dispatch, removed ones are skipped through their flag.
    const Entries snapshot = it->second;
    const auto alive = alive_;
    ++dispatching_;
    for (const auto& entry : snapshot) {
        if (entry->removed || !entry->scope.isOpen()) continue;
        entry->fn(e);
        if (!*alive) return;  // a listener destroyed the source
    }
    --dispatching_;
    if (dispatching_ == 0) {
        auto again = byType_.find(e.type());
        if (again != byType_.end()) prune(again->second);
    }
}

}  // namespace plat
