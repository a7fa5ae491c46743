/*
 * Models a layered image for a simulated plug-in host, so a filter can read its layers, target,
 * merged composite and alpha channel through the document description, the record's channel-port
 * callbacks and a channel-ports suite, all read-only. LoadLayeredDocument builds a LayeredDocument
 * from the input image and command-line layers. LayerService then flattens it, builds linked
 * channel descriptors whose port handles point at its Port entries, and hands the host the target
 * layer as the document to filter. Each callback finds the live service through a global pointer,
 * and every read is checked, logged and copied with nearest-neighbour scaling. After filtering,
 * Composite writes the result back into the target layer and re-flattens.
 */
#include "Layers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CallLog.h"
#include "HostSim.h"
#include "ImageIO.h"

namespace frostel::hostsim {

namespace {

// The most recently constructed service; the callbacks reach it here because the suite and proc
// tables are static and carry no context.
std::atomic<LayerService*> gCurrent{nullptr};

// Colour channels get their own codes in AddColourChannels: 1+k for RGB, 4+k for CMYK.
constexpr int16_t kChannelTransparency = 16;  // the description's channel type codes
constexpr int16_t kChannelUnspecified = 0;

// Edges count as inside, so a rectangle equal to the bounds passes.
bool Inside(const pi::VRect& in, const pi::VRect& outer) {
    return in.top >= outer.top && in.left >= outer.left && in.bottom <= outer.bottom && in.right <= outer.right;
}

// Zero or negative extent in either direction is empty.
bool Empty(const pi::VRect& r) { return r.bottom <= r.top || r.right <= r.left; }

// Runs a callback against the current service, or refuses when none exists.
template <typename F>
pi::SPErr WithService(F body) {
    LayerService* s = LayerService::Current();
    return s ? body(*s) : pi::SPErr(kReadRefusedErr);
}

// ---- The channel-ports suite and the record's callbacks -------------------------

struct PortsSuite {
    // Each port has exactly one level, of depth 8, covering the whole document.
    static pi::SPErr CountLevels(pi::PIChannelPort port, pi::int32* count) {
        return WithService([&](LayerService& s) -> pi::SPErr {
            if (!s.FindPort(port) || !count) return kReadRefusedErr;
            *count = 1;
            return 0;
        });
    }
    static pi::SPErr GetDepth(pi::PIChannelPort port, pi::int32 level, pi::int32* depth) {
        return WithService([&](LayerService& s) -> pi::SPErr {
            if (!s.FindPort(port) || !depth || level != 0) return kReadRefusedErr;
            *depth = 8;
            return 0;
        });
    }
    static pi::SPErr GetPixelBounds(pi::PIChannelPort port, pi::int32 level, pi::VRect* bounds) {
        return WithService([&](LayerService& s) -> pi::SPErr {
            if (!s.FindPort(port) || !bounds || level != 0) return kReadRefusedErr;
            *bounds = s.Bounds();
            return 0;
        });
    }
    // Readability comes from the service's unreadable() switch, so reads can be reported as
    // unavailable without removing the port.
    static pi::SPErr CanRead(pi::PIChannelPort port, pi::Boolean* canRead) {
        return WithService([&](LayerService& s) -> pi::SPErr {
            if (!s.FindPort(port) || !canRead) return kReadRefusedErr;
            *canRead = !s.unreadable();
            return 0;
        });
    }
    // Every port reports that it cannot be written.
    static pi::SPErr CanWrite(pi::PIChannelPort port, pi::Boolean* canWrite) {
        return WithService([&](LayerService& s) -> pi::SPErr {
            if (!s.FindPort(port) || !canWrite) return kReadRefusedErr;
            *canWrite = false;
            return 0;
        });
    }
    // An unscaled read: the same rectangle serves as source, destination and write area, so its
    // top-left pixel lands at the start of the destination memory.
    static pi::SPErr ReadPixelsFromLevel(pi::PIChannelPort port, pi::int32 level, pi::VRect* rect,
                                         const pi::PixelMemoryDesc* destination) {
        return WithService([&](LayerService& s) -> pi::SPErr {
            if (!rect || level != 0) return kReadRefusedErr;
            return s.Read(port, *rect, *rect, *rect, destination, "suite");
        });
    }
    static pi::SPErr WritePixelsToBaseLevel(pi::PIChannelPort, pi::VRect*, const pi::PixelMemoryDesc*) {
        return kReadRefusedErr;  // the layers are read-only here
    }
    // Scaling supplies the source and destination rectangles, and readRect is the part of the
    // destination actually written.
    static pi::SPErr ReadScaledPixels(pi::PIChannelPort port, pi::VRect* readRect, const pi::PSScaling* scaling,
                                      const pi::PixelMemoryDesc* destination) {
        return WithService([&](LayerService& s) -> pi::SPErr {
            if (!readRect || !scaling) return kReadRefusedErr;
            return s.Read(port, scaling->sourceRect, scaling->destinationRect, *readRect, destination,
                          "suiteScaled");
        });
    }
};

// Registered under suite versions 2 and 3 by the constructor, so both versions get the same table.
const pi::PSChannelPortsSuite1 kPortsSuite{
    &PortsSuite::CountLevels, &PortsSuite::GetDepth,           &PortsSuite::GetPixelBounds,
    &PortsSuite::CanRead,     &PortsSuite::CanWrite,           &PortsSuite::ReadPixelsFromLevel,
    &PortsSuite::WritePixelsToBaseLevel, &PortsSuite::ReadScaledPixels,
};

// The older callback table placed in the record's channelPortProcs; it also funnels every read
// into LayerService::Read.
struct PortProcs {
    static pi::OSErr ReadPixels(pi::ChannelReadPort port, const pi::PSScaling* scaling, const pi::VRect* writeRect,
                                const pi::PixelMemoryDesc* destination, pi::VRect* wroteRect) {
        return pi::OSErr(WithService([&](LayerService& s) -> pi::SPErr {
            if (!writeRect) return kReadRefusedErr;
            // Without scaling, the write rectangle is used for all three rectangles, giving a 1:1
            // copy.
            const pi::VRect src = scaling ? scaling->sourceRect : *writeRect;
            const pi::VRect dst = scaling ? scaling->destinationRect : *writeRect;
            const pi::OSErr err = s.Read(port, src, dst, *writeRect, destination, "procs");
            // wroteRect is reported only on success, and then it equals the requested rectangle.
            if (err == 0 && wroteRect) *wroteRect = *writeRect;
            return err;
        }));
    }
    static pi::OSErr WriteBasePixels(pi::ChannelWritePort, const pi::VRect*, const pi::PixelMemoryDesc*) {
        return kReadRefusedErr;
    }
    // The output is cleared before refusing, so a caller never sees a stale handle.
    static pi::OSErr ReadPortForWritePort(pi::ChannelReadPort* readPort, pi::ChannelWritePort) {
        if (readPort) *readPort = nullptr;
        return kReadRefusedErr;
    }
};

}  // namespace

// ---- The document -------------------------------------------------------------------

std::string LayeredDocument::Check() const {
    // Returns an empty string when the document is consistent; otherwise the first problem found,
    // as a readable message.
    if (width <= 0 || height <= 0) return "the layered document is empty";
    if (mode != pi::plugInModeRGBColor && mode != pi::plugInModeCMYKColor) return "layers need RGB or CMYK";
    if (layers.empty()) return "a layered document needs a layer";
    // Every plane is one byte per pixel, so each layer's colour data must hold
    // width*height*ColourPlanes() bytes.
    const size_t pixels = size_t(width) * size_t(height);
    for (const LayerImage& l : layers) {
        if (l.pixels.size() != pixels * size_t(ColourPlanes())) return "layer '" + l.name + "' has the wrong size";
        if (!l.transparency.empty() && l.transparency.size() != pixels)
            return "the transparency of layer '" + l.name + "' has the wrong size";
    }
    if (!alphaChannel.empty() && alphaChannel.size() != pixels) return "the alpha channel has the wrong size";
    if (!selection.empty() && selection.size() != pixels) return "the selection has the wrong size";
    if (targetIsAlpha && alphaChannel.empty()) return "an alpha-channel target needs an alpha channel";
    // -1 passes the check; any other value must index an existing layer.
    if (target < -1 || target >= int(layers.size())) return "the target is not a layer";
    return {};
}

// Composites the visible layers bottom to top with the "over" rule in floating point. Example: an
// opaque bottom value of 100 under a top value of 200 with transparency 128 gives la=0.502, out=1
// and c=200*0.502+100*0.498=150.2, stored as 150.
Document LayeredDocument::Flatten() const {
    const int colour = ColourPlanes();
    // The result carries an alpha plane only when the bottom layer has transparency; otherwise the
    // composite's alpha is computed but dropped.
    const bool alpha = !layers.empty() && !layers.front().transparency.empty();
    Document d = Document::Blank(width, height, mode, int16_t(colour + (alpha ? 1 : 0)));
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i) {
        double c[4] = {0, 0, 0, 0}, a = 0;
        for (const LayerImage& l : layers) {
            if (!l.visible) continue;
            const double la = l.transparency.empty() ? 1.0 : l.transparency[i] / 255.0;
            const double out = la + a * (1 - la);
            for (int k = 0; k < colour; ++k) {
                const double v = l.pixels[i * size_t(colour) + size_t(k)];
                // If nothing opaque has been seen yet, the colour resets to 0 rather than dividing
                // by zero.
                c[k] = out > 0 ? (v * la + c[k] * a * (1 - la)) / out : 0;
            }
            a = out;
        }
        uint8_t* px = d.pixels.data() + i * size_t(d.planes);
        for (int k = 0; k < colour; ++k) px[k] = uint8_t(std::lround(c[k]));
        // With no visible layer, a stays 0 and the pixel is fully transparent black.
        if (alpha) px[colour] = uint8_t(std::lround(a * 255));
    }
    d.mask = selection;
    return d;
}

