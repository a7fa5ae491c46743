// A frame drawn while its triangles are still being made. The maker hands
// the frame each new stretch of its triangles; the render's threads find
// the bands every triangle reaches and draw each band's triangles in their
// order, as __RasterScene's bands do, while the calling thread makes the
// rest. Only frames whose triangles are drawn in place over one depth
// buffer are streamed: their bands need nothing of a triangle to come.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "CoarseDepth.h"
#include "Engine.h"
#include "PageMemory.h"

namespace {

using frostel::PageBlock;

// The bands' side of a streamed frame: what has been handed over, the
// bands each triangle reaches, and the drawing of them.
class StreamRun {
public:
    // `coarse`: one coarse view a band, placed, or null.
    StreamRun(const SceneArgs& scene, float* depth, int rows, CoarseDepth* coarse)
        : scene_(scene), depth_(depth), rows_(rows), bands_(static_cast<size_t>((scene.height + rows - 1) / rows)),
          coarse_(coarse) {}
    StreamRun(const StreamRun&) = delete;
    StreamRun& operator=(const StreamRun&) = delete;

    void Publish(__Triangle3ds* triangles, __Point3ds* points, int pointCount, int count) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        try {
            if (pieces_.empty() || pieces_.back().triangles != triangles) pieces_.push_back({triangles, points, 0, 0});
        } catch (const std::bad_alloc&) {
            LackMemory();
            return;
        }
        Piece& p = pieces_.back();
        p.points = points;
        p.pointCount = pointCount;
        p.published = std::max(p.published, count);
        changed_.notify_all();
    }

    // No triangle comes any more; with giveUp the frame ends where it is.
    void Close(bool giveUp) {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        if (giveUp) stop_ = true;
        changed_.notify_all();
    }

    // Finds bands and draws them until every triangle handed over is drawn
    // and no more come, or the frame stops. On the calling thread (watchHere)
    // it also asks the watch now and then.
    void Work(bool watchHere) {
        std::vector<Entry> entries;
        std::vector<int32_t> indices;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (stop_.load()) return;
            if (Dispatch(lock) || DrawBand(lock, watchHere, entries, indices)) continue;
            if (closed_ && AllDrawn()) return;
            if (!watchHere) {
                changed_.wait(lock);
                continue;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(10));
            if (stop_.load() || (closed_ && AllDrawn())) continue;
            const int64_t done = done_.load();
            lock.unlock();
            const bool go = KeepDrawing(done);
            lock.lock();
            if (!go) {
                stop_ = true;
                changed_.notify_all();
            }
        }
    }

    bool Stopped() const { return stop_.load(); }
    int64_t Triangles() {
        std::lock_guard<std::mutex> lock(mutex_);
        int64_t n = 0;
        for (const Piece& p : pieces_) n += p.published;
        return n;
    }
    bool LackedMemory() const { return lackedMemory_; }

