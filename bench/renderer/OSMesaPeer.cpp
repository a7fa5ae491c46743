// The renderer benchmark's peer, run by renderer_bench: the same triangles,
// lights and material drawn by Mesa's software rasterisers through OSMesa,
// with a fragment shader that lights like ours. The driver is chosen outside
// (GALLIUM_DRIVER=softpipe or llvmpipe, LP_NUM_THREADS=0 for one thread).
// Context, shaders and vertex buffers are made once and not timed; a frame is
// clear, draw, multisample resolve and finish. Quality 1 is 4x multisampling
// where the driver offers it. Prints "mode quality milliseconds" per measured
// run.
//   renderer_osmesa_peer [photo]   (photo: the product-like scene, modes 3
//                                   and 6 at quality 1 only)
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../BenchCommon.h"
#include "BenchScene.h"

namespace {

// Maps frame pixels to clip space, with x = 0 going to -1 and x = width to +1, and y flipped so
// row 0 is the top; z = 0 lands at depth 1 (far) and z = 500 at depth 0, so a crystal tip at z =
// 82 gets depth 1 - 82/500 = 0.836 and wins over its base under GL_LESS; the unscaled position
// goes on so lighting shares the lights' pixel coordinates.
const char* kVertexShader = R"(#version 130
in vec3 position;
in vec3 normal;
out vec3 scenePos;
out vec3 sceneNormal;
uniform vec2 halfSize;
void main() {
    scenePos = position;
    sceneNormal = normal;
    // Frame pixels, y down; larger z is nearer.
    gl_Position = vec4(position.x / halfSize.x - 1.0, 1.0 - position.y / halfSize.y, 1.0 - position.z / 500.0, 1.0);
}
)";