// Builds the image the filter edits: the target layer's colour, plus its transparency as an extra
// plane.
Document LayeredDocument::TargetDocument() const {
    // With an alpha channel as target, the host gets the flattened composite, and Attach narrows
    // the planes to one.
    if (targetIsAlpha) return Flatten();
    const LayerImage& l = layers[size_t(TargetIndex())];
    const int colour = ColourPlanes();
    // A locked transparency is left out of the document, so a filter cannot change it.
    const bool alpha = !l.transparency.empty() && !l.locked;
    const int planes = colour + (alpha ? 1 : 0);
    Document d = Document::Blank(width, height, mode, int16_t(planes));
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* px = d.pixels.data() + i * size_t(planes);
        std::memcpy(px, l.pixels.data() + i * size_t(colour), size_t(colour));
        if (alpha) px[colour] = l.transparency[i];
    }
    d.mask = selection;
    return d;
}

// Copies the filtered image back into the target layer; a size or plane mismatch leaves the layer
// unchanged with no error.
void LayeredDocument::TakeTarget(const Document& filtered) {
    if (targetIsAlpha) return;
    LayerImage& l = layers[size_t(TargetIndex())];
    const int colour = ColourPlanes();
    const size_t n = size_t(width) * size_t(height);
    if (filtered.width != width || filtered.height != height || filtered.planes < colour ||
        filtered.pixels.size() != n * size_t(filtered.planes))
        return;
    // Transparency is written back only when the filtered image has an extra plane and the layer
    // already has transparency, so a locked layer's alpha is kept.
    const bool alpha = filtered.planes > colour && !l.transparency.empty();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* px = filtered.pixels.data() + i * size_t(filtered.planes);
        std::memcpy(l.pixels.data() + i * size_t(colour), px, size_t(colour));
        if (alpha) l.transparency[i] = px[colour];
    }
}

