// The geometry of the growth: emitter vertices and ribs, the branch
// triangles the growers make, and the list of growth nodes that owns them.
// Coordinates are single-precision work-buffer pixels relative to the work
// centre, y growing downwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "WorkWatch.h"

namespace frostel {

// An emitter vertex, and the layout of each corner of a branch triangle.
struct PatternVertex {
    float x, y, z;
    float nx, ny, nz;
    uint8_t hasNormal;  // 1 once the normal is set
};

// An emitter edge: branches grow from it along its normal.
struct PatternRib {
    int32_t a, b;  // vertex indices
    float nx, ny;  // unit normal, the direction of growth
    float nz;      // always 0
    float length;  // pixels between the vertices (fixed figures: the spacing at b)
    uint8_t flag;  // 1
};

struct BranchTriangle {
    PatternVertex p0, p1, p2;
    int32_t tag;  // recursion depth for the recursive branches, else 0
};

static_assert(sizeof(PatternVertex) == 28, "PatternVertex layout");
static_assert(sizeof(PatternRib) == 28, "PatternRib layout");
static_assert(sizeof(BranchTriangle) == 88, "BranchTriangle layout");

// (y2 - y1, x1 - x2) over the segment's length; undivided when the length is 0.
void SegmentNormal(float x1, float y1, float x2, float y2, float& nx, float& ny);

// Threads the growth may hand work to beside its own (1, the start: none):
// the render's, only while nothing else runs on them. Fresh slabs of the
// tree and the cosines of the triangle counts are then made ready on them
// ahead of the growth.
void SetGrowthThreads(int threads);
int GrowthThreads();

// Triangles created since the driver last reset it; the engine arrays are
// sized from it. It also counts triangles left ungrown because they could
// not show (CountUngrownBranches), and stops at kMostBranchCount.
extern int32_t gBranchCount;
constexpr int32_t kMostBranchCount = INT32_MAX - 1;

// Adds n triangles that a grower would have made (n <= 0: none): the
// triangles grown after them keep the counts they would have had.
void CountUngrownBranches(int64_t n);

// The most triangles one scene may grow. Slider values alone can ask for
// 10^13 triangles; past this the growers stop.
constexpr int32_t kBranchBudget = sizeof(void*) >= 8 ? 8000000 : 2000000;

// A small frame shows far fewer triangles than the absolute budget (each
// costs some 300 bytes until it is drawn): a scene grows at most this many
// per pixel of its frame, and never fewer than kLeastBranchBudget. From
// 640 x 400 on the absolute budget is the bound.
constexpr int32_t kBranchesPerPixel = 32;
constexpr int32_t kLeastBranchBudget = 1000000;
int32_t FrameBranchBudget(int64_t framePixels, int32_t most = kBranchBudget);

// Past some thousand layers a figure covers its frame whole many times over,
// yet each layer still costs the render its time. The triangles of a scene
// may cover at most this many frames in all.
constexpr double kCoverFrames = 2048;

// How much of the frame a figure may cover: each stored triangle adds what
// it will cover there once the driver has scaled and shifted the figure
// (its area, at most its box within the frame).
struct CoverBudget {
    double pixels = 0;  // the most in all; 0: no limit
    // Frame point = (grown point - pivot) * scale + pivot + shift.
    float scale = 1, pivotX = 0, pivotY = 0, shiftX = 0, shiftY = 0;
    float left = 0, top = 0, right = 0, bottom = 0;  // the frame

    double Cover(const BranchTriangle& t) const;
};

// One node of the growth list. The list owns node and payload (BranchTree
// keeps both in its slabs); the node's destructor frees neither.
class FTTrNode {
public:
    FTTrNode() = default;
    virtual ~FTTrNode() = default;
    FTTrNode(const FTTrNode&) = delete;
    FTTrNode& operator=(const FTTrNode&) = delete;

    FTTrNode* prev = nullptr;
    FTTrNode* next = nullptr;
    BranchTriangle* payload = nullptr;  // null in the sentinel
};

// The branch list of one scene: a sentinel node, then one node per triangle
// in growth order. Every stored triangle is counted in gBranchCount. Nodes
// and triangles are carved from slabs of a few thousand: growing costs no
// allocation per triangle, and letting go of millions of them (a stopped
// run) one free per slab. Nodes leave only from the front.
class BranchTree {
public:
    // With a watch, every stored triangle counts on it, and the tree is full
    // once it says stop.
    explicit BranchTree(int32_t budget = kBranchBudget, WorkWatch* watch = nullptr);
    ~BranchTree();
    BranchTree(const BranchTree&) = delete;
    BranchTree& operator=(const BranchTree&) = delete;

    // The triangles stored from now on may cover only so much.
    void SetCoverBudget(const CoverBudget& cover) { cover_ = cover; }
    // take(context) each time `every` more triangles have been stored, so
    // that they can be used while the rest grow (null: never); restart(context)
    // when the figure is grown again from the start (GrowAgain), before the
    // tree lets go of them, so that the taker drops what it made of them.
    void SetStretch(void (*take)(void* context), void (*restart)(void* context), void* context, int32_t every) {
        take_ = take, restart_ = restart, takeContext_ = context, every_ = every > 0 ? every : 1;
    }
    // Lets go of every triangle so that the figure grows again from the start.
    void GrowAgain() {
        if (restart_ != nullptr) restart_(takeContext_);
        Clear();
    }
    int32_t budget() const { return budget_; }
    double coverBudget() const { return cover_.pixels; }

