// Identifiers of the engine's own resources (shared by the resource script
// and the code; plain defines because the resource compiler reads this too).
#pragma once

// The setup icon of the start-up windows: drawn with an alpha channel for
// Windows XP and later, and in 16 colours for the older shells.
#define ZX_ICON_SETUP_MODERN 101
#define ZX_ICON_SETUP_CLASSIC 102
