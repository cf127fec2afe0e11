// The page's front-end, as the page's music reaches it.
#pragma once

namespace platform {

// Hands the page the screen as the machine holds it now, which the page
// shows until the music started with it can be heard (the player's loading
// screen, before the intro's lines are written on it).
void PresentScreenBeforeMusic();

}  // namespace platform
