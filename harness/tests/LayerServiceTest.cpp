// The test host's layered documents: the flattened input, the description,
// the strictness of its channel reads and the scripting answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "HarnessMain.h"
#include "HostSim.h"
#include "ImageIO.h"
#include "Layers.h"
#include "TestFilter.h"

using namespace frostel::hostsim;

namespace {

// Every sample in the layer is `value`, stored interleaved with `planes` bytes per pixel. A
// non-negative `alpha` adds a transparency plane of one byte per pixel; otherwise transparency
// stays empty, which the tests below treat as opaque.
LayerImage Flat(const std::string& name, int planes, uint8_t value, int w, int h, int alpha = -1) {
    LayerImage l;
    l.name = name;
    l.pixels.assign(size_t(w * h * planes), value);
    if (alpha >= 0) l.transparency.assign(size_t(w * h), uint8_t(alpha));
    return l;
}

// Three RGB layers, listed from the bottom: an opaque Base at 200, a black Half at 128/255
// opacity, and a hidden Gone at 90. The target keeps its default value, which the tests at 88 and
// 151 show to be the top layer, Gone, even though it is hidden.
LayeredDocument TwoByTwo() {
    LayeredDocument d;
    d.width = 2;
    d.height = 2;
    d.layers.push_back(Flat("Base", 3, 200, 2, 2));
    d.layers.push_back(Flat("Half", 3, 0, 2, 2, 128));
    d.layers.push_back(Flat("Gone", 3, 90, 2, 2));
    d.layers.back().visible = false;
    return d;
}

}  // namespace

// If the hidden Gone were composited, every pixel would be 90, so the 100 checked below also shows
// that hidden layers are skipped.
TEST(LayeredDocumentTest, FlattensTheVisibleLayersOver) {
    const LayeredDocument d = TwoByTwo();
    ASSERT_EQ(d.Check(), "");
    const Document flat = d.Flatten();
    EXPECT_EQ(flat.planes, 3);  // an opaque bottom layer: no transparency plane
    // 0 over 200 at 128/255: 200 x 127/255 = 99.6.
    EXPECT_EQ(flat.pixels[0], 100);

    // Clearing Base's transparency keeps a fourth plane in the flattened result, and only the half
    // layer is left to fill it.
    LayeredDocument open = d;
    open.layers[0].transparency.assign(4, 0);  // a bottom that shows nothing
    const Document f2 = open.Flatten();
    ASSERT_EQ(f2.planes, 4);
    EXPECT_EQ(f2.pixels[0], 0);    // only the half layer shows, black
    EXPECT_EQ(f2.pixels[3], 128);  // at its own opacity

    // A pixel buffer one byte short, and a target of 3 when only indices 0 to 2 exist, must each
    // make Check return a message.
    LayeredDocument bad = d;
    bad.layers[1].pixels.pop_back();
    EXPECT_NE(bad.Check(), "");
    bad = d;
    bad.target = 3;
    EXPECT_NE(bad.Check(), "");
}

// The Host calls the captureless Entry as the plug-in. Entry always reports success and, on the
// start selector only, passes the filter record to whatever gBody holds. gBody is static so a
// per-test lambda can reach Entry, and TearDown clears it so one test's body never runs in the
// next.
class LayerServiceTest : public ::testing::Test {
protected:
    static void Entry(int16_t selector, void* record, intptr_t*, int16_t* result) {
        *result = 0;
        if (selector == pi::filterSelectorStart && gBody) gBody(*static_cast<pi::FilterRecord*>(record));
    }
    static inline std::function<void(pi::FilterRecord&)> gBody;
    void TearDown() override { gBody = nullptr; }
};

