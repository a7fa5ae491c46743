// The two 16 x 14 glyphs of the preset lists' folder entries, drawn by
// program: a folder (148) and a folder with an arrow leading up (150); the
// lists draw them larger on screens above 96 dpi.
#pragma once

#include "BitmapFile.h"

namespace frostel {

// `scale` times 16 x 14 (rounded); its lines stay one pixel wide up to scale 2.
hostutil::RgbaImage FolderGlyph(bool up, double scale = 1.0);

}  // namespace frostel
