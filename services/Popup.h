// The quit confirmation that the back key opens on the bare table.
#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/GameObject.h"

class Popup : public engine::Component {
public:
    // What OK does; the table scene hands in the controller's quit.
    std::function<void()> onQuit;

    void Init() { gameObject().SetActive(false); }
    void OnClickOK();
    void OnClickBack() { gameObject().SetActive(false); }
};
