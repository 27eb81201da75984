#pragma once

// State of the three lock keys. known is false where the windowing system cannot tell us
// (offscreen, wayland); the other fields are then false too.
struct KeyLockState {
    bool known = false, caps = false, num = false, scroll = false;
};

// Asks the X server when Qt runs on xcb; cheap enough to call when the program falls idle.
KeyLockState QueryKeyLockState();