// floatCoord {1, -2} is v then h, and the body checks it both in the record and in the 32-bit copy
// in bigDocumentData.
TEST_F(LayerServiceTest, DescribesTheLayersAndRefusesReadsOutsideAChannel) {
    Host host(&Entry);
    LayerServiceOptions o;
    o.floatCoord = {1, -2};
    LayerService service(host, TwoByTwo(), o);
    gBody = [&](pi::FilterRecord& fr) {
        const pi::ReadImageDocumentDesc* doc = fr.documentInfo;
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->maxVersion, 2);
        const pi::ReadLayerDesc* base = doc->layersDescriptor;
        ASSERT_NE(base, nullptr);
        EXPECT_STREQ(base->name, "Base");
        EXPECT_EQ(base->transparency, nullptr);
        ASSERT_NE(base->next, nullptr);
        EXPECT_NE(base->next->transparency, nullptr);
        EXPECT_EQ(doc->targetCompositeChannels, base->next->next->compositeChannelsList);  // the top one
        EXPECT_EQ(fr.floatCoord.v, 1);
        EXPECT_EQ(fr.bigDocumentData->floatCoord32.h, -2);

        // out[3] is the last of the four bytes, so a read that returns 0 and sets it to 200 has
        // covered the whole 2x2 Base.
        uint8_t out[4] = {};
        pi::PixelMemoryDesc mem{out, 8, 16, 0, 8};  // 2 x 2, column-major
        const pi::VRect all{0, 0, 2, 2};
        pi::PSScaling same{all, all};
        pi::VRect wrote{};
        ASSERT_EQ(fr.channelPortProcs->readPixelsProc(base->compositeChannelsList->port, &same, &all, &mem, &wrote), 0);
        EXPECT_EQ(out[3], 200);
        // VRect is top, left, bottom, right, so a bottom of 3 lies past the 2-row document. The
        // strict service refuses the read rather than clipping it.
        const pi::VRect beyond{0, 0, 3, 2};
        pi::PSScaling over{beyond, beyond};
        EXPECT_EQ(fr.channelPortProcs->readPixelsProc(base->compositeChannelsList->port, &over, &beyond, &mem, &wrote),
                  kReadRefusedErr);
        // This description asks for 16-bit samples from an 8-bit document, and it is refused as
        // well.
        pi::PixelMemoryDesc deep{out, 16, 32, 0, 16};
        EXPECT_EQ(fr.channelPortProcs->readPixelsProc(base->compositeChannelsList->port, &same, &all, &deep, &wrote),
                  kReadRefusedErr);
    };
    // The two refused reads are counted, and the host log still records all three readPixels
    // calls.
    ASSERT_EQ(host.CallSelector(pi::filterSelectorStart), 0);
    EXPECT_EQ(service.RefusedReads(), 2);
    EXPECT_EQ(host.log().Count("readPixels"), 3u);
}

TEST_F(LayerServiceTest, TheControlSuiteAnswersVisibilityAndNames) {
    Host host(&Entry);
    LayerService service(host, TwoByTwo());
    ActionSuites& actions = *service.actions();
    // The helper gets the answer into a fresh descriptor, copies it into `out`, and frees both the
    // reference and the descriptor. When no descriptor comes back, `out` keeps its previous
    // contents. LiveDescriptors at 155 shows that every descriptor handed out was freed.
    auto ask = [&](std::vector<ActionReferencePart> parts, ActionDescriptorData& out) {
        const pi::PIActionReference r = actions.NewReference();
        actions.Reference(r)->parts = std::move(parts);
        pi::PIActionDescriptor d = nullptr;
        const pi::OSErr err = actions.Get(&d, r);
        actions.FreeReference(r);
        if (d) {
            out = *actions.Descriptor(d);
            actions.FreeDescriptor(d);
        }
        return err;
    };
    // The property part goes first and the layer part second, the same order in which
    // GetLayerPropertyWith builds its references.
    auto prop = [](const char (&key)[5]) {
        ActionReferencePart p;
        p.form = pi::FourCC("prop");
        p.desiredClass = pi::FourCC("Prpr");
        p.value = pi::FourCC(key);
        return p;
    };
    ActionReferencePart byName;
    byName.form = pi::FourCC("name");
    byName.desiredClass = pi::FourCC("Lyr ");
    byName.name = "Gone";
    ActionReferencePart target;
    target.form = pi::FourCC("Enmr");
    target.desiredClass = pi::FourCC("Lyr ");
    target.type = pi::FourCC("Ordn");
    target.value = pi::FourCC("Trgt");

    ActionDescriptorData answer;
    // The answer carries only the property that was asked for, so a visibility query returns no
    // name.
    ASSERT_EQ(ask({prop("Vsbl"), byName}, answer), 0);
    ASSERT_NE(answer.Find(pi::FourCC("Vsbl")), nullptr);
    EXPECT_FALSE(answer.Find(pi::FourCC("Vsbl"))->boolean);
    EXPECT_EQ(answer.Find(pi::FourCC("Nm  ")), nullptr);
    // The enumerated Ordn/Trgt reference resolves to the target, the top layer Gone.
    ASSERT_EQ(ask({prop("Nm  "), target}, answer), 0);
    EXPECT_EQ(answer.Find(pi::FourCC("Nm  "))->text, "Gone");
    // Both an unknown layer name and a property the service does not answer (Opct) give
    // kActionKeyMissing.
    byName.name = "Nobody";
    EXPECT_EQ(ask({prop("Vsbl"), byName}, answer), kActionKeyMissing);
    EXPECT_EQ(ask({prop("Opct"), target}, answer), kActionKeyMissing);
    EXPECT_EQ(actions.LiveDescriptors(), 0);
}