private:
    struct Piece {
        __Triangle3ds* triangles;
        __Point3ds* points;
        int pointCount;
        int published;
    };
    struct Entry {
        int32_t piece, triangle;
    };
    struct Band {
        std::vector<Entry> list;  // in the triangles' order
        size_t drawn = 0;
        bool busy = false;
        bool begun = false;  // its coarse view
    };
    struct Reach {
        int32_t triangle, first, last;  // bands
    };

    void LackMemory() {
        lackedMemory_ = true;
        stop_ = true;
        changed_.notify_all();
    }

    // A piece with the triangles handed over so far, as the draws read it.
    SceneArgs PieceScene(const Piece& p) const {
        SceneArgs s = scene_;
        s.pointCount = p.pointCount;
        s.triangleCount = p.published;
        s.triangles = p.triangles;
        s.points = p.points;
        return s;
    }

    // One thread at a time finds the bands of the triangles handed over
    // since the last such pass, so that every band's list keeps their order.
    bool Dispatch(std::unique_lock<std::mutex>& lock) {
        if (dispatching_) return false;
        while (next_.piece + 1 < pieces_.size() && next_.triangle >= pieces_[next_.piece].published)
            next_ = {next_.piece + 1, 0};
        if (next_.piece >= pieces_.size() || next_.triangle >= pieces_[next_.piece].published) return false;
        const size_t piece = next_.piece;
        const SceneArgs s = PieceScene(pieces_[piece]);
        const int first = next_.triangle, end = s.triangleCount;
        next_.triangle = end;
        dispatching_ = true;
        lock.unlock();
        reach_.clear();
        bool ok = true;
        try {
            for (int i = first; i < end; ++i) {
                int y0, y1;
                if (TriangleRowReach(s, i, y0, y1)) reach_.push_back({i, y0 / rows_, y1 / rows_});
            }
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        lock.lock();
        dispatching_ = false;
        try {
            for (const Reach& r : reach_)
                for (int b = r.first; ok && b <= r.last; ++b) bands_[size_t(b)].list.push_back({int32_t(piece), r.triangle});
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        if (!ok) LackMemory();
        changed_.notify_all();
        return true;
    }

    // Draws what a band has been handed and not yet drawn, when some band
    // that no other thread draws has any.
    bool DrawBand(std::unique_lock<std::mutex>& lock, bool watchHere, std::vector<Entry>& entries,
                  std::vector<int32_t>& indices) {
        for (size_t k = 0; k < bands_.size(); ++k) {
            // Threads start their search at different bands.
            const size_t b = (k + start_) % bands_.size();
            Band& band = bands_[b];
            if (band.busy || band.drawn >= band.list.size()) continue;
            ++start_;
            band.busy = true;
            const size_t from = band.drawn, to = band.list.size();
            try {
                entries.assign(band.list.begin() + ptrdiff_t(from), band.list.begin() + ptrdiff_t(to));
            } catch (const std::bad_alloc&) {
                band.busy = false;
                LackMemory();
                return true;
            }
            const bool begin = !band.begun;
            band.begun = true;
            lock.unlock();
            const bool ok = Draw(int(b), begin, entries, indices, watchHere);
            lock.lock();
            band.drawn = to;
            band.busy = false;
            if (!ok) LackMemory();
            // This thread goes on with whatever is left; the others hear of
            // new stretches and their bands. Only at the end a band done may
            // be what someone waits for.
            if (closed_) changed_.notify_all();
            return true;
        }
        return false;
    }

    // The entries of one band, piece by piece; `begin`: the band's first.
    // False when memory ran out.
    bool Draw(int b, bool begin, const std::vector<Entry>& entries, std::vector<int32_t>& indices, bool watchHere) {
        const int y0 = b * rows_, y1 = std::min(scene_.height, (b + 1) * rows_);
        CoarseDepth* const coarse = coarse_ != nullptr ? &coarse_[b] : nullptr;
        // The frame's depths were all filled with the farthest at its start.
        if (begin && coarse != nullptr) coarse->Begin(depth_, y0, y1, true);
        for (size_t i = 0; i < entries.size() && !stop_.load(std::memory_order_relaxed);) {
            const int32_t piece = entries[i].piece;
            indices.clear();
            try {
                for (; i < entries.size() && entries[i].piece == piece; ++i) indices.push_back(entries[i].triangle);
            } catch (const std::bad_alloc&) {
                return false;
            }
            SceneArgs s;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                s = PieceScene(pieces_[size_t(piece)]);
            }
            BandState band{indices.data(), int(indices.size()), y0, y1, &stop_, &done_, watchHere};
            band.depth = depth_;
            band.coarse = coarse;
            _Clip = {0, y0, scene_.width, y1};
            s.band = &band;
            DrawBandPass(s);
            band.Publish();
        }
        _Clip = _FrameClip;
        return true;
    }

    bool AllDrawn() const {
        if (dispatching_) return false;
        if (!pieces_.empty() &&
            (next_.piece + 1 < pieces_.size() || next_.triangle < pieces_[next_.piece].published))
            return false;
        for (const Band& band : bands_)
            if (band.busy || band.drawn < band.list.size()) return false;
        return true;
    }

    const SceneArgs& scene_;
    float* depth_;
    const int rows_;
    std::vector<Band> bands_;
    std::vector<Piece> pieces_;
    struct {
        size_t piece;
        int triangle;
    } next_{0, 0};  // the first triangle whose bands are yet to be found
    std::vector<Reach> reach_;  // the dispatcher's
    CoarseDepth* coarse_;
    size_t start_ = 0;
    bool dispatching_ = false, closed_ = false, lackedMemory_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Apart in memory: bands add to done_ now and then and read stop_ often.
    alignas(64) std::atomic<bool> stop_{false};
    alignas(64) std::atomic<int64_t> done_{0};
};

std::atomic<int64_t> gStreamedScenes{0};

// A streamed frame: its buffers, the render state it sets, and the bands.
class StreamFrame final : public frostel::SceneStream {
public:
    StreamFrame() = default;
    StreamFrame(const StreamFrame&) = delete;
    StreamFrame& operator=(const StreamFrame&) = delete;
    ~StreamFrame() override {
        if (run_) End(true);
    }