// ---- The service --------------------------------------------------------------------

LayerService::LayerService(Host& host, LayeredDocument doc, LayerServiceOptions options)
    : host_(host), doc_(std::move(doc)), options_(options) {
    // The service becomes current before anything else, so callbacks made during the host calls
    // below already find it.
    gCurrent = this;
    // The composite must exist before Build, because the merged ports point into flat_.pixels.
    flat_ = doc_.Flatten();
    Build();
    host_.SetDocument(doc_.TargetDocument());
    if (options_.channelPortsSuite) {
        host_.RegisterSuite(pi::kPSChannelPortsSuite, 2, &kPortsSuite);
        host_.RegisterSuite(pi::kPSChannelPortsSuite, 3, &kPortsSuite);
    }
    // The host keeps its hooks and the suites their resolvers; both go quiet
    // once the service is gone.
    auto alive = alive_;
    if (options_.actionSuites) {
        // One set of action suites per host: join the one already serving.
        suites_ = ActionSuites::Current();
        if (suites_ == nullptr) {
            actions_ = std::make_unique<ActionSuites>(host_);
            suites_ = actions_.get();
        }
        suites_->AddResolver([this, alive](const ActionReferenceData& ref, ActionDescriptorData& out) {
            return *alive && Resolve(ref, out);
        });
    }
    host_.AddRecordHook([this, alive](pi::FilterRecord& r) {
        if (*alive) Attach(r);
    });
}

