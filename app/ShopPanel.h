// The shop and the rewarded videos in the table scene: the shop panel with its entries and
// back button, the shop button on the table bar, and the overlay that plays the placeholder
// videos.
#pragma once

#include "app/SceneBuilder.h"

class KobalSystem;

void BuildShop(app_scene::SceneBuilder& scene, engine::GameObject& table, KobalSystem& system);
class VideoOverlay;
VideoOverlay& BuildVideoOverlay(app_scene::SceneBuilder& scene);
