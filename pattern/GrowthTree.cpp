/*
 * Holds the growth's shared counters and stores grown branch triangles in a BranchTree. Each Add
 * checks the tree's limits, the watch and the cover budgets, then builds the triangle and its list
 * node together in one cell of a page-memory slab and links the node at the tail. Cells come in
 * order from the last slab, so list order follows slab order. Removal happens only at the front,
 * which lets whole slabs go back by counting the freed cells of the first live slab. Clear and
 * ClearInto both end in FreeSlabs.
 */
#include "GrowthTree.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "PageMemory.h"
#include "Renderer.h"
#include "ScaledCross.h"

namespace frostel {

int32_t gBranchCount = 0;

namespace {
int gGrowthThreads = 1;
}  // namespace

// Values below 1 become 1; NewSlab takes slabs ahead only when this is above 1.
void SetGrowthThreads(int threads) { gGrowthThreads = std::max(1, threads); }
int GrowthThreads() { return gGrowthThreads; }

void CountUngrownBranches(int64_t n) {
    // The sum is taken in 64 bits and capped at kMostBranchCount, so a large n cannot wrap the
    // int32 count.
    if (n > 0) gBranchCount = int32_t(std::min<int64_t>(kMostBranchCount, int64_t(gBranchCount) + n));
}

int32_t FrameBranchBudget(int64_t framePixels, int32_t most) {
    // The pixel count is capped at INT32_MAX before the multiply, and the result is never below
    // kLeastBranchBudget unless most is smaller.
    const int64_t byFrame = std::max<int64_t>(kLeastBranchBudget, std::min<int64_t>(framePixels, INT32_MAX) * kBranchesPerPixel);
    return int32_t(std::min<int64_t>(most, byFrame));
}

void SegmentNormal(float x1, float y1, float x2, float y2, float& nx, float& ny) {
    // The normal is the segment turned a quarter: (0,0)-(1,0) gives (0,-1) before scaling, already
    // unit length.
    nx = y2 - y1;
    ny = x1 - x2;
    // The squares of a huge segment overflow: it is scaled first (ScaledCross.h).
    const float s = scaled::DownScale(std::max(std::fabs(nx), std::fabs(ny)));
    const float sx = nx * s, sy = ny * s;
    const float len = std::sqrt(sx * sx + sy * sy);
    // A zero-length segment leaves nx and ny at zero.
    if (len != 0.0f) {
        nx = sx / len;
        ny = sy / len;
    }
}

double CoverBudget::Cover(const BranchTriangle& t) const {
    const PatternVertex* c[3] = {&t.p0, &t.p1, &t.p2};
    float x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        // The corner is scaled about the pivot, then shifted.
        x[i] = (c[i]->x - pivotX) * scale + pivotX + shiftX;
        y[i] = (c[i]->y - pivotY) * scale + pivotY + shiftY;
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return 0;  // nothing the render can draw
    }
    // Half the absolute cross product, taken in double.
    const double area = std::fabs(double(x[1] - x[0]) * (y[2] - y[0]) - double(x[2] - x[0]) * (y[1] - y[0])) / 2;
    const float x0 = std::max(left, std::min({x[0], x[1], x[2]})), x1 = std::min(right, std::max({x[0], x[1], x[2]}));
    const float y0 = std::max(top, std::min({y[0], y[1], y[2]})), y1 = std::min(bottom, std::max({y[0], y[1], y[2]}));
    if (!(x1 > x0 && y1 > y0)) return 0;  // off the frame
    const double box = double(x1 - x0) * double(y1 - y0);
    // A triangle counts at most its bounding box clipped to the frame: area 50 with a clipped box
    // of 20 by 1 counts 20.
    return std::min(area, box);
}

BranchTree::BranchTree(int32_t budget, WorkWatch* watch) : budget_(budget), watch_(watch) {}

BranchTree::~BranchTree() { Clear(); }