LayerService::~LayerService() {
    *alive_ = false;
    if (options_.channelPortsSuite) {
        host_.UnregisterSuite(pi::kPSChannelPortsSuite, 2);
        host_.UnregisterSuite(pi::kPSChannelPortsSuite, 3);
    }
    // Destroys the action suites only if this service created them.
    actions_.reset();
    LayerService* self = this;
    // Clears the global only while it still points here, so a newer service stays current.
    gCurrent.compare_exchange_strong(self, nullptr);
}

LayerService* LayerService::Current() { return gCurrent.load(); }

// Adds one channel descriptor and its Port. The descriptor's port handle is the address of the new
// Port, and next links use descriptor addresses, so ports_ and channels_ must keep element
// addresses stable as they grow.
pi::ReadChannelDesc* LayerService::AddChannel(const std::string& label, const std::vector<uint8_t>* bytes,
                                              int stride, int offset, int16_t type, pi::ReadChannelDesc* after,
                                              const char* name) {
    ports_.push_back(Port{label, bytes, stride, offset});
    pi::ReadChannelDesc c{};
    c.minVersion = 0;
    c.maxVersion = 1;
    c.port = reinterpret_cast<pi::PIChannelPort>(&ports_.back());
    c.bounds = Bounds();
    c.depth = 8;
    // One tile covering the whole document.
    c.tileSize = {doc_.height, doc_.width};
    c.tileOrigin = {0, 0};
    c.shown = 1;
    c.channelType = type;
    c.name = name;
    channels_.push_back(c);
    // When after is given, the new channel is chained behind it.
    if (after) after->next = &channels_.back();
    return &channels_.back();
}

// One channel per colour plane over interleaved bytes, chained in order; plane k reads at offset k
// with the given stride. Returns the first, or null if there are no colour planes.
pi::ReadChannelDesc* LayerService::AddColourChannels(const std::string& label, const std::vector<uint8_t>* bytes,
                                                     int stride, const char* name) {
    const bool cmyk = doc_.mode == pi::plugInModeCMYKColor;
    pi::ReadChannelDesc *first = nullptr, *last = nullptr;
    for (int k = 0; k < doc_.ColourPlanes(); ++k) {
        last = AddChannel(label + " channel " + std::to_string(k), bytes, stride, k,
                          int16_t((cmyk ? 4 : 1) + k), last, name);
        if (!first) first = last;
    }
    return first;
}

