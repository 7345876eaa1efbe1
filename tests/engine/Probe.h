// A component that records the notifications it receives, in order, into a shared journal.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"

namespace testing_support {

using Journal = std::vector<std::string>;

// Keeps a reference to the journal, so the journal must outlive the probe, including its OnDisable
// and OnDestroy calls.
class Probe : public engine::Component {
public:
    explicit Probe(Journal& journal, std::string tag = "probe") : journal_(journal), tag_(std::move(tag)) {}
    int updates = 0;

protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        // Only the first Update is noted, while the counter takes them all: three frames leave one
        // "Update" entry and updates at 3.
        if (updates++ == 0) Note("Update");
    }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationQuit() override { Note("OnApplicationQuit"); }

private:
    void Note(const char* what) { journal_.push_back(tag_ + "." + what); }
    Journal& journal_;
    std::string tag_;
};

}  // namespace testing_support