// A slab for the tree. A large figure on helping threads takes its next
// slabs (as many as it has, up to a bound) at once and touches their pages
// there: the first touch of a fresh page costs more than filling it.
void* BranchTree::NewSlab() {
    constexpr size_t kSlabBytes = kCellsPerSlab * sizeof(Cell);
    // Slabs a figure has before it takes more ahead.
    constexpr size_t kReadyFrom = 8;
    constexpr size_t kPage = 4096;
    const int threads = GrowthThreads();
    // Slabs are taken ahead only once the ready ones are used up, more than one growth thread is
    // set and the tree already has kReadyFrom slabs.
    if (readyUsed_ == readyCount_ && threads > 1 && slabCount_ >= kReadyFrom) {
        readyCount_ = readyUsed_ = 0;
        const int want = int(std::min<size_t>(kMostReadySlabs, slabCount_));
        while (readyCount_ < want) {
            void* slab = TakePages(kSlabBytes);
            if (!slab) break;
            ready_[readyCount_++] = slab;
        }
        const int count = readyCount_;
        void* const* slabs = ready_;
        // Each thread touches its own contiguous share: with 5 slabs and 2 threads, thread 0 takes
        // slabs 0 and 1, thread 1 takes slabs 2 to 4.
        RunOnRenderThreads(std::min(threads, count), [count, slabs, threads = std::min(threads, count)](int k) {
            for (int i = count * k / threads; i < count * (k + 1) / threads; ++i) {
                volatile uint8_t* bytes = static_cast<uint8_t*>(slabs[i]);
                // One write per page is enough to fault the page in.
                for (size_t b = 0; b < kSlabBytes; b += kPage) bytes[b] = 0;
            }
        });
    }
    if (readyUsed_ < readyCount_) return ready_[readyUsed_++];
    return TakePages(kSlabBytes);
}


bool BranchTree::ReserveSlabs(int64_t triangles) {
    // Room is counted in slab pointers: triangles / kCellsPerSlab + 1.
    const size_t room = size_t(std::max<int64_t>(triangles, 0) / int64_t(kCellsPerSlab)) + 1;
    if (room <= slabRoom_) return true;
    auto** grown = new (std::nothrow) Cell*[room];
    if (!grown) return false;
    std::copy(slabs_, slabs_ + slabCount_, grown);
    delete[] slabs_;
    slabs_ = grown;
    slabRoom_ = room;
    return true;
}

BranchTree::Cell* BranchTree::NewCell() {
    if (backUsed_ == kCellsPerSlab) {
        // The pointer array doubles, starting at 16: the request 16 * kCellsPerSlab - 1 gives 15 +
        // 1 = 16 pointers.
        if (slabCount_ == slabRoom_ && !ReserveSlabs(int64_t(slabRoom_ == 0 ? 16 : slabRoom_ * 2) * kCellsPerSlab - 1))
            return nullptr;
        // Page memory, as the scene's other large blocks: counted, and its
        // failure can be tried. The dialog's next growth finds it again.
        void* slab = NewSlab();
        if (!slab) return nullptr;
        slabs_[slabCount_++] = static_cast<Cell*>(slab);
        backUsed_ = 0;
    }
    return slabs_[slabCount_ - 1] + backUsed_++;
}

void BranchTree::FreeSlabs() {
    for (size_t i = frontSlab_; i < slabCount_; ++i) ShelvePages(slabs_[i]);
    for (int i = readyUsed_; i < readyCount_; ++i) ShelvePages(ready_[i]);
    readyCount_ = readyUsed_ = 0;
    delete[] slabs_;
    slabs_ = nullptr;
    slabCount_ = slabRoom_ = frontSlab_ = frontFreed_ = 0;
    backUsed_ = kCellsPerSlab;
}

void BranchTree::SetRoom(int64_t triangles, double cover, int depthCap) {
    roomTriangles_ = triangles;
    roomCover_ = cover;
    depthCap_ = std::max(1, depthCap);
    roomSpent_ = false;
}