// Fills the document description the filter sees, then the proc table. Strings in names_ back the
// descriptors' name pointers, so names_ must keep them in place.
void LayerService::Build() {
    desc_ = pi::ReadImageDocumentDesc{};
    desc_.minVersion = options_.minVersion;
    desc_.maxVersion = options_.maxVersion;
    desc_.imageMode = doc_.mode;
    desc_.depth = 8;
    desc_.bounds = Bounds();
    // 72 in 16.16 fixed point.
    desc_.hResolution = desc_.vResolution = 72 << 16;

    const int colour = doc_.ColourPlanes();
    const int target = doc_.TargetIndex();
    pi::ReadLayerDesc* previous = nullptr;
    for (size_t i = 0; i < doc_.layers.size(); ++i) {
        const LayerImage& l = doc_.layers[i];
        names_.push_back(l.name);
        const char* name = names_.back().c_str();
        // The label is only used to identify the port in the call log.
        const std::string label = "layer " + std::to_string(i) + " '" + l.name + "'";
        pi::ReadLayerDesc layer{};
        layer.minVersion = 0;
        layer.maxVersion = 1;
        layer.compositeChannelsList = AddColourChannels(label, &l.pixels, colour, name);
        if (!l.transparency.empty())
            layer.transparency = AddChannel(label + " transparency", &l.transparency, 1, 0, kChannelTransparency,
                                            nullptr, name);
        layer.name = name;
        layers_.push_back(layer);
        // Layers are chained bottom to top in document order.
        if (previous) previous->next = &layers_.back();
        previous = &layers_.back();
        if (int(i) == target && !doc_.targetIsAlpha) {
            // Separate target ports are a second set of channels over the same bytes, so the
            // filter sees distinct handles for the target.
            if (options_.separateTargetPorts) {
                desc_.targetCompositeChannels = AddColourChannels(label + " (target)", &l.pixels, colour, name);
                if (!l.transparency.empty())
                    desc_.targetTransparency = AddChannel(label + " (target) transparency", &l.transparency, 1, 0,
                                                          kChannelTransparency, nullptr, name);
            } else {
                desc_.targetCompositeChannels = layer.compositeChannelsList;
                desc_.targetTransparency = layer.transparency;
            }
        }
    }
    // Without the layer list, the layers are still built and reachable only through the target and
    // merged channels.
    if (options_.layerList && !layers_.empty()) desc_.layersDescriptor = &layers_.front();

    names_.push_back("Merged");
    // Merged channels read the flattened composite, whose stride is its plane count, including any
    // alpha plane.
    desc_.mergedCompositeChannels = AddColourChannels("merged", &flat_.pixels, flat_.planes, names_.back().c_str());
    if (flat_.HasAlpha())
        desc_.mergedTransparency = AddChannel("merged transparency", &flat_.pixels, flat_.planes, colour,
                                              kChannelTransparency, nullptr, names_.back().c_str());
    if (!doc_.alphaChannel.empty()) {
        names_.push_back("Alpha 1");
        desc_.alphaChannels = AddChannel("alpha 1", &doc_.alphaChannel, 1, 0, kChannelUnspecified, nullptr,
                                         names_.back().c_str());
        // The alpha channel is flagged as target when the user chose it.
        desc_.alphaChannels->target = doc_.targetIsAlpha;
    }

    procs_.channelPortProcsVersion = pi::kCurrentChannelPortProcsVersion;
    procs_.numChannelPortProcs = pi::kCurrentChannelPortProcsCount;
    procs_.readPixelsProc = &PortProcs::ReadPixels;
    procs_.writeBasePixelsProc = &PortProcs::WriteBasePixels;
    procs_.readPortForWritePortProc = &PortProcs::ReadPortForWritePort;
}

// Runs on every filter record the host prepares, putting the layer views into it according to the
// options.
void LayerService::Attach(pi::FilterRecord& r) {
    r.documentInfo = options_.documentInfo ? &desc_ : nullptr;
    r.channelPortProcs = options_.channelPortProcs ? &procs_ : nullptr;
    // The 16-bit float coordinate keeps the low bits; the command line holds offsets to the 16-bit
    // range.
    r.floatCoord = {int16_t(options_.floatCoord.v), int16_t(options_.floatCoord.h)};
    if (r.bigDocumentData) r.bigDocumentData->floatCoord32 = options_.floatCoord;
    if (doc_.targetIsAlpha) r.planes = 1;  // the editor filters the channel alone
    // TargetIndex resolves the user's choice, including -1, to a layer index.
    const LayerImage& target = doc_.layers[size_t(doc_.TargetIndex())];
    if (!doc_.targetIsAlpha && target.locked && !target.transparency.empty())
        r.filterCase = int16_t(r.haveMask ? 7 : 6);  // protected transparency
}

// Takes the filtered target back into the layers and returns the new composite without a selection
// mask; an alpha-channel target returns the host's document as it stands.
Document LayerService::Composite() {
    if (doc_.targetIsAlpha) return host_.document();
    doc_.TakeTarget(host_.document());
    // In place: the merged ports point at these bytes.
    flat_.pixels = doc_.Flatten().pixels;
    Document d = flat_;
    d.mask.clear();
    return d;
}

// Linear search by address, so a handle that is not one of ours is refused before being
// dereferenced.
const LayerService::Port* LayerService::FindPort(pi::PIChannelPort port) const {
    for (const Port& p : ports_)
        if (reinterpret_cast<pi::PIChannelPort>(const_cast<Port*>(&p)) == port) return &p;
    return nullptr;
}

