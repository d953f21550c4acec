// OpenGL 1.1 as the show uses it, on WebGL 1, for the browser build.
//
// Answers: immediate mode (glBegin/glEnd with GL_TRIANGLES, GL_QUADS,
// GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN and GL_POLYGON; glVertex, glTexCoord,
// glColor), the modelview and projection stacks with translate, rotate, scale
// and gluPerspective, 2-D textures with the modulate environment, blending,
// the alpha test, the depth test, linear, exponential and squared exponential
// fog, clears, the viewport, and the state queries the show makes. Leaves
// out: lighting (recorded, not applied: the show keeps it off), lines and
// points, display lists, texture environments other than modulate.
//
// Policy: the show draws thousands of small primitives a frame, each between
// its own glPushMatrix and glPopMatrix. WebGL pays for every draw call, so
// vertices are transformed to clip space here as they arrive and collected in
// one batch, drawn with one call when something that changes how they would
// be drawn changes (a texture binding, blending, the tests, fog, a clear, the
// viewport) and when the frame is presented (glutSwapBuffers). Fog takes the
// eye-space distance |z| of each vertex, as Mesa does.
//
// Policy: the browser runs every WebGL call in its GPU process, on the same
// thread that composites the page, so calls that change nothing are not
// made. The attribute layout is set once (one buffer, one vertex format),
// each program's uniforms are sent only when they change, and a texture
// upload that repeats the texture's current pixels (the particle systems
// re-specify their sprite every frame) or a parameter it already has is
// dropped, with the draw it would have ended: a kept copy of each texture's
// pixels is cheaper to compare than a new texture image is to make.
// glGetIntegerv(GL_UNPACK_ALIGNMENT) is answered here, not by the GPU process.
//
// Every call comes from the program's one thread; the WebGL context is the
// one glutCreateWindow made current.
#include <GL/gl.h>
#include <GL/glu.h>
#include <emscripten.h>
#include <webgl/webgl1.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Mat4 {
    float m[16]; // column-major, as OpenGL stores it
};

Mat4 identity() {
    Mat4 r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

Mat4 multiply(const Mat4 &a, const Mat4 &b) {
    Mat4 r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[col * 4 + k];
            r.m[col * 4 + row] = sum;
        }
    return r;
}

void transform(const Mat4 &a, const float in[4], float out[4]) {
    for (int row = 0; row < 4; ++row)
        out[row] = a.m[row] * in[0] + a.m[4 + row] * in[1] + a.m[8 + row] * in[2] + a.m[12 + row] * in[3];
}

struct Vertex {
    float clip[4];
    float fogDistance;
    float tex[2];
    float color[4];
};

struct Fog {
    GLint mode = GL_EXP;
    float density = 1, start = 0, end = 1;
    float color[4] = {0, 0, 0, 0};
};

struct Program {
    GLuint id = 0;
    GLint alphaRef = -1, fogColor = -1, fogParams = -1;
    // The values last sent (NaN: none yet).
    float sentAlphaRef = NAN;
    float sentFogColor[4] = {NAN, NAN, NAN, NAN};
    float sentFogParams[3] = {NAN, NAN, NAN};
};

// What a texture name was last given, to drop uploads and parameters that
// repeat it. `pixels` holds the level-0 image exactly as uploaded (rows
// padded to the unpack alignment of the time); empty when unknown (another
// level, a partial update, a format not compared).
struct TextureRecord {
    GLsizei width = 0, height = 0;
    GLenum format = 0, type = 0;
    GLint alignment = 0;
    std::vector<unsigned char> pixels;
    bool known = false;
    std::unordered_map<GLenum, GLint> parameters;
};

struct State {
    GLenum matrixMode = GL_MODELVIEW;
    std::vector<Mat4> modelview{identity()};
    std::vector<Mat4> projection{identity()};
    float color[4] = {1, 1, 1, 1};
    float tex[2] = {0, 0};

    bool inBegin = false;
    GLenum primitive = GL_TRIANGLES;
    std::vector<Vertex> primitiveVertices;
    std::vector<Vertex> batch;

    bool texture2D = false, blend = false, depthTest = false, fog = false, alphaTest = false;
    bool lighting = false, light0 = false, cullFace = false, dither = true;
    GLenum blendSource = GL_ONE, blendDestination = GL_ZERO;
    GLenum alphaFunc = GL_ALWAYS;
    float alphaRef = 0;
    GLenum depthFunc = GL_LESS;
    GLuint texture = 0;
    Fog fogState;