// A --layer value is a path followed by comma-separated options. A layer with no name= takes its
// name from the file stem, so b.png becomes "b". --doc-versions takes a pair whose second number
// is the max version, and --float-offset is v then h.
TEST(HarnessLayerArgsTest, ReadsTheLayerOptions) {
    const ParsedArgs p = ParseHarnessArgs({"f.8bf", "in.png", "out.png", "--layer",
                                           "dir/glow.png,name=Glow,hidden,transparency=t.png", "--layer", "b.png",
                                           "--target", "1", "--doc-versions", "0,3", "--float-offset", "2,-3",
                                           "--no-channel-ports", "--no-channel-ports-suite", "--no-layer-list",
                                           "--alpha-channel", "a.png", "--target-alpha"});
    ASSERT_TRUE(p.ok) << p.error;
    const LayerArgs& l = p.args.layers;
    EXPECT_TRUE(l.any);
    ASSERT_EQ(l.layers.size(), 2u);
    EXPECT_EQ(l.layers[0].path, "dir/glow.png");
    EXPECT_EQ(l.layers[0].name, "Glow");
    EXPECT_TRUE(l.layers[0].hidden);
    EXPECT_EQ(l.layers[0].transparency, "t.png");
    EXPECT_EQ(l.layers[1].name, "b");  // from the file name
    EXPECT_EQ(l.target, 1);
    EXPECT_EQ(l.options.maxVersion, 3);
    EXPECT_EQ(l.options.floatCoord.v, 2);
    EXPECT_EQ(l.options.floatCoord.h, -3);
    EXPECT_FALSE(l.options.channelPortProcs);
    EXPECT_FALSE(l.options.channelPortsSuite);
    EXPECT_FALSE(l.options.layerList);
    EXPECT_EQ(l.alphaChannel, "a.png");
    EXPECT_TRUE(l.targetAlpha);
    // These are rejected in turn: an empty layer path, an unknown layer option, a single
    // --doc-versions number, a non-numeric offset, a negative target, and --layer together with
    // --about.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"f.8bf", "in.png", "out.png", "--layer", ",hidden"},
             {"f.8bf", "in.png", "out.png", "--layer", "x.png,shiny"},
             {"f.8bf", "in.png", "out.png", "--doc-versions", "3"},
             {"f.8bf", "in.png", "out.png", "--float-offset", "1,x"},
             {"f.8bf", "in.png", "out.png", "--target", "-1"},
             {"f.8bf", "--about", "--layer", "x.png"}}) {
        EXPECT_FALSE(ParseHarnessArgs(bad).ok) << ::testing::PrintToString(bad);
    }
    EXPECT_NE(HarnessUsage().find("--layer PNG"), std::string::npos);
}