bool BranchTree::Add(const BranchTriangle& t) {
    if (Full()) return false;
    if (!KeepGoing(watch_)) {
        stopped_ = true;
        return false;
    }
    double c = 0;
    if (cover_.pixels > 0) {
        c = cover_.Cover(t);
        // A triangle that would pass either cover budget is not stored, and it sets the matching
        // flag.
        if (covered_ + c > cover_.pixels) {
            coverSpent_ = true;
            return false;
        }
        if (roomCover_ > 0 && covered_ + c > roomCover_) {
            roomSpent_ = true;
            return false;
        }
    }
    Cell* cell = NewCell();
    if (!cell) {
        outOfMemory_ = true;
        return false;
    }
    // The payload and node are built in place inside the cell, so the slab owns both.
    auto* payload = new (&cell->triangle) BranchTriangle(t);
    auto* node = new (&cell->node) FTTrNode;
    node->payload = payload;
    node->prev = tail_;
    tail_->next = node;
    tail_ = node;
    ++size_;
    covered_ += c;
    // The tag is clamped so that any depth indexes the level arrays in range.
    const int level = std::clamp(t.tag, 0, kLevels - 1);
    levelCover_[level] += c;
    ++levelCount_[level];
    if (gBranchCount < kMostBranchCount) ++gBranchCount;
    // The callback runs after every every_ stored triangles.
    if (take_ != nullptr && size_ % every_ == 0) take_(takeContext_);
    return true;
}

void BranchTree::UnlinkFirst() {
    FTTrNode* first = sentinel_.next;
    sentinel_.next = first->next;
    if (first->next) first->next->prev = &sentinel_;
    else tail_ = &sentinel_;
    first->~FTTrNode();
    --size_;
    // The first node is the oldest cell of the first live slab.
    if (size_ == 0) {
        FreeSlabs();
    } else if (++frontFreed_ == kCellsPerSlab) {
        ShelvePages(slabs_[frontSlab_++]);
        frontFreed_ = 0;
    }
}

void BranchTree::DropFront(int32_t n) {
    n = std::clamp(n, 0, size_);
    if (n == 0) return;
    size_ -= n;
    if (size_ == 0) {
        sentinel_.next = nullptr;
        tail_ = &sentinel_;
        FreeSlabs();
        return;
    }
    // i is the offset of the new first cell counted from the front slab: with frontFreed_ 3 and n
    // = 2 * kCellsPerSlab, two slabs go back and frontFreed_ stays 3.
    const size_t i = frontFreed_ + size_t(n);
    for (size_t k = 0; k < i / kCellsPerSlab; ++k) ShelvePages(slabs_[frontSlab_++]);
    frontFreed_ = i % kCellsPerSlab;
    FTTrNode* first = &slabs_[frontSlab_][frontFreed_].node;
    sentinel_.next = first;
    first->prev = &sentinel_;
}

bool BranchTree::ClearInto(std::vector<void*>& out) {
    try {
        // The reserve comes first so that the inserts cannot throw; if it fails, Clear shelves
        // everything.
        out.reserve(out.size() + (slabCount_ - frontSlab_) + size_t(readyCount_ - readyUsed_));
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    out.insert(out.end(), slabs_ + frontSlab_, slabs_ + slabCount_);
    out.insert(out.end(), ready_ + readyUsed_, ready_ + readyCount_);
    // The handed-over slabs are marked as gone, so the FreeSlabs call in Clear does not shelve
    // them.
    slabCount_ = frontSlab_;
    readyUsed_ = readyCount_;
    Clear();
    return true;
}

void BranchTree::Clear() {
    // A node's destructor does nothing (it owns neither neighbour nor
    // payload): the slabs go whole.
    sentinel_.next = nullptr;
    tail_ = &sentinel_;
    size_ = 0;
    covered_ = 0;
    coverSpent_ = roomSpent_ = false;
    FreeSlabs();
}

}  // namespace frostel