    Program programs[2][8][4]; // [texturing][alpha function][fog mode]
    GLuint currentProgram = 0;
    GLuint buffer = 0;
    GLint unpackAlignment = 4;
    std::unordered_map<GLuint, TextureRecord> textures;

    // Milliseconds spent in the WebGL calls of draws and uploads (the
    // benchmark's split of a frame).
    double webglMilliseconds = 0;
};

State &gl() {
    static State s;
    return s;
}

Mat4 &currentMatrix() {
    State &s = gl();
    return s.matrixMode == GL_PROJECTION ? s.projection.back() : s.modelview.back();
}

std::vector<Mat4> &currentStack() {
    State &s = gl();
    return s.matrixMode == GL_PROJECTION ? s.projection : s.modelview;
}

const char *const kVertexShader = R"(
attribute vec4 clip;
attribute float fogDistance;
attribute vec2 tex;
attribute vec4 color;
uniform vec3 fogParams;
varying vec2 vTex;
varying vec4 vColor;
varying float vFog;
void main() {
    gl_Position = clip;
    vTex = tex;
    vColor = color;
#if FOG_MODE == 1
    // Linear fog is linear in the distance, so its factor interpolates as
    // the distance does: computed here, once a vertex.
    vFog = fogDistance * fogParams.x + fogParams.y;
#else
    vFog = fogDistance;
#endif
}
)";

// One program for each combination of texturing, alpha test and fog mode,
// made when first needed: the renderer's cost is per fragment, so each does
// only what its state asks for. Alpha functions are numbered GL_NEVER + n;
// fog modes are 1 linear, 2 exp, 3 exp2. fogParams holds, for linear fog,
// the factor's scale and bias over the distance; else the density in z.
const char *const kFragmentShader = R"(
precision highp float;
uniform sampler2D sampler;
uniform float alphaRef;
uniform vec4 fogColor;
uniform vec3 fogParams;
varying vec2 vTex;
varying vec4 vColor;
varying float vFog;
void main() {
    vec4 c = vColor;
#if TEXTURING
    c *= texture2D(sampler, vTex);
#endif
#if ALPHA_FUNC == 0
    discard;
#elif ALPHA_FUNC == 1
    if (!(c.a < alphaRef)) discard;
#elif ALPHA_FUNC == 2
    if (!(c.a == alphaRef)) discard;
#elif ALPHA_FUNC == 3
    if (!(c.a <= alphaRef)) discard;
#elif ALPHA_FUNC == 4
    if (!(c.a > alphaRef)) discard;
#elif ALPHA_FUNC == 5
    if (!(c.a != alphaRef)) discard;
#elif ALPHA_FUNC == 6
    if (!(c.a >= alphaRef)) discard;
#endif
#if FOG_MODE == 1
    float f = vFog;
#elif FOG_MODE == 2
    float f = exp(-fogParams.z * vFog);
#elif FOG_MODE == 3
    float f = exp(-(fogParams.z * vFog) * (fogParams.z * vFog));
#endif
#if FOG_MODE != 0
    c.rgb = mix(fogColor.rgb, c.rgb, clamp(f, 0.0, 1.0));
#endif
    gl_FragColor = c;
}
)";

GLuint compile(GLenum kind, const char *text) {
    GLuint shader = emscripten_glCreateShader(kind);
    emscripten_glShaderSource(shader, 1, &text, nullptr);
    emscripten_glCompileShader(shader);
    return shader;
}

Program makeProgram(int texturing, int alphaFunc, int fogMode) {
    char defines[96];
    std::snprintf(defines, sizeof defines, "#define TEXTURING %d\n#define ALPHA_FUNC %d\n#define FOG_MODE %d\n",
                  texturing, alphaFunc, fogMode);
    const std::string fragment = std::string(defines) + kFragmentShader;
    const std::string vertex = std::string(defines) + kVertexShader;
    Program p;
    p.id = emscripten_glCreateProgram();
    emscripten_glAttachShader(p.id, compile(GL_VERTEX_SHADER, vertex.c_str()));
    emscripten_glAttachShader(p.id, compile(GL_FRAGMENT_SHADER, fragment.c_str()));
    emscripten_glBindAttribLocation(p.id, 0, "clip");
    emscripten_glBindAttribLocation(p.id, 1, "fogDistance");
    emscripten_glBindAttribLocation(p.id, 2, "tex");
    emscripten_glBindAttribLocation(p.id, 3, "color");
    emscripten_glLinkProgram(p.id);
    // The sampler reads texture unit 0, the only one the show uses.
    emscripten_glUseProgram(p.id);
    emscripten_glUniform1i(emscripten_glGetUniformLocation(p.id, "sampler"), 0);
    gl().currentProgram = p.id;
    p.alphaRef = emscripten_glGetUniformLocation(p.id, "alphaRef");
    p.fogColor = emscripten_glGetUniformLocation(p.id, "fogColor");
    p.fogParams = emscripten_glGetUniformLocation(p.id, "fogParams");
    return p;
}