    // One emitter position's part of the budgets: the growers stop once the
    // tree holds `triangles` or has covered `cover` (in all, not from now
    // on); a fan grows no deeper than `depthCap` levels. OpenRoom lifts all
    // three.
    void SetRoom(int64_t triangles, double cover, int depthCap);
    void OpenRoom() { SetRoom(INT64_MAX, 0, INT32_MAX); }
    int DepthCap() const { return depthCap_; }

    // What the stored triangles of each tag (the fans' depth) covered, and
    // how many there are.
    static constexpr int kLevels = 64;
    double LevelCover(int tag) const { return levelCover_[tag]; }
    int64_t LevelCount(int tag) const { return levelCount_[tag]; }

    // Appends a copy of t and counts it. False, with nothing stored, once
    // either budget is spent, memory ran out or the watch said stop; from
    // then on the tree is full.
    bool Add(const BranchTriangle& t);

    // No further triangle will be stored, at least for this position:
    // growers stop on this.
    bool Full() const { return Spent() || roomSpent_ || size_ >= roomTriangles_; }
    // Nothing more will be stored at all.
    bool Spent() const { return BudgetSpent() || outOfMemory_ || stopped_; }
    bool OutOfMemory() const { return outOfMemory_; }
    // What uses the triangles as they grow found no memory: the tree is
    // full from now on, as if its own memory had run out.
    void MarkOutOfMemory() { outOfMemory_ = true; }
    bool Stopped() const { return stopped_; }
    bool BudgetSpent() const { return size_ >= budget_ || coverSpent_; }
    // The position's room is spent.
    bool RoomSpent() const { return roomSpent_ || size_ >= roomTriangles_; }
    double Covered() const { return covered_; }
    int32_t size() const { return size_; }

    FTTrNode* head() { return &sentinel_; }
    FTTrNode* tail() { return tail_; }

    // Hands every triangle to fn in list order, releasing each node as it
    // goes; the list is empty afterwards (and may grow again).
    template <typename Fn>
    void Drain(Fn&& fn) {
        while (FTTrNode* n = sentinel_.next) {
            fn(static_cast<const BranchTriangle&>(*n->payload));
            UnlinkFirst();
        }
    }
    // The k-th triangle from the front (0 <= k < size()): nodes are carved
    // in list order, so it is found without walking. Read-only, it may be
    // read on several threads at once.
    const BranchTriangle& At(int32_t k) const {
        const size_t i = frontFreed_ + size_t(k);
        return slabs_[frontSlab_ + i / kCellsPerSlab][i % kCellsPerSlab].triangle;
    }
    // Room for the slabs of this many triangles, so that At may be read on
    // other threads (for triangles stored before) while the tree grows up
    // to it. False when memory is short.
    bool ReserveSlabs(int64_t triangles);
    // Lets go of the first n triangles as Drain would (n is clamped to size()).
    void DropFront(int32_t n);
    // Frees every triangle; the tree may grow again, its budgets whole (the
    // tags' cover stays known).
    void Clear();
    // Clears the tree, handing its page blocks to `out` instead of letting
    // go of them (the taker lets go of each with ShelvePages). False, with
    // the blocks let go of here, when `out` has no room.
    bool ClearInto(std::vector<void*>& out);

private:
    struct Cell {
        FTTrNode node;
        BranchTriangle triangle;
    };
    static constexpr size_t kCellsPerSlab = 8192;

    Cell* NewCell();
    void* NewSlab();
    void UnlinkFirst();
    void FreeSlabs();

    // Slabs taken and touched ahead on the growth's threads, not yet in use.
    static constexpr int kMostReadySlabs = 64;
    void* ready_[kMostReadySlabs] = {};
    int readyCount_ = 0, readyUsed_ = 0;

    Cell** slabs_ = nullptr;   // in growth order; the first `frontSlab_` are freed
    size_t slabCount_ = 0, slabRoom_ = 0, frontSlab_ = 0;
    size_t backUsed_ = kCellsPerSlab;  // cells handed out from the last slab
    size_t frontFreed_ = 0;            // cells let go of in the first live slab

    FTTrNode sentinel_;
    FTTrNode* tail_ = &sentinel_;
    int32_t size_ = 0;
    int32_t budget_;
    WorkWatch* watch_;
    void (*take_)(void*) = nullptr;
    void (*restart_)(void*) = nullptr;
    void* takeContext_ = nullptr;
    int32_t every_ = 1;
    CoverBudget cover_;
    double covered_ = 0;
    int64_t roomTriangles_ = INT64_MAX;
    double roomCover_ = 0;  // 0: none
    int depthCap_ = INT32_MAX;
    double levelCover_[kLevels] = {};
    int64_t levelCount_[kLevels] = {};
    bool roomSpent_ = false;
    bool coverSpent_ = false;
    bool outOfMemory_ = false;
    bool stopped_ = false;
};

}  // namespace frostel
