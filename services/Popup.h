// The quit confirmation that the back key opens on the bare table.
#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"

class Popup : public engine::Component {
public:
    void Init() { gameObject().SetActive(false); }
    void OnClickOK();
    void OnClickBack() { gameObject().SetActive(false); }
};