int fogModeNumber(const State &s) {
    if (!s.fog) return 0;
    switch (s.fogState.mode) {
        case GL_LINEAR: return 1;
        case GL_EXP2: return 3;
        default: return 2;
    }
}

// The fog uniform for the fog mode: linear fog's scale and bias over the
// distance ((end - d) / (end - start)), or the density.
void fogUniform(const Fog &f, int fogMode, float out[3]) {
    if (fogMode == 1) {
        // GL leaves end == start undefined; taken as no fog.
        const float range = f.end - f.start;
        out[0] = range != 0 ? -1.0f / range : 0.0f;
        out[1] = range != 0 ? f.end / range : 1.0f;
        out[2] = 0;
    } else {
        out[0] = out[1] = 0;
        out[2] = f.density;
    }
}

// Sends `value` (n floats) unless the program has it already.
bool changed(float *sent, const float *value, int n) {
    if (std::memcmp(sent, value, n * sizeof(float)) == 0) return false;
    std::memcpy(sent, value, n * sizeof(float));
    return true;
}

// The vertex layout: one buffer, bound once, its four attributes set once.
void setUpBuffer(State &s) {
    emscripten_glGenBuffers(1, &s.buffer);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
    const GLsizei stride = sizeof(Vertex);
    for (GLuint i = 0; i < 4; ++i) emscripten_glEnableVertexAttribArray(i);
    emscripten_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<void *>(offsetof(Vertex, clip)));
    emscripten_glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<void *>(offsetof(Vertex, fogDistance)));
    emscripten_glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void *>(offsetof(Vertex, tex)));
    emscripten_glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<void *>(offsetof(Vertex, color)));
}

// Times the WebGL calls of a draw or an upload.
class WebglTimer {
public:
    WebglTimer() : start_(emscripten_get_now()) {}
    ~WebglTimer() { gl().webglMilliseconds += emscripten_get_now() - start_; }

private:
    double start_;
};

// Draws the batch with the state in force (every change of that state
// flushes first, so the batch was collected under it).
void flush() {
    State &s = gl();
    if (s.batch.empty()) return;
    WebglTimer timer;
    const int texturing = s.texture2D ? 1 : 0;
    const int alphaFunc = s.alphaTest ? static_cast<int>(s.alphaFunc - GL_NEVER) & 7 : 7;
    const int fogMode = fogModeNumber(s);
    Program &p = s.programs[texturing][alphaFunc][fogMode];
    if (!p.id) p = makeProgram(texturing, alphaFunc, fogMode);
    if (!s.buffer) setUpBuffer(s);
    if (s.currentProgram != p.id) {
        emscripten_glUseProgram(p.id);
        s.currentProgram = p.id;
    }
    const float alphaRef = std::clamp(s.alphaRef, 0.0f, 1.0f);
    if (alphaFunc != 7 && changed(&p.sentAlphaRef, &alphaRef, 1)) emscripten_glUniform1f(p.alphaRef, alphaRef);
    if (fogMode != 0) {
        float params[3];
        fogUniform(s.fogState, fogMode, params);
        if (changed(p.sentFogColor, s.fogState.color, 4)) emscripten_glUniform4fv(p.fogColor, 1, s.fogState.color);
        if (changed(p.sentFogParams, params, 3)) emscripten_glUniform3fv(p.fogParams, 1, params);
    }
    emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.batch.size() * sizeof(Vertex)), s.batch.data(),
                            GL_STREAM_DRAW);
    emscripten_glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(s.batch.size()));
    s.batch.clear();
}

