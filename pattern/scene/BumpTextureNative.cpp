// Native builds have no module resources: the bump texture comes straight
// from the height map's generator.
#include "BumpMap.h"
#include "PageMemory.h"
#include "Scene.h"

namespace frostel {

uint8_t* LoadBumpTexture() {
    // The generator's heights never change: made once, as the module's
    // bitmap is built once.
    static const struct Heights {
        uint8_t h[kBumpSize * kBumpSize];
        Heights() { GenerateBumpHeights(h); }
    } kept;
    const uint8_t* heights = kept.h;
    auto* texels = static_cast<uint8_t*>(AllocPages(size_t(kBumpSize) * kBumpSize * kBumpTexelBytes));
    if (texels == nullptr) return nullptr;
    for (int i = 0; i < kBumpSize * kBumpSize; ++i) texels[i * kBumpTexelBytes] = heights[i];
    return texels;
}

}  // namespace frostel