// Copies one port's bytes into the caller's memory, scaling source to destination by nearest
// neighbour and writing only the write rectangle. Every call is logged, and refusals return
// kReadRefusedErr with the first reason found.
pi::OSErr LayerService::Read(pi::PIChannelPort port, const pi::VRect& source, const pi::VRect& destination,
                             const pi::VRect& write, const pi::PixelMemoryDesc* memory, const char* via) {
    // Counted before any checks, so refused reads also move toward failReadAt.
    ++reads_;
    const Port* p = FindPort(port);
    std::string why;
    if (p == nullptr)
        why = "unknown port";
    else if (memory == nullptr || memory->data == nullptr)
        why = "no destination memory";
    else if (memory->depth != 8)
        why = "destination depth " + std::to_string(memory->depth);
    else if (memory->rowBits % 8 || memory->colBits % 8 || memory->bitOffset % 8)
        why = "destination not byte-addressed";
    else if (Empty(source) || Empty(destination) || !Inside(source, Bounds()))
        why = "read outside the channel's bounds";
    else if (!Inside(write, destination))
        why = "write rectangle outside the destination";
    CallLog::Args args{{"port", JsonString(p ? p->label : "?")},
                       {"rect", JsonRect(source.top, source.left, source.bottom, source.right)},
                       {"via", JsonString(via)}};
    if (!why.empty()) {
        ++refused_;
        args.emplace_back("error", JsonString(why));
        host_.log().Add("readPixels", std::move(args), kReadRefusedErr);
        return kReadRefusedErr;
    }
    // A test hook: the Nth read, counting from 1, fails with kReadFaultErr after passing every
    // check.
    if (options_.failReadAt == reads_) {
        args.emplace_back("fault", JsonBool(true));
        host_.log().Add("readPixels", std::move(args), kReadFaultErr);
        return kReadFaultErr;
    }
    const int64_t sw = int64_t(source.right) - source.left, sh = int64_t(source.bottom) - source.top;
    const int64_t dw = int64_t(destination.right) - destination.left;
    const int64_t dh = int64_t(destination.bottom) - destination.top;
    uint8_t* base = static_cast<uint8_t*>(memory->data);
    for (int64_t y = write.top; y < write.bottom; ++y) {
        // Example: source rows 0..100 into destination rows 0..50 gives sh/dh = 2, so destination
        // row 10 reads source row 20.
        const int64_t sy = source.top + (y - destination.top) * sh / dh;
        for (int64_t x = write.left; x < write.right; ++x) {
            const int64_t sx = source.left + (x - destination.left) * sw / dw;
            const size_t at = (size_t(sy) * size_t(doc_.width) + size_t(sx)) * size_t(p->stride) + size_t(p->offset);
            // The first written pixel, at the write rectangle's top-left, lands at bitOffset; rows
            // and columns step by rowBits and colBits.
            const int64_t bit = memory->bitOffset + (y - write.top) * memory->rowBits + (x - write.left) * memory->colBits;
            base[bit / 8] = (*p->bytes)[at];
        }
    }
    host_.log().Add("readPixels", std::move(args), 0);
    return 0;
}

// Answers an action reference to a layer, chosen by name or as the target, with its visibility
// and/or name. Any other form, an unknown layer or any other property yields false.
bool LayerService::Resolve(const ActionReferenceData& ref, ActionDescriptorData& out) const {
    const ActionReferencePart* layer = ref.FindClass(pi::FourCC("Lyr "));
    if (layer == nullptr) return false;
    int index = -1;
    // Layers are scanned from index 0 up, and the loop stops at the first match.
    if (layer->form == pi::FourCC("name")) {
        // By name the lowest layer of that name answers.
        for (size_t i = 0; i < doc_.layers.size() && index < 0; ++i)
            if (doc_.layers[i].name == layer->name) index = int(i);
    } else if (layer->form == pi::FourCC("Enmr") && layer->type == pi::FourCC("Ordn") &&
               layer->value == pi::FourCC("Trgt")) {
        index = doc_.TargetIndex();
    }
    if (index < 0) return false;
    const LayerImage& l = doc_.layers[size_t(index)];
    const ActionReferencePart* prop = ref.FindClass(pi::FourCC("Prpr"));
    const uint32_t visible = pi::FourCC("Vsbl"), name = pi::FourCC("Nm  ");
    // Without a property part, both visibility and name are returned.
    const bool all = prop == nullptr;
    if (!all && prop->value != visible && prop->value != name) return false;
    if (all || prop->value == visible) {
        ActionValue v;
        v.kind = ActionValue::Boolean;
        v.boolean = l.visible;
        out.Put(visible, v);
    }
    if (all || prop->value == name) {
        ActionValue v;
        v.kind = ActionValue::String;
        v.text = l.name;
        out.Put(name, v);
    }
    return true;
}