// Sets `field` to `value`, drawing what was collected under the old value first.
template <typename T>
bool change(T &field, T value) {
    if (field == value) return false;
    flush();
    field = value;
    return true;
}

bool *capability(GLenum cap) {
    State &s = gl();
    switch (cap) {
        case GL_TEXTURE_2D: return &s.texture2D;
        case GL_BLEND: return &s.blend;
        case GL_DEPTH_TEST: return &s.depthTest;
        case GL_FOG: return &s.fog;
        case GL_ALPHA_TEST: return &s.alphaTest;
        case GL_LIGHTING: return &s.lighting;
        case GL_LIGHT0: return &s.light0;
        case GL_CULL_FACE: return &s.cullFace;
        case GL_DITHER: return &s.dither;
        default: return nullptr;
    }
}

// Capabilities WebGL itself has.
bool webglCapability(GLenum cap) {
    return cap == GL_BLEND || cap == GL_DEPTH_TEST || cap == GL_CULL_FACE || cap == GL_DITHER;
}

void setCapability(GLenum cap, bool on) {
    bool *field = capability(cap);
    if (!field) return; // nothing the show relies on
    if (!change(*field, on)) return;
    if (webglCapability(cap)) {
        if (on) emscripten_glEnable(cap);
        else emscripten_glDisable(cap);
    }
}

void clamp01(float *values, int n) {
    for (int i = 0; i < n; ++i) values[i] = std::clamp(values[i], 0.0f, 1.0f);
}

void emitPrimitive(State &s) {
    std::vector<Vertex> &v = s.primitiveVertices;
    const size_t n = v.size();
    switch (s.primitive) {
        case GL_TRIANGLES:
            for (size_t i = 0; i + 2 < n; i += 3) s.batch.insert(s.batch.end(), {v[i], v[i + 1], v[i + 2]});
            break;
        case GL_QUADS:
            for (size_t i = 0; i + 3 < n; i += 4)
                s.batch.insert(s.batch.end(), {v[i], v[i + 1], v[i + 2], v[i], v[i + 2], v[i + 3]});
            break;
        case GL_TRIANGLE_STRIP:
            for (size_t i = 0; i + 2 < n; ++i) {
                if (i % 2 == 0) s.batch.insert(s.batch.end(), {v[i], v[i + 1], v[i + 2]});
                else s.batch.insert(s.batch.end(), {v[i + 1], v[i], v[i + 2]});
            }
            break;
        case GL_TRIANGLE_FAN:
        case GL_POLYGON:
            for (size_t i = 1; i + 1 < n; ++i) s.batch.insert(s.batch.end(), {v[0], v[i], v[i + 1]});
            break;
        default: break; // lines and points: not drawn
    }
    v.clear();
}

// Bytes of a width x height image in client memory, rows padded to the
// unpack alignment; 0 for a format or type the uploads are not compared in.
size_t uploadSize(GLsizei width, GLsizei height, GLenum format, GLenum type, GLint alignment) {
    if (type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0) return 0;
    size_t components;
    switch (format) {
        case GL_RGBA: components = 4; break;
        case GL_RGB: components = 3; break;
        case GL_LUMINANCE_ALPHA: components = 2; break;
        case GL_LUMINANCE:
        case GL_ALPHA: components = 1; break;
        default: return 0;
    }
    const size_t a = alignment > 0 ? static_cast<size_t>(alignment) : 1;
    const size_t row = (static_cast<size_t>(width) * components + a - 1) / a * a;
    // The last row is not padded.
    return row * (static_cast<size_t>(height) - 1) + static_cast<size_t>(width) * components;
}

} // namespace

// Milliseconds spent so far in the WebGL calls of draws and texture uploads.
extern "C" EMSCRIPTEN_KEEPALIVE double velmoraWebglMilliseconds() { return gl().webglMilliseconds; }

// The frame is complete: draw what is collected (glutSwapBuffers calls it).
extern "C" EMSCRIPTEN_KEEPALIVE void velmoraFlushGL() { flush(); }