TEST(HarnessLayerRunTest, TheFilterSeesTheTargetLayerAndTheOutputIsTheDocumentTheUserSees) {
    const std::string dir = ::testing::TempDir() + "harness_layers_";
    // Each helper image is 4x3 with `channels` interleaved bytes per pixel, filled from f(channel,
    // x, y) and saved as a PNG under the temp directory.
    auto write = [&](const std::string& name, int channels, std::function<uint8_t(int, int, int)> f) {
        Image8 img;
        img.width = 4;
        img.height = 3;
        img.channels = channels;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < channels; ++c) img.pixels.push_back(f(c, x, y));
        std::vector<uint8_t> png;
        std::string error;
        EXPECT_TRUE(EncodePng(img, png, error)) << error;
        EXPECT_TRUE(WriteFileBytes(dir + name, png));
        return dir + name;
    };
    // The background's colour is 10c + 40x, so at x = 3 the channel values are 120, 130 and 140.
    auto base = [](int c, int x) { return 10 * c + 40 * x; };
    const std::string in = write("in.png", 3, [&](int c, int x, int) { return uint8_t(base(c, x)); });
    // Opaque in its first row only; 250 everywhere beneath its transparency.
    const std::string top = write("top.png", 4, [](int c, int, int y) { return uint8_t(c == 3 ? (y == 0 ? 255 : 0) : 250); });
    // The hidden layer is 7 everywhere, and that value never appears in either case's output.
    const std::string hidden = write("hidden.png", 3, [](int, int, int) { return uint8_t(7); });
    const std::string out = dir + "out.png";
    // The test filter inverts the colour planes it is served.
    struct Case {
        std::vector<std::string> extra;
        int planes;                                   // served
        std::function<int(int, int, int)> served;     // plane, x, y
        std::function<int(int, int, int)> written;    // channel, x, y of the flattened output
    } cases[] = {
        {{}, 4,  // the top layer with its transparency
         [](int c, int, int y) { return c == 3 ? (y == 0 ? 255 : 0) : 250; },
         [&](int c, int x, int y) { return y == 0 ? 5 : base(c, x); }},
        {{"--target", "0"}, 3,  // the background, under the top layer's first row
         [&](int c, int x, int) { return base(c, x); },
         [&](int c, int x, int y) { return y == 0 ? 250 : 255 - base(c, x); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.extra));
        testfilter::Reset();
        // The layers stack as in.png at the bottom, then the hidden layer, then top.png, so index
        // 0 is the background.
        std::vector<std::string> argv{"t.8bf", in, out, "--layer", hidden + ",hidden", "--layer", top};
        argv.insert(argv.end(), k.extra.begin(), k.extra.end());
        const ParsedArgs p = ParseHarnessArgs(argv);
        ASSERT_TRUE(p.ok) << p.error;
        std::ostringstream o, e;
        ASSERT_EQ(RunHarness(p.args, &testfilter::Entry, StandardFileAccess(), o, e), kExitOk) << e.str();
        const std::vector<uint8_t>& seen = testfilter::gObserved.in;
        ASSERT_EQ(seen.size(), size_t(4 * 3 * k.planes));
        std::vector<uint8_t> bytes;
        Image8 written;
        std::string error;
        ASSERT_TRUE(ReadFileBytes(out, bytes) && DecodePng(bytes, 3, written, error)) << error;
        ASSERT_EQ(written.width * written.height, 12);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // Served samples are interleaved as (y*4 + x)*planes + c, and the output is
                // decoded to three channels.
                for (int c = 0; c < k.planes; ++c)
                    ASSERT_EQ(seen[size_t((y * 4 + x) * k.planes + c)], k.served(c, x, y)) << x << "," << y;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(written.pixels[size_t((y * 4 + x) * 3 + c)], k.written(c, x, y)) << x << "," << y;
            }
    }

    // A layer file that does not exist ends the run with kExitFiles and a "cannot read" message.
    const ParsedArgs missing = ParseHarnessArgs({"t.8bf", in, out, "--layer", dir + "nothing.png"});
    std::ostringstream o2, e2;
    EXPECT_EQ(RunHarness(missing.args, &testfilter::Entry, StandardFileAccess(), o2, e2), kExitFiles);
    EXPECT_NE(e2.str().find("cannot read"), std::string::npos);
}
