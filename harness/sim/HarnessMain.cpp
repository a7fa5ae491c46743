/*
 * Turns the harness command line into a HarnessArgs record and then runs a filter module through a
 * simulated host with it. ParseHarnessArgs must come first: it checks every option and the file
 * names, and it leaves the reading of files to RunHarness. RunHarness reads all inputs up front
 * (dialog script, preset, image, mask, layers, work path, scripting files), then drives one Host
 * through the about call, the filter runs and the extra selectors. It then saves the scripting
 * files, the JSON log and the output PNG. All file access goes through a FileAccess pair, so
 * callers can supply in-memory reads and writes in place of the disk.
 */
#include "HarnessMain.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "FilterParameters.h"
#include "ImageIO.h"
#include "PresetFormat.h"
#include "WorkPath.h"

namespace frostel::hostsim {

// Accepts only a whole decimal number in [lo, hi]; value is left untouched on any failure. strtol
// skips leading blanks, so " 5" passes, but "5x" fails on *end and "99999999999999999999" fails on
// ERANGE, which is why errno is cleared first.
bool ToInt(const std::string& text, long lo, long hi, long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    value = v;
    return true;
}

namespace {

// `count` comma-separated integers in [lo, hi].
bool ToInts(const std::string& text, int count, long lo, long hi, long* out) {
    // Every field but the last must end at a comma and the last must have none. With count 4,
    // "1,2,3" fails at the third field for lack of a comma, and "1,2,3,4,5" fails at the fourth
    // because a comma follows it. An empty field such as "1,,3" fails in ToInt. On failure, out
    // may already hold the earlier fields.
    size_t start = 0;
    for (int i = 0; i < count; ++i) {
        const size_t comma = text.find(',', start);
        const bool last = i == count - 1;
        if (last != (comma == std::string::npos)) return false;
        if (!ToInt(text.substr(start, last ? std::string::npos : comma - start), lo, hi, out[i])) return false;
        // After the last field comma is npos, so start wraps to 0, but the loop ends there and
        // start is not read again.
        start = comma + 1;
    }
    return true;
}

}  // namespace

// The text of the parameter, layer and scripting sections comes from those services' own usage
// functions, so this list covers only the host and run options.
std::string HarnessUsage() {
    return "usage: harness <module.8bf> <in.png> <out.png> [options]\n"
           "       harness <module.8bf> --about [options]\n"
           "\n"
           "Runs an image filter module on a PNG the way an image editor would.\n"
           "\n"
           "  --mode rgb|cmyk|lab|N   document mode (cmyk converts in and back out; lab or\n"
           "                          another mode number keeps the file's values)\n"
           "  --alpha                 give the document an alpha plane\n"
           "  --planes N              offer 1 to 5 planes (colour, alpha, one more)\n"
           "  --filter-rect T,L,B,R   filter this rectangle instead of the selection's bounds\n"
           "  --row-padding N         N spare bytes after every row of the buffers served\n"
           "  --mask <grey.png>       selection, same size as the image\n"
           "  --path <path.txt>       the document's work path (open/closed, knot X Y [BX BY AX AY],\n"
           "                          record S; document pixels)\n"
           "  --no-property-procs     serve no document properties (no paths)\n"
           "  --property-error E      every property call answers the error E (-30900 not supported,\n"
           "                          -30901 undefined)\n"
           "  --runs N                run N times: first with parameters, then repeats (default 1)\n"
           "  --about                 call the about selector first\n"
           "  --selector S            call selector S after the runs (repeatable; 0 with the\n"
           "                          about record, as --about)\n"
           "  --preset-result N       the result word holds N before every selector (a host's\n"
           "                          sentinel); the module must answer for itself\n"
           "  --log <file.json>       write every host call and selector result\n"
           "  --no-big-document       offer no 32-bit coordinates\n"
           "  --no-basic-suite        offer no basic suite\n"
           "  --no-suite NAME[@V]     refuse that suite (every version, or version V)\n"
           "  --no-handle-procs       offer no handle callbacks\n"
           "  --no-color-services     offer no colour-services callback\n"
           "  --no-progress           offer no progress callback\n"
           "  --timing                print the milliseconds spent reading the files, running\n"
           "                          the filter, writing the result, and inside the module's\n"
           "                          selectors (the host's callbacks from there included)\n"
           "  --threads N             the module renders on N threads (1 to 256; by default one per\n"
           "                          core): sets FROSTEL_RENDER_THREADS before the module loads\n"
           "  --pick-color R,G,B      what the host's colour picker answers\n"
           "  --pick-cancel           the user cancels the host's colour picker\n"
           "  --fail-convert N        the N-th colour space conversion fails\n"
           "  --handle-procs-version N\n"
           "                          report this handle callback table version\n"
           "  --fail-new N            the N-th handle allocation fails\n"
           "  --fail-lock N           the N-th handle lock fails\n"
           "  --drop-handle parameters|data\n"
           "                          lose that handle before the start selector\n"
           "  --refuse-advance        refuse every advanceState request\n"
           "  --abort-after N         report a user abort after N abort checks\n"
           "  --show-dialog           show the filter dialog to the person at the screen (the default\n"
           "                          answers it with OK unseen, as a host without dialogs)\n"
           "  --dialog-script <file>  drive the filter dialog with the script's lines and log what\n"
           "                          it shows (harness/sim/DialogWatch.h lists the commands)\n"
           "  --dialog-ok-after MS    with --dialog-script: OK arrives MS ms\n"
           "                          after the dialog opened, from another thread (a click\n"
           "                          while it may be busy); the log says how long it took to end\n"
           "  --help                  this text\n"
           "\n"
           "Parameters:\n"
           "  --preset FILE           apply a preset file (.frlpst) after the parameters\n"
           "                          selector, before any --set\n" +
           ParameterUsage() +
           "\n"
           "Layered documents:\n" +
           LayerUsage() +
           "\n"
           "Scripting:\n" +
           ScriptingUsage() +
           "\n"
           "Exit code 0 when every selector returned 0; the output is written only then.\n";
}

// Options are read in a single pass, left to right, and a later copy of an option overwrites an
// earlier one, except --set, --selector and --no-suite, which accumulate. The first bad option
// stops parsing and its message goes into the result.
ParsedArgs ParseHarnessArgs(const std::vector<std::string>& argv) {
    ParsedArgs p;
    HarnessArgs& a = p.args;
    std::vector<std::string> positional;
    // Marks the result as failed and returns a copy of it, so each error branch can simply return
    // fail(...).
    auto fail = [&](std::string why) {
        p.ok = false;
        p.error = std::move(why);
        return p;
    };
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& opt = argv[i];
        // Consumes the following argument as this option's value by advancing the loop index; it
        // fails only when the option is the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= argv.size()) return false;
            out = argv[++i];
            return true;
        };
        auto number = [&](long lo, long hi, long& out) {
            std::string text;
            return value(text) && ToInt(text, lo, hi, out);
        };
        // These scratch values are fresh for each argument; text also carries the error message
        // back from the layer and scripting parsers.
        long n = 0;
        std::string text, why;
        // Parsing goes on after --help, so a bad option later on still fails; only the file-name
        // checks are skipped.
        if (opt == "--help" || opt == "-h") {
            a.help = true;
        } else if (opt == "--mode") {
            if (!value(text)) return fail("--mode needs rgb or cmyk");
            // Besides the three names, any mode number from 0 to 15 is stored as given.
            if (text == "rgb") a.mode = pi::plugInModeRGBColor;
            else if (text == "cmyk") a.mode = pi::plugInModeCMYKColor;
            else if (text == "lab") a.mode = pi::plugInModeLabColor;
            else if (ToInt(text, 0, 15, n)) a.mode = int16_t(n);
            else return fail("--mode: '" + text + "' is not rgb, cmyk, lab or a mode from 0 to 15");
        } else if (opt == "--planes") {
            if (!number(1, 5, n)) return fail("--planes needs a count from 1 to 5");
            a.planes = int16_t(n);
        } else if (opt == "--filter-rect") {
            long v[4];
            // Each of the four values is limited to [0, INT32_MAX], so the int32_t casts below
            // cannot change them.
            if (!value(text) || !ToInts(text, 4, 0, std::numeric_limits<int32_t>::max(), v))
                return fail("--filter-rect needs top,left,bottom,right");
            a.options.filterRect = pi::VRect{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
        } else if (opt == "--row-padding") {
            if (!number(0, 4096, n)) return fail("--row-padding needs a byte count from 0 to 4096");
            a.options.rowPadding = int32_t(n);
        } else if (opt == "--no-progress") {
            a.options.progress = false;
        } else if (opt == "--no-color-services") {
            a.options.colorServices = false;
        } else if (opt == "--pick-color") {
            long v[3];
            if (!value(text) || !ToInts(text, 3, 0, 255, v)) return fail("--pick-color needs r,g,b from 0 to 255");
            a.options.pickedColor = {uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2])};
        } else if (opt == "--pick-cancel") {
            a.options.pickCancelled = true;
        } else if (opt == "--fail-convert") {
            // Failure counts are 1-based: "--fail-convert 1" makes the very first conversion fail.
            if (!number(1, std::numeric_limits<int>::max(), n)) return fail("--fail-convert needs a call number from 1");
            a.options.failConvertAt = int(n);
        } else if (opt == "--alpha") {
            a.alpha = true;
        } else if (opt == "--mask") {
            if (!value(a.mask)) return fail("--mask needs a grey PNG");
        } else if (opt == "--path") {
            if (!value(a.workPath)) return fail("--path needs a path text file");
        } else if (opt == "--preset") {
            // An empty name is refused because RunHarness reads an empty preset name as "no
            // preset".
            if (!value(a.preset) || a.preset.empty()) return fail("--preset needs a preset file");
        } else if (opt == "--set") {
            ParameterSetting setting;
            if (!value(text)) return fail("--set needs KEY=VALUE");
            if (!ParseParameterSetting(text, setting, why)) return fail(why);
            a.settings.push_back(setting);
        } else if (opt == "--no-property-procs") {
            a.propertyProcs = false;
        } else if (opt == "--property-error") {
            if (!number(-32768, -1, n)) return fail("--property-error needs a negative error code");
            a.propertyError = int16_t(n);
        } else if (opt == "--preset-result") {
            if (!number(-32768, 32767, n)) return fail("--preset-result needs a 16-bit value");
            a.options.presetResult = int16_t(n);
        } else if (opt == "--runs") {
            // Zero runs is allowed: the input is still loaded and written back out, but RunFilter
            // is never called.
            if (!number(0, 1000, n)) return fail("--runs needs a count from 0 to 1000");
            a.runs = int(n);
        } else if (opt == "--about") {
            a.about = true;
        } else if (opt == "--timing") {
            a.timing = true;
        } else if (opt == "--threads") {
            if (!number(1, 256, n)) return fail("--threads needs a count from 1 to 256");
            a.renderThreads = int(n);
        } else if (opt == "--selector") {
            if (!number(-32768, 32767, n)) return fail("--selector needs a 16-bit selector number");
            a.selectors.push_back(int16_t(n));
        } else if (opt == "--log") {
            if (!value(a.log)) return fail("--log needs a file name");
        } else if (opt == "--no-big-document") {
            a.options.bigDocument = false;
        } else if (opt == "--no-basic-suite") {
            a.options.basicSuite = false;
        } else if (opt == "--no-suite") {
            if (!value(text) || text.empty()) return fail("--no-suite needs a suite name");
            a.options.disabledSuites.insert(text);
        } else if (opt == "--no-handle-procs") {
            a.options.handleProcs = false;
        } else if (opt == "--handle-procs-version") {
            if (!number(0, 32767, n)) return fail("--handle-procs-version needs a version from 0 to 32767");
            a.options.handleProcsVersion = int16_t(n);
        } else if (opt == "--fail-new") {
            if (!number(1, std::numeric_limits<int>::max(), n)) return fail("--fail-new needs a call number from 1");
            a.options.failNewAt = int(n);
        } else if (opt == "--fail-lock") {
            if (!number(1, std::numeric_limits<int>::max(), n)) return fail("--fail-lock needs a call number from 1");
            a.options.failLockAt = int(n);
        } else if (opt == "--drop-handle") {
            if (!value(text)) return fail("--drop-handle needs parameters or data");
            if (text == "parameters") a.options.dropHandle = DropHandle::Parameters;
            else if (text == "data") a.options.dropHandle = DropHandle::Data;
            else return fail("--drop-handle: '" + text + "' is not parameters or data");
        } else if (opt == "--show-dialog") {
            a.options.dialog = DialogAnswer::Show;
        } else if (opt == "--dialog-script") {
            // Sets both the script path and the answer mode. A later --show-dialog switches the
            // mode back but keeps the path, so the script file is still read.
            if (!value(a.dialogScript)) return fail("--dialog-script needs a script file");
            a.options.dialog = DialogAnswer::Script;
        } else if (opt == "--dialog-ok-after") {
            // Accepted even without --dialog-script; only the value's range is checked here.
            if (!number(0, 3600000, n)) return fail("--dialog-ok-after needs milliseconds from 0");
            a.options.dialogOkAfterMs = int(n);
        } else if (opt == "--refuse-advance") {
            a.options.refuseAdvance = true;
        } else if (opt == "--abort-after") {
            if (!number(0, std::numeric_limits<int>::max(), n)) return fail("--abort-after needs a count from 0");
            a.options.abortAfter = int(n);
        } else if (const int layer = ParseLayerOption(opt, value, a.layers, text); layer >= 0) {
            if (layer == 0) return fail(text);
        } else if (const int scripting = ParseScriptingOption(opt, value, a.scripting, text); scripting >= 0) {
            if (scripting == 0) return fail(text);
        } else if (opt.size() > 1 && opt[0] == '-') {
            return fail("unknown option " + opt);
        } else {
            positional.push_back(opt);
        }
    }
    if (a.help) {
        p.ok = true;
        return p;
    }
    // One name means module only, which needs --about or --selector. Two names are always an
    // error. Three names are module, input and output.
    if (positional.size() > 3) return fail("too many file names");
    if (positional.empty()) return fail("no module given");
    a.module = positional[0];
    if (positional.size() == 2) return fail("no output PNG given");
    if (positional.size() == 3) {
        a.input = positional[1];
        a.output = positional[2];
    } else if (!a.about && a.selectors.empty()) {
        return fail("no input and output PNG given");
    }
    // A mask or a layered document needs an input image to attach to, since both are built on the
    // document read from it.
    if (a.input.empty() && !a.mask.empty()) return fail("--mask needs an input image");
    if (a.input.empty() && a.layers.any) return fail("layers need an input image (the background)");
    p.ok = true;
    return p;
}