extern "C" {

void glBegin(GLenum mode) {
    State &s = gl();
    s.inBegin = true;
    s.primitive = mode;
    s.primitiveVertices.clear();
}

void glEnd() {
    State &s = gl();
    if (!s.inBegin) return;
    s.inBegin = false;
    emitPrimitive(s);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    State &s = gl();
    if (!s.inBegin) return;
    const float object[4] = {x, y, z, 1};
    float eye[4];
    transform(s.modelview.back(), object, eye);
    Vertex v;
    transform(s.projection.back(), eye, v.clip);
    v.fogDistance = std::fabs(eye[2]);
    v.tex[0] = s.tex[0];
    v.tex[1] = s.tex[1];
    std::memcpy(v.color, s.color, sizeof v.color);
    s.primitiveVertices.push_back(v);
}

void glVertex3i(GLint x, GLint y, GLint z) { glVertex3f(float(x), float(y), float(z)); }

void glTexCoord2f(GLfloat s, GLfloat t) {
    gl().tex[0] = s;
    gl().tex[1] = t;
}

void glTexCoord2i(GLint s, GLint t) { glTexCoord2f(float(s), float(t)); }

void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    float *c = gl().color;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
    clamp01(c, 4);
}

void glColor3f(GLfloat r, GLfloat g, GLfloat b) { glColor4f(r, g, b, 1.0f); }

void glMatrixMode(GLenum mode) {
    if (mode == GL_MODELVIEW || mode == GL_PROJECTION) gl().matrixMode = mode;
}

void glLoadIdentity() { currentMatrix() = identity(); }

void glPushMatrix() {
    std::vector<Mat4> &stack = currentStack();
    stack.push_back(stack.back());
}

void glPopMatrix() {
    std::vector<Mat4> &stack = currentStack();
    if (stack.size() > 1) stack.pop_back();
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    Mat4 t = identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    currentMatrix() = multiply(currentMatrix(), t);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    Mat4 t = identity();
    t.m[0] = x;
    t.m[5] = y;
    t.m[10] = z;
    currentMatrix() = multiply(currentMatrix(), t);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (length == 0) return;
    const double ux = x / length, uy = y / length, uz = z / length;
    const double radians = angle * kPi / 180.0;
    const double c = std::cos(radians), s = std::sin(radians), k = 1 - c;
    Mat4 r = identity();
    r.m[0] = float(ux * ux * k + c);
    r.m[1] = float(uy * ux * k + uz * s);
    r.m[2] = float(ux * uz * k - uy * s);
    r.m[4] = float(ux * uy * k - uz * s);
    r.m[5] = float(uy * uy * k + c);
    r.m[6] = float(uy * uz * k + ux * s);
    r.m[8] = float(ux * uz * k + uy * s);
    r.m[9] = float(uy * uz * k - ux * s);
    r.m[10] = float(uz * uz * k + c);
    currentMatrix() = multiply(currentMatrix(), r);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    const double f = 1.0 / std::tan(fovy * kPi / 360.0);
    Mat4 p{};
    p.m[0] = float(f / aspect);
    p.m[5] = float(f);
    p.m[10] = float((zFar + zNear) / (zNear - zFar));
    p.m[11] = -1.0f;
    p.m[14] = float(2.0 * zFar * zNear / (zNear - zFar));
    currentMatrix() = multiply(currentMatrix(), p);
}

void glEnable(GLenum cap) { setCapability(cap, true); }
void glDisable(GLenum cap) { setCapability(cap, false); }

GLboolean glIsEnabled(GLenum cap) {
    bool *field = capability(cap);
    if (field) return *field ? GL_TRUE : GL_FALSE;
    return emscripten_glIsEnabled(cap);
}

void glBlendFunc(GLenum source, GLenum destination) {
    State &s = gl();
    if (s.blendSource == source && s.blendDestination == destination) return;
    flush();
    s.blendSource = source;
    s.blendDestination = destination;
    emscripten_glBlendFunc(source, destination);
}

void glAlphaFunc(GLenum func, GLclampf ref) {
    State &s = gl();
    if (s.alphaFunc == func && s.alphaRef == ref) return;
    flush();
    s.alphaFunc = func;
    s.alphaRef = ref;
}

void glDepthFunc(GLenum func) {
    if (change(gl().depthFunc, func)) emscripten_glDepthFunc(func);
}

void glFogi(GLenum name, GLint value) {
    if (name == GL_FOG_MODE) change(gl().fogState.mode, value);
}

void glFogf(GLenum name, GLfloat value) {
    Fog &f = gl().fogState;
    switch (name) {
        case GL_FOG_MODE: change(f.mode, static_cast<GLint>(value)); break;
        case GL_FOG_DENSITY: change(f.density, value); break;
        case GL_FOG_START: change(f.start, value); break;
        case GL_FOG_END: change(f.end, value); break;
        default: break;
    }
}