// Lights per fragment like ours: dd is the clamped facing term scaled by the light's intensity,
// specular is dd raised to the exponent, and selfIllum sets a floor on the diffuse part; a
// fragment facing away from both lights with selfIllum 0.1 gets 0.1 times diffuse per light, and
// the sum is clamped to [0, 1].
const char* kFragmentShader = R"(#version 130
in vec3 scenePos;
in vec3 sceneNormal;
out vec4 color;
uniform vec3 diffuse;
uniform vec3 specular;
uniform float exponent;
uniform float strength;
uniform float selfIllum;
uniform vec3 lightPos[2];
uniform vec3 lightColor[2];
uniform float intensity[2];
void main() {
    vec3 n = normalize(sceneNormal);
    vec3 c = vec3(0.0);
    for (int i = 0; i < 2; ++i) {
        vec3 l = normalize(lightPos[i] - scenePos);
        float dd = max(dot(l, n) * intensity[i], 0.0);
        float spec = pow(dd, exponent) * strength;
        float dif = dd * (1.0 - selfIllum) + selfIllum;
        c += (spec * specular + dif * diffuse) * lightColor[i];
    }
    color = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

// Holds the scene by reference, so the scene must outlive the Peer; members initialise in
// declaration order, which makes width and height follow scene and frame follow them.
struct Peer {
    explicit Peer(const bench::BenchScene& s) : scene(s) {}
    const bench::BenchScene& scene;
    const int width = scene.width, height = scene.height;
    OSMesaContext context = nullptr;
    // OSMesa renders into this buffer as the default framebuffer, so it must keep its size and
    // address while the context is current.
    std::vector<uint8_t> frame = std::vector<uint8_t>(size_t(width) * height * 4);
    GLuint program = 0;
    // Set to 0 when the 4x framebuffer is incomplete, and main then skips quality 1.
    GLint maxSamples = 0;
    GLuint msFramebuffer = 0;
    struct Mesh {
        GLuint vao = 0, vbo = 0;
        GLsizei count = 0;
    };
    // Frame looks meshes up with operator[], so a mode never uploaded would get an empty Mesh with
    // count 0.
    std::map<int, Mesh> meshes;  // by draw mode

    bool Init(std::string& why) {
        // A zero-terminated list asking for RGBA with a 24-bit depth buffer in a 3.0 compatibility
        // context, which provides GLSL 130 and framebuffer objects.
        const int attributes[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 24, OSMESA_PROFILE,
                                  OSMESA_COMPAT_PROFILE, OSMESA_CONTEXT_MAJOR_VERSION, 3,
                                  OSMESA_CONTEXT_MINOR_VERSION, 0, 0};
        context = OSMesaCreateContextAttribs(attributes, nullptr);
        if (context == nullptr) return why = "no OSMesa context", false;
        // Every later GL call needs this context to be current, so shaders, buffers and uniforms
        // come after it.
        if (!OSMesaMakeCurrent(context, frame.data(), GL_UNSIGNED_BYTE, width, height))
            return why = "cannot make the context current", false;
        // Link leaves the program in use, and SetMaterial's glUniform calls depend on that.
        program = Link(why);
        if (program == 0) return false;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        // Color and depth renderbuffers are both 4x and frame-sized so the resolve blit in Frame
        // can copy the whole frame; their names are not kept and they stay alive as long as the
        // context does.
        if (maxSamples >= 4) {
            GLuint color, depth;
            glGenFramebuffers(1, &msFramebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer);
            glGenRenderbuffers(1, &color);
            glBindRenderbuffer(GL_RENDERBUFFER, color);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH_COMPONENT24, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) maxSamples = 0;
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        const bench::BenchScene& s = scene;
        // Mode 3 takes face normals and mode 6 the stored vertex normals; mode 8 gives four
        // triangles per source triangle, and mode 9 at n = 4 gives 10 + 6 = 16, so 48 corners
        // each.
        Upload(3, bench::Triangles(s, true));
        Upload(6, bench::Triangles(s, false));
        Upload(8, bench::Subdivided(s));
        Upload(9, bench::Patches(s, 4));
        SetMaterial(s);
        glViewport(0, 0, width, height);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        // Finishes the setup work here so that the untimed warm-up frame does not have to absorb
        // it.
        glFinish();
        return true;
    }

    static GLuint Compile(GLenum type, const char* text, std::string& why) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024];
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            why = log;
            return 0;
        }
        return shader;
    }

    // The fragment shader is compiled only if the vertex shader compiled, so why keeps the first
    // error; the attribute and output bindings must be set before glLinkProgram to take effect,
    // and they match the indices Upload uses.
    GLuint Link(std::string& why) {
        const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader, why);
        const GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, kFragmentShader, why) : 0;
        if (!fs) return 0;
        const GLuint p = glCreateProgram();
        glAttachShader(p, vs);
        glAttachShader(p, fs);
        glBindAttribLocation(p, 0, "position");
        glBindAttribLocation(p, 1, "normal");
        glBindFragDataLocation(p, 0, "color");
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) return why = "program does not link", 0;
        glUseProgram(p);
        return p;
    }

    // The VAO records the buffer and two interleaved attributes with a stride of 24 bytes,
    // position at offset 0 and normal at 12; glBufferData copies the corners, so the temporary
    // vector can go. count is in vertices, for example 30,000 for mode 3 on the 1080p scene.
    void Upload(int mode, const std::vector<bench::Corner>& corners) {
        Mesh& m = meshes[mode];
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(corners.size() * sizeof(bench::Corner)), corners.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(bench::Corner), nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(bench::Corner), reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        m.count = GLsizei(corners.size());
    }

    void SetMaterial(const bench::BenchScene& s) {
        auto at = [&](const char* name) { return glGetUniformLocation(program, name); };
        glUniform3fv(at("diffuse"), 1, s.material.diffuse);
        glUniform3fv(at("specular"), 1, s.material.specular);
        // Shininess 0.25 gives an exponent of 25.
        glUniform1f(at("exponent"), s.material.shininess * 100.0f);
        glUniform1f(at("strength"), s.material.shineStrength);
        glUniform1f(at("selfIllum"), s.material.selfIllum);
        // Half of 1920 is 960, the divisor the vertex shader uses for x.
        glUniform2f(at("halfSize"), 0.5f * float(width), 0.5f * float(height));
        float pos[6], color[6], intensity[2];
        for (int i = 0; i < 2; ++i) {
            const light3ds& l = s.lights[i];
            pos[3 * i] = l.x, pos[3 * i + 1] = l.y, pos[3 * i + 2] = l.z;
            color[3 * i] = l.r, color[3 * i + 1] = l.g, color[3 * i + 2] = l.b;
            intensity[i] = l.intensity;
        }
        // Each light's xyz and rgb are packed back to back, the layout glUniform3fv with a count
        // of 2 reads.
        glUniform3fv(at("lightPos"), 2, pos);
        glUniform3fv(at("lightColor"), 2, color);
        glUniform1fv(at("intensity"), 2, intensity);
    }

    // One timed frame: bind the target, clear color and depth, draw, resolve the multisampled
    // image into frame when needed, then glFinish so the time includes the driver's work rather
    // than just queuing it.
    void Frame(int mode, bool multisample) {
        const Mesh& m = meshes[mode];
        glBindFramebuffer(GL_FRAMEBUFFER, multisample ? msFramebuffer : 0);
        glClearColor(0.2f, 0.15f, 0.27f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindVertexArray(m.vao);
        glDrawArrays(GL_TRIANGLES, 0, m.count);
        if (multisample) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, msFramebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            // Source and destination rectangles are the same size, as a resolve from a
            // multisampled buffer needs.
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glFinish();
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Only the exact argument "photo" selects the large scene.
    const bool photo = argc > 1 && std::string(argv[1]) == "photo";
    const bench::BenchScene scene = photo ? bench::BenchScene(bench::kPhotoWidth, bench::kPhotoHeight, bench::kPhotoCrystals,
                                                              bench::kPhotoScale)
                                          : bench::BenchScene();
    Peer peer(scene);
    std::string why;
    if (!peer.Init(why)) {
        std::fprintf(stderr, "peer: %s\n", why.c_str());
        return 1;
    }
    for (int quality : {0, 1})
        for (int mode : bench::kModes) {
            // Quality 1 runs only where 4x multisampling exists; the photo scene measures only
            // modes 3 and 6 at quality 1.
            if (quality && peer.maxSamples < 4) continue;
            if (photo && (quality == 0 || (mode != 3 && mode != 6))) continue;
            peer.Frame(mode, quality != 0);  // warm up
            const double ms = frostel::bench::BestMs(3, [&] { peer.Frame(mode, quality != 0); });
            // renderer_bench reads these lines as "mode quality milliseconds".
            std::printf("%d %d %.3f\n", mode, quality, ms);
        }
    // The context is destroyed while peer, and so the frame buffer it draws into, still exists.
    OSMesaDestroyContext(peer.context);
    return 0;
}
