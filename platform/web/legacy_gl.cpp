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
    GLint sampler = -1, alphaRef = -1, fogColor = -1, fogParams = -1;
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
    GLuint buffer = 0;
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
varying vec2 vTex;
varying vec4 vColor;
varying float vFog;
void main() {
    gl_Position = clip;
    vTex = tex;
    vColor = color;
    vFog = fogDistance;
}
)";

// One program for each combination of texturing, alpha test and fog mode,
// made when first needed: the renderer's cost is per fragment, so each does
// only what its state asks for. Alpha functions are numbered GL_NEVER + n;
// fog modes are 1 linear, 2 exp, 3 exp2.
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
    float f = (fogParams.y - vFog) / (fogParams.y - fogParams.x);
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
    Program p;
    p.id = emscripten_glCreateProgram();
    emscripten_glAttachShader(p.id, compile(GL_VERTEX_SHADER, kVertexShader));
    emscripten_glAttachShader(p.id, compile(GL_FRAGMENT_SHADER, fragment.c_str()));
    emscripten_glBindAttribLocation(p.id, 0, "clip");
    emscripten_glBindAttribLocation(p.id, 1, "fogDistance");
    emscripten_glBindAttribLocation(p.id, 2, "tex");
    emscripten_glBindAttribLocation(p.id, 3, "color");
    emscripten_glLinkProgram(p.id);
    p.sampler = emscripten_glGetUniformLocation(p.id, "sampler");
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

// Draws the batch with the state in force (every change of that state
// flushes first, so the batch was collected under it).
void flush() {
    State &s = gl();
    if (s.batch.empty()) return;
    const int texturing = s.texture2D ? 1 : 0;
    const int alphaFunc = s.alphaTest ? static_cast<int>(s.alphaFunc - GL_NEVER) & 7 : 7;
    const int fogMode = fogModeNumber(s);
    Program &p = s.programs[texturing][alphaFunc][fogMode];
    if (!p.id) p = makeProgram(texturing, alphaFunc, fogMode);
    if (!s.buffer) emscripten_glGenBuffers(1, &s.buffer);
    emscripten_glUseProgram(p.id);
    emscripten_glUniform1i(p.sampler, 0);
    emscripten_glUniform1f(p.alphaRef, std::clamp(s.alphaRef, 0.0f, 1.0f));
    emscripten_glUniform4fv(p.fogColor, 1, s.fogState.color);
    emscripten_glUniform3f(p.fogParams, s.fogState.start, s.fogState.end, s.fogState.density);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
    emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.batch.size() * sizeof(Vertex)), s.batch.data(),
                            GL_STREAM_DRAW);
    const GLsizei stride = sizeof(Vertex);
    emscripten_glEnableVertexAttribArray(0);
    emscripten_glEnableVertexAttribArray(1);
    emscripten_glEnableVertexAttribArray(2);
    emscripten_glEnableVertexAttribArray(3);
    emscripten_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<void *>(offsetof(Vertex, clip)));
    emscripten_glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<void *>(offsetof(Vertex, fogDistance)));
    emscripten_glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void *>(offsetof(Vertex, tex)));
    emscripten_glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<void *>(offsetof(Vertex, color)));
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

} // namespace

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

void glGenTextures(GLsizei n, GLuint *names) { emscripten_glGenTextures(n, names); }

void glBindTexture(GLenum target, GLuint name) {
    if (change(gl().texture, name)) emscripten_glBindTexture(target, name);
}

// WebGL 1 takes the pixel format as the internal format: the sized and
// numbered internal formats of OpenGL 1.1 become it.
void glTexImage2D(GLenum target, GLint level, GLint, GLsizei width, GLsizei height, GLint border, GLenum format,
                  GLenum type, const GLvoid *pixels) {
    flush();
    emscripten_glTexImage2D(target, level, static_cast<GLint>(format), width, height, border, format, type, pixels);
}

void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                     GLenum type, const GLvoid *pixels) {
    flush();
    emscripten_glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

// GL_CLAMP becomes GL_CLAMP_TO_EDGE: the same picture but for the border
// colour at the very edge, which WebGL does not have.
void glTexParameteri(GLenum target, GLenum name, GLint value) {
    flush();
    if ((name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T) && value == GL_CLAMP) value = GL_CLAMP_TO_EDGE;
    emscripten_glTexParameteri(target, name, value);
}

void glGetIntegerv(GLenum name, GLint *values) { emscripten_glGetIntegerv(name, values); }

const GLubyte *glGetString(GLenum name) { return emscripten_glGetString(name); }

} // extern "C"