void glFogfv(GLenum name, const GLfloat *values) {
    if (name != GL_FOG_COLOR) {
        glFogf(name, values[0]);
        return;
    }
    Fog &f = gl().fogState;
    if (std::memcmp(f.color, values, sizeof f.color) == 0) return;
    flush();
    std::memcpy(f.color, values, sizeof f.color);
    clamp01(f.color, 4);
}

void glHint(GLenum, GLenum) {} // WebGL interpolates in perspective; fog is per fragment
void glShadeModel(GLenum) {}   // smooth, always

void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { emscripten_glClearColor(r, g, b, a); }
void glClearDepth(GLclampd depth) { emscripten_glClearDepthf(static_cast<float>(depth)); }

void glClear(GLbitfield mask) {
    flush();
    emscripten_glClear(mask);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    flush();
    emscripten_glViewport(x, y, width, height);
}

void glGenTextures(GLsizei n, GLuint *names) {
    emscripten_glGenTextures(n, names);
    for (GLsizei i = 0; i < n; ++i) gl().textures.erase(names[i]);
}

void glBindTexture(GLenum target, GLuint name) {
    if (change(gl().texture, name)) emscripten_glBindTexture(target, name);
}

void glPixelStorei(GLenum name, GLint value) {
    State &s = gl();
    if (name == GL_UNPACK_ALIGNMENT) {
        if (s.unpackAlignment == value) return;
        s.unpackAlignment = value;
    }
    emscripten_glPixelStorei(name, value);
}

// WebGL 1 takes the pixel format as the internal format: the sized and
// numbered internal formats of OpenGL 1.1 become it. A level-0 upload of
// bytes that the bound texture holds already, at the same size and format,
// changes nothing and is dropped.
void glTexImage2D(GLenum target, GLint level, GLint, GLsizei width, GLsizei height, GLint border, GLenum format,
                  GLenum type, const GLvoid *pixels) {
    State &s = gl();
    TextureRecord &record = s.textures[s.texture];
    const size_t size = uploadSize(width, height, format, type, s.unpackAlignment);
    const bool compared = target == GL_TEXTURE_2D && level == 0 && border == 0 && pixels && size > 0;
    if (compared && record.known && record.width == width && record.height == height && record.format == format &&
        record.type == type && record.alignment == s.unpackAlignment &&
        std::memcmp(record.pixels.data(), pixels, size) == 0)
        return;
    flush();
    {
        WebglTimer timer;
        emscripten_glTexImage2D(target, level, static_cast<GLint>(format), width, height, border, format, type,
                                pixels);
    }
    if (level != 0) return; // other levels leave level 0 as it was
    record.known = compared;
    record.pixels.clear();
    if (!compared) return;
    record.width = width;
    record.height = height;
    record.format = format;
    record.type = type;
    record.alignment = s.unpackAlignment;
    const auto *bytes = static_cast<const unsigned char *>(pixels);
    record.pixels.assign(bytes, bytes + size);
}

void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                     GLenum type, const GLvoid *pixels) {
    State &s = gl();
    flush();
    {
        WebglTimer timer;
        emscripten_glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
    }
    if (level == 0) {
        TextureRecord &record = s.textures[s.texture];
        record.known = false; // not compared: the next full upload is made
        record.pixels.clear();
    }
}

// GL_CLAMP becomes GL_CLAMP_TO_EDGE: the same picture but for the border
// colour at the very edge, which WebGL does not have. A value the bound
// texture has already is not set again.
void glTexParameteri(GLenum target, GLenum name, GLint value) {
    if ((name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T) && value == GL_CLAMP) value = GL_CLAMP_TO_EDGE;
    State &s = gl();
    std::unordered_map<GLenum, GLint> &parameters = s.textures[s.texture].parameters;
    const auto known = parameters.find(name);
    if (known != parameters.end() && known->second == value) return;
    flush();
    emscripten_glTexParameteri(target, name, value);
    parameters[name] = value;
}

void glGetIntegerv(GLenum name, GLint *values) {
    if (name == GL_UNPACK_ALIGNMENT) {
        values[0] = gl().unpackAlignment;
        return;
    }
    emscripten_glGetIntegerv(name, values);
}

const GLubyte *glGetString(GLenum name) { return emscripten_glGetString(name); }

} // extern "C"