// ---- The command line ------------------------------------------------------------------

std::string LayerUsage() {
    return "  --layer PNG[,name=N][,hidden][,transparency=GREY.png][,locked]\n"
           "                          a layer above the input image (which is the\n"
           "                          background layer); repeatable, bottom to top;\n"
           "                          locked: its transparency is locked\n"
           "  --target N              the target layer (0 = background; default the top)\n"
           "  --alpha-channel GREY.png  an alpha channel; --target-alpha makes it the target\n"
           "  --doc-versions MIN,MAX  the document description's version range\n"
           "  --no-document-info      no document description\n"
           "  --no-layer-list         a description without the layer list\n"
           "  --no-channel-ports      no channel-port callbacks in the record\n"
           "  --no-channel-ports-suite  no channel-ports suite\n"
           "  --float-offset V,H      the floating selection's offset\n";
}

// Returns 1 when the option was consumed, 0 on a bad value with error set, and -1 when the option
// is not one of these, so the caller can try others.
int ParseLayerOption(const std::string& opt, const std::function<bool(std::string&)>& next, LayerArgs& out,
                     std::string& error) {
    // Reads the next argument as "A,B", for example "-4,10"; both must be integers in the 16-bit
    // signed range with nothing after the second number.
    auto pair = [&](int32_t& a, int32_t& b) {
        std::string text;
        if (!next(text)) return false;
        char* end = nullptr;
        const long x = std::strtol(text.c_str(), &end, 10);
        if (*end != ',') return false;
        const char* second = end + 1;
        const long y = std::strtol(second, &end, 10);
        if (*end || end == second || x < -32768 || x > 32767 || y < -32768 || y > 32767) return false;
        a = int32_t(x);
        b = int32_t(y);
        return true;
    };
    std::string text;
    if (opt == "--layer") {
        if (!next(text) || text.empty()) return error = "--layer needs a PNG", 0;
        LayerArgs::Layer layer;
        size_t start = 0;
        // Splits on commas; the first part is the path, and the rest are flags. Example
        // "top.png,hidden,name=Sky" makes a hidden layer named Sky. A trailing comma produces an
        // empty part and so an unknown-part error.
        for (bool first = true; start <= text.size(); first = false) {
            const size_t comma = text.find(',', start);
            const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // Past the last comma, start moves beyond the end, which ends the loop after the final
            // part.
            start = comma == std::string::npos ? text.size() + 1 : comma + 1;
            if (first) layer.path = part;
            else if (part.rfind("name=", 0) == 0) layer.name = part.substr(5);
            else if (part == "hidden") layer.hidden = true;
            else if (part == "locked") layer.locked = true;
            else if (part.rfind("transparency=", 0) == 0) layer.transparency = part.substr(13);
            else return error = "--layer: unknown part '" + part + "'", 0;
        }
        if (layer.path.empty()) return error = "--layer needs a PNG", 0;
        // The default name is the file name without its last extension: "dir/top.png" becomes
        // "top"; a leading dot, as in ".png", is kept.
        if (layer.name.empty()) {
            const size_t slash = layer.path.find_last_of("/\\");
            layer.name = layer.path.substr(slash == std::string::npos ? 0 : slash + 1);
            if (const size_t dot = layer.name.rfind('.'); dot != std::string::npos && dot > 0) layer.name.resize(dot);
        }
        out.layers.push_back(layer);
    } else if (opt == "--target") {
        char* end = nullptr;
        if (!next(text) || text.empty()) return error = "--target needs a layer number", 0;
        const long n = std::strtol(text.c_str(), &end, 10);
        // Only whole numbers from 0 to 10000 are accepted; Check later makes sure the number names
        // a real layer.
        if (*end || n < 0 || n > 10000) return error = "--target needs a layer number", 0;
        out.target = int(n);
    } else if (opt == "--alpha-channel") {
        if (!next(out.alphaChannel) || out.alphaChannel.empty()) return error = "--alpha-channel needs a grey PNG", 0;
    } else if (opt == "--target-alpha") {
        out.targetAlpha = true;
    } else if (opt == "--doc-versions") {
        if (!pair(out.options.minVersion, out.options.maxVersion))
            return error = "--doc-versions needs MIN,MAX", 0;
    } else if (opt == "--no-document-info") {
        out.options.documentInfo = false;
    } else if (opt == "--no-layer-list") {
        out.options.layerList = false;
    } else if (opt == "--no-channel-ports") {
        out.options.channelPortProcs = false;
    } else if (opt == "--no-channel-ports-suite") {
        out.options.channelPortsSuite = false;
    } else if (opt == "--float-offset") {
        if (!pair(out.options.floatCoord.v, out.options.floatCoord.h))
            return error = "--float-offset needs V,H", 0;
    } else {
        return -1;
    }
    // Records that a layer option was seen, whatever it was.
    out.any = true;
    return 1;
}