// Pairs the disk-backed reader and writer that RunHarness uses for every file.
FileAccess StandardFileAccess() {
    return {ReadFileBytes, WriteFileBytes};
}

// Reads every input before any selector is called, so a missing file ends the run with kExitFiles
// before the module runs. Once selectors have run, a failed selector or a failed save of the
// scripting files gives kExitFilterFailed, and the output is then not written.
int RunHarness(const HarnessArgs& args, EntryPoint entry, const FileAccess& files, std::ostream& out,
               std::ostream& err) {
    // A copy, so the script lines can be added without changing the parsed arguments.
    Options options = args.options;
    if (!args.dialogScript.empty()) {
        std::vector<uint8_t> bytes;
        if (!files.read(args.dialogScript, bytes)) {
            err << "harness: cannot read " << args.dialogScript << "\n";
            return kExitFiles;
        }
        std::string line;
        // Splits on LF and drops every CR, so CRLF files work. "ok\r\n" gives one line "ok", while
        // "a\n\nb" keeps the empty middle line as its own entry.
        for (uint8_t b : bytes) {
            if (b == '\n') {
                options.dialogScript.push_back(line);
                line.clear();
            } else if (b != '\r') {
                line += char(b);
            }
        }
        // A last line without a newline still counts; a trailing newline adds no empty entry.
        if (!line.empty()) options.dialogScript.push_back(line);
    }
    // The options, script lines included, are complete before they are passed to the Host.
    Host host(entry, options);
    std::string preset;  // the preset file's bytes, read before anything runs
    if (!args.preset.empty()) {
        std::vector<uint8_t> bytes;
        if (!files.read(args.preset, bytes)) {
            err << "harness: cannot read the preset " << args.preset << "\n";
            return kExitFiles;
        }
        preset.assign(bytes.begin(), bytes.end());
        // A test parse into a throwaway record, so a file without the preset header is refused
        // before anything runs; the real parse happens inside the hook.
        FilterParameters probe{};
        if (!ReadPresetText(preset.data(), preset.size(), probe)) {
            err << "harness: " << args.preset << " is no preset (no \"" << kPresetHeader << "\" line)\n";
            return kExitFiles;
        }
    }
    // The hook is installed only when there is something to apply. It captures args and preset by
    // reference, both of which stay in scope for the rest of RunHarness.
    if (!args.settings.empty() || !preset.empty())
        host.SetParametersHook([&args, &preset](uint8_t* record, size_t size) {
            // The preset is applied only to a record large enough to be a FilterParameters. It is
            // applied before the settings, so a --set for the same key overrides the preset's
            // value.
            if (!preset.empty() && record != nullptr && size >= sizeof(FilterParameters)) {
                auto& p = *reinterpret_cast<FilterParameters*>(record);
                ReadPresetText(preset.data(), preset.size(), p);
                p.geometryDirty = 1;
            }
            ApplyParameterSettings(args.settings, record, size);
        }, kParametersHandleSize);
    DescriptorService scripting(host, args.scripting.options);
    // Stays null for a plain document; RunHarness uses this null test to choose between
    // Composite() and host.document().
    std::unique_ptr<LayerService> layers;  // serves the layered document, when there is one
    // Succeeds at once when no log was asked for; otherwise it writes the host's call log as JSON
    // and reports a failed write.
    auto writeLog = [&]() {
        if (args.log.empty()) return true;
        const std::string text = host.log().ToJson();
        if (files.write(args.log, std::vector<uint8_t>(text.begin(), text.end()))) return true;
        err << "harness: cannot write the log " << args.log << "\n";
        return false;
    };

    using Clock = std::chrono::steady_clock;
    // Whole milliseconds elapsed since t, truncated: 1.9 ms counts as 1.
    auto since = [](Clock::time_point t) {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
    };
    // The read time covers the image, mask, layers, work path and scripting files; the dialog
    // script and the preset were read before this point and are not counted.
    const Clock::time_point readStart = Clock::now();
    if (!args.input.empty()) {
        std::vector<uint8_t> bytes;
        std::string why;
        Document doc;
        if (!files.read(args.input, bytes)) {
            err << "harness: cannot read " << args.input << "\n";
            return kExitFiles;
        }
        if (!DocumentFromPng(bytes, args.mode, args.alpha, doc, why, args.planes)) {
            err << "harness: " << args.input << ": " << why << "\n";
            return kExitFiles;
        }
        // The same byte buffer is reused for the mask, which must have the image's size.
        if (!args.mask.empty()) {
            if (!files.read(args.mask, bytes)) {
                err << "harness: cannot read " << args.mask << "\n";
                return kExitFiles;
            }
            if (!SelectionFromPng(bytes, doc, why)) {
                err << "harness: " << args.mask << ": " << why << "\n";
                return kExitFiles;
            }
        }
        // A layered document takes the decoded image as its background, and the LayerService
        // receives the host; in that case SetDocument is not called here.
        if (args.layers.any) {
            LayeredDocument layered;
            if (!LoadLayeredDocument(args.layers, doc, files.read, layered, why)) {
                err << "harness: " << why << "\n";
                return kExitFiles;
            }
            layers = std::make_unique<LayerService>(host, std::move(layered), args.layers.options);
        } else {
            host.SetDocument(std::move(doc));
        }
    }
    if (args.propertyProcs) {
        WorkPath path;
        if (!args.workPath.empty()) {
            std::vector<uint8_t> bytes;
            std::string why;
            if (!files.read(args.workPath, bytes)) {
                err << "harness: cannot read " << args.workPath << "\n";
                return kExitFiles;
            }
            if (!ParseWorkPath(std::string(bytes.begin(), bytes.end()), path, why)) {
                err << "harness: " << args.workPath << ": " << why << "\n";
                return kExitFiles;
            }
        }
        // Paths are served even without a --path file; a null path is passed in that case.
        ServePaths(host, args.workPath.empty() ? nullptr : &path, args.propertyError);
    }

    // Scripting files are loaded whether or not there is an input image.
    if (std::string why; !LoadScriptingFiles(args.scripting, scripting, files.read, why)) {
        err << "harness: " << why << "\n";
        return kExitFiles;
    }

    const long readMs = since(readStart);
    const Clock::time_point filterStart = Clock::now();
    bool ok = true;
    // A nonzero about result clears ok, and both loops below check ok, so no filter run or extra
    // selector follows it.
    if (args.about) {
        if (int16_t r = host.About()) {
            err << "harness: about (0) returned " << r << "\n";
            ok = false;
        }
    }
    // Only the first run passes true to RunFilter; later runs pass false. Without an input image
    // there are no runs at all.
    for (int run = 0; ok && !args.input.empty() && run < args.runs; ++run) {
        const RunResult rr = host.RunFilter(run == 0);
        if (!rr.ok) {
            err << "harness: run " << run + 1 << ": " << rr.message << "\n";
            ok = false;
        }
        // The filtered layer goes back into the document before the next run reads its layers.
        if (rr.ok && layers) layers->Composite();
    }
    // The selectors run in command-line order and stop at the first nonzero result.
    for (size_t i = 0; ok && i < args.selectors.size(); ++i) {
        const int16_t s = args.selectors[i];
        if (int16_t r = host.CallSelector(s)) {
            err << "harness: selector " << s << " (" << SelectorName(s) << ") returned " << r << "\n";
            ok = false;
        }
    }
    // Leftover locks and misuses only produce a warning; they do not change the exit code.
    if (host.OutstandingLocks() || host.Misuses())
        err << "harness: warning: " << host.OutstandingLocks() << " handle lock(s) left, " << host.Misuses()
            << " misuse(s) of host services\n";

    // Scripting files are saved even after a failed run, and a failed save on its own turns the
    // exit code into kExitFilterFailed.
    if (std::string why; !SaveScriptingFiles(args.scripting, scripting, files.write, why)) {
        err << "harness: " << why << "\n";
        ok = false;
    }

    // The filter time includes the about call, the runs, the extra selectors and the saving of the
    // scripting files.
    const long filterMs = since(filterStart);
    // The log is written before the exit code is decided, so a failed run still leaves its log
    // behind.
    const bool logged = writeLog();
    if (!ok) {
        if (!args.output.empty()) err << "harness: the filter failed; " << args.output << " was not written\n";
        return kExitFilterFailed;
    }
    if (!args.output.empty()) {
        std::vector<uint8_t> png;
        std::string why;
        // A layered document is written as the user sees it: flattened.
        const Document written = layers ? layers->Composite() : host.document();
        if (!DocumentToPng(written, png, why)) {
            err << "harness: cannot encode the result: " << why << "\n";
            return kExitFiles;
        }
        if (!files.write(args.output, png)) {
            err << "harness: cannot write " << args.output << "\n";
            return kExitFiles;
        }
        out << "harness: wrote " << args.output << "\n";
    }
    // The write time is everything after filterMs: the log, the PNG encoding and the file write.
    // Selector time is rounded to the nearest ms, so 0.0126 s gives 12.6 + 0.5, printed as 13.
    if (args.timing)
        out << "harness: timing: read " << readMs << " ms, filter " << filterMs << " ms, write "
            << since(filterStart) - filterMs << " ms; in the module's selectors "
            << long(host.SelectorSeconds() * 1000.0 + 0.5) << " ms\n";
    // A failed log write still returns kExitFiles, even after the output PNG was written
    // successfully.
    return logged ? kExitOk : kExitFiles;
}

}  // namespace frostel::hostsim