    // Sets the frame up and starts the band threads on it; false (nothing
    // set, nothing drawn) when it cannot be streamed.
    bool Start(const SceneArgs& s, int rowLength) {
        if (s.src == nullptr || s.dst == nullptr || RenderOnePixel != __DefRenderOnePixel) return false;
        const int threads = frostel::RenderThreads();
        if (threads < 2) return false;
        // Drawn in place over one depth buffer, never apart, in one pass.
        const uint8_t mode = _DrawMode;
        const bool inPlace = mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 6 || mode == 10;
        if (!inPlace || FrameComposes(mode) || (mode != 0 && _DrawBackFaces != 0)) return false;
        if (ZBuff != nullptr && Zwidth == s.width && Zheight == s.height) return false;
        if (FrameGlassActive(s) && _UseMultyRefract != 0) return false;
        size_t pixels;
        if (!BeginSharedFrame(s.dst, s.width, s.height, rowLength, pixels)) return false;
        if (mode != 0) {
            depth_ = PageBlock::Taken(pixels * sizeof(float));
            if (!depth_) return false;
            FillFrameDepth(depth_.as<float>(), pixels);
        } else {
            _DrawBackFaces1 = 0, _DrawBackFaces = 0;
        }
        scene_ = s;
        const int rows = FrameBandRows(s.height, threads);
        const int bands = (s.height + rows - 1) / rows;
        // Each band's coarse view of its depths, kept from stretch to stretch.
        if (depth_) {
            const size_t each = (CoarseDepth::Bytes(s.width, rows) + 15) / 16 * 16;
            coarseTiles_ = PageBlock::Taken(each * size_t(bands));
            if (!coarseTiles_) return false;
            try {
                coarse_.resize(size_t(bands));
            } catch (const std::bad_alloc&) {
                return false;
            }
            for (int b = 0; b < bands; ++b) coarse_[size_t(b)].Place(coarseTiles_.as<uint8_t>() + each * size_t(b), s.width, rows);
        }
        try {
            run_ = std::make_unique<StreamRun>(scene_, depth_.as<float>(), rows, coarse_.empty() ? nullptr : coarse_.data());
        } catch (const std::bad_alloc&) {
            return false;
        }

        BindFrameState(s.dst, s.width, s.height, depth_.as<float>(), s.lightCount, s.lights);
        _DrawBackFaces1 = 0;
        shader_.emplace(scene_);
        void* contexts[64];
        const int workers = std::min(threads - 1, 64);
        for (int i = 0; i < workers; ++i) contexts[i] = run_.get();
        PostBandWork(workers, [](void* run) { static_cast<StreamRun*>(run)->Work(false); }, contexts);
        return true;
    }

    void Publish(__Triangle3ds* triangles, __Point3ds* points, int pointCount, int count) override {
        if (run_) run_->Publish(triangles, points, pointCount, count);
    }

    bool End(bool giveUp) override {
        if (!run_) return false;
        run_->Close(giveUp);
        if (!giveUp) {
            BeginWatchedFrame(run_->Triangles());
            run_->Work(true);
        }
        WaitBandWork();
        const bool whole = !giveUp && !run_->Stopped();
        if (run_->LackedMemory()) FrameLacksMemory();
        EndSharedFrameWatch();
        shader_.reset();
        run_.reset();

        ReleaseFrameState();
        return whole;
    }

private:
    SceneArgs scene_{};
    PageBlock depth_, coarseTiles_;
    std::vector<CoarseDepth> coarse_;
    std::optional<ShaderFrame> shader_;
    std::unique_ptr<StreamRun> run_;
};

}  // namespace

namespace frostel {

std::unique_ptr<SceneStream> BeginStreamedScene(uint8_t* dst, uint8_t* src, int width, int height, int rowLength,
                                                int offX, int offY, int materialCount, material3ds* materials,
                                                __Texture* textures, int lightCount, light3ds* lights,
                                                GlassProp* glass) {
    const SceneArgs s{dst,  src,  width,         height,    0,        0,          nullptr, nullptr,
                      offX, offY, materialCount, materials, textures, lightCount, lights,  glass};
    std::unique_ptr<StreamFrame> frame;
    try {
        frame = std::make_unique<StreamFrame>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!frame->Start(s, rowLength)) return nullptr;
    ++gStreamedScenes;
    return frame;
}

int64_t StreamedScenesBegun() { return gStreamedScenes.load(); }

}  // namespace frostel