namespace {

// Colour planes and, when the document has one, its alpha as a transparency.
void SplitDocument(const Document& d, int colour, LayerImage& layer) {
    // De-interleaves the document: its colour planes go into the layer, and a plane beyond them
    // becomes the transparency.
    const size_t n = size_t(d.width) * size_t(d.height);
    layer.pixels.resize(n * size_t(colour));
    if (d.planes > colour) layer.transparency.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* px = d.pixels.data() + i * size_t(d.planes);
        std::memcpy(layer.pixels.data() + i * size_t(colour), px, size_t(colour));
        if (d.planes > colour) layer.transparency[i] = px[colour];
    }
}

// Reads a grey PNG the size of shape through the selection loader and returns its mask bytes;
// errors are prefixed with the path.
bool ReadGrey(const std::string& path, const Document& shape,
              const std::function<bool(const std::string&, std::vector<uint8_t>&)>& read, std::vector<uint8_t>& out,
              std::string& error) {
    std::vector<uint8_t> bytes;
    if (!read(path, bytes)) return error = "cannot read " + path, false;
    Document d;
    d.width = shape.width;
    d.height = shape.height;
    if (!SelectionFromPng(bytes, d, error)) return error = path + ": " + error, false;
    out = std::move(d.mask);
    return true;
}

}  // namespace

// Builds the layered document: the input image becomes the bottom layer "Background", and the
// --layer images stack above it in argument order. It fails on the first unreadable or mis-sized
// file, then runs Check.
bool LoadLayeredDocument(const LayerArgs& args, const Document& background,
                         const std::function<bool(const std::string&, std::vector<uint8_t>&)>& read,
                         LayeredDocument& out, std::string& error) {
    // Reset so a failed load never leaves a half-filled document from an earlier call.
    out = LayeredDocument{};
    out.width = background.width;
    out.height = background.height;
    out.mode = background.mode;
    const int colour = out.ColourPlanes();
    LayerImage base;
    base.name = "Background";
    SplitDocument(background, colour, base);
    out.layers.push_back(std::move(base));
    for (const LayerArgs::Layer& spec : args.layers) {
        std::vector<uint8_t> bytes;
        Document d;
        if (!read(spec.path, bytes)) return error = "cannot read " + spec.path, false;
        if (!DocumentFromPng(bytes, out.mode, false, d, error)) return error = spec.path + ": " + error, false;
        // Every layer must match the input image's size, because all planes share one pixel count.
        if (d.width != out.width || d.height != out.height)
            return error = spec.path + ": a layer must have the input image's size", false;
        LayerImage layer;
        layer.name = spec.name;
        layer.visible = !spec.hidden;
        layer.locked = spec.locked;
        SplitDocument(d, colour, layer);
        // A separate transparency file replaces any alpha the layer's PNG supplied.
        if (!spec.transparency.empty() && !ReadGrey(spec.transparency, background, read, layer.transparency, error))
            return false;
        out.layers.push_back(std::move(layer));
    }
    if (!args.alphaChannel.empty() && !ReadGrey(args.alphaChannel, background, read, out.alphaChannel, error))
        return false;
    // The input image's selection stays the document's selection and is copied into each document
    // the service builds.
    out.selection = background.mask;
    out.target = args.target;
    out.targetIsAlpha = args.targetAlpha;
    error = out.Check();
    return error.empty();
}

}  // namespace frostel::hostsim
