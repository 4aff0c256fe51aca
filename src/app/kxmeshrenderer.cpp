/*
 * Draws the scene's meshes with OpenGL, posed at a given time, and can read the deformed vertices
 * back from the GPU. initialize() builds two programs from the same shaders and must succeed
 * first; drawing, capturing and releasing also need that context current. draw() and
 * captureDeformed() share one path: upload() keeps a cached GPU copy per mesh, bindMesh()
 * refreshes morphs and sets the pose, textures and arrays, and unbindMesh() clears them again. The
 * GPU copies live in m_meshes, keyed by mesh address, and draw() drops those it did not meet in
 * that frame. Vertices are renumbered on upload, so each copy keeps the order that leads back to
 * the mesh's own numbering.
 */
#include "kxmeshrenderer.h"

#include "kxmesh.h"
#include "kxmeshpicker.h"
#include "kxnode.h"
#include "kxobject.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxviewportcamera.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <cstring>

namespace {

// In the camera's depth units; viewProjection() maps this depth to the far clip plane, so geometry
// beyond it is cut away.
const float FarPlane = 2000.0f;

// GLSL 1.30 (OpenGL 3.0): runs on Mesa's llvmpipe and on any desktop GPU of
// the last fifteen years. Joint matrices come from a float texture, four
// texels (the matrix's rows) per joint, so a skin may have any number of
// joints. Matrices arrive row-major, so a GLSL mat4 built from them is the
// transpose, and points multiply from the left.
const char *VertexShader = R"(#version 130
in vec3 position;
in vec3 normal;
in vec2 texCoord;
in vec4 joints;
in vec4 weights;
uniform mat4 viewProj;
uniform mat4 rigid;
uniform int skinned;
uniform sampler2D skin;
uniform float selectedJoint;
out vec3 worldPos;
out vec3 worldNormal;
out vec2 uv;
out float highlight;

// Rows 0..2 of the joint's matrix; the last is always 0 0 0 1.
void addJoint(float j, float w, inout vec4 r0, inout vec4 r1, inout vec4 r2)
{
    int row = int(j + 0.5);
    r0 += w * texelFetch(skin, ivec2(0, row), 0);
    r1 += w * texelFetch(skin, ivec2(1, row), 0);
    r2 += w * texelFetch(skin, ivec2(2, row), 0);
}

float selected(float j, float w)
{
    return abs(j - selectedJoint) < 0.5 ? w : 0.0;
}

void main()
{
    vec4 r0 = rigid[0], r1 = rigid[1], r2 = rigid[2];
    highlight = 0.0;
    if (skinned != 0) {
        r0 = r1 = r2 = vec4(0.0);
        addJoint(joints.x, weights.x, r0, r1, r2);
        addJoint(joints.y, weights.y, r0, r1, r2);
        addJoint(joints.z, weights.z, r0, r1, r2);
        addJoint(joints.w, weights.w, r0, r1, r2);
        if (selectedJoint >= 0.0)
            highlight = selected(joints.x, weights.x) + selected(joints.y, weights.y)
                + selected(joints.z, weights.z) + selected(joints.w, weights.w);
    }
    vec4 p = vec4(position, 1.0);
    worldPos = vec3(dot(r0, p), dot(r1, p), dot(r2, p));
    worldNormal = vec3(dot(r0.xyz, normal), dot(r1.xyz, normal), dot(r2.xyz, normal));
    uv = texCoord;
    gl_Position = viewProj * vec4(worldPos, 1.0);
}
)";

// Both lights follow the viewer: key leans up from the view direction, fill comes from behind the
// surface. With the normal facing the eye and lightUp at right angles to it, key gives 1 /
// sqrt(1.64) = 0.78, fill gives 0, so diffuse is 0.72 * 0.78 + 0.22 = 0.78. Highlight and
// figureTint are mixed in after lighting, so they show in shaded parts too.
const char *FragmentShader = R"(#version 130
in vec3 worldPos;
in vec3 worldNormal;
in vec2 uv;
in float highlight;
uniform vec4 baseColor;
uniform sampler2D baseTexture;
uniform vec3 eye;
uniform vec3 lightUp;
uniform float figureTint;
out vec4 fragColor;

void main()
{
    vec3 v = normalize(eye - worldPos);
    vec3 n = normalize(worldNormal);
    if (dot(n, v) < 0.0)
        n = -n;  // inside faces of open meshes light as well
    vec3 key = normalize(v + lightUp * 0.8);
    vec3 fill = normalize(-v + lightUp * 0.3);
    float diffuse = 0.72 * max(dot(n, key), 0.0) + 0.18 * max(dot(n, fill), 0.0) + 0.22;
    float specular = 0.18 * pow(max(dot(n, normalize(key + v)), 0.0), 32.0);
    vec3 albedo = baseColor.rgb * texture(baseTexture, uv).rgb;
    vec3 colour = albedo * diffuse + vec3(specular);
    colour = mix(colour, vec3(1.0, 0.84, 0.25), clamp(highlight, 0.0, 1.0) * 0.65);
    colour = mix(colour, vec3(1.0, 0.6, 0.2), figureTint);
    fragColor = vec4(colour, 1.0);
}
)";

// Position must be array 0, which compatibility contexts draw from; the
// others keep clear of the arrays 1 and 2 that a QPainter on the same
// context uses.
enum Attribute { Position = 0, Normal = 3, TexCoord, Joints, Weights };
// unbindMesh() walks this list, so an attribute that bindMesh() enables has to be listed here to
// be switched off again.
const int Attributes[] = {Position, Normal, TexCoord, Joints, Weights};

// Array 0 as a QPainter left it: its GL engine remembers the pointer it set
// and would draw from ours.
class SavedArrayZero
{
public:
    // Has to run before anything rebinds array 0 or GL_ARRAY_BUFFER, since it reads whatever is
    // current at that moment.
    explicit SavedArrayZero(QOpenGLFunctions *gl) : m_gl(gl)
    {
        gl->glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &m_bound);
        gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &m_enabled);
        gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &m_size);
        gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_TYPE, &m_type);
        gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &m_normalized);
        gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &m_stride);
        gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &m_buffer);
        gl->glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &m_pointer);
    }
    ~SavedArrayZero()
    {
        // glVertexAttribPointer takes its buffer from the current GL_ARRAY_BUFFER binding, so the
        // array's own buffer is bound first. The general binding, which may be a different buffer,
        // is put back last.
        m_gl->glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_buffer));
        m_gl->glVertexAttribPointer(0, m_size, GLenum(m_type), GLboolean(m_normalized), m_stride, m_pointer);
        if (m_enabled)
            m_gl->glEnableVertexAttribArray(0);
        else
            m_gl->glDisableVertexAttribArray(0);
        m_gl->glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_bound));
    }

private:
    QOpenGLFunctions *m_gl;
    GLint m_bound = 0, m_enabled = 0, m_size = 4, m_type = GL_FLOAT, m_normalized = 0, m_stride = 0, m_buffer = 0;
    void *m_pointer = nullptr;
};

// Smooth normals from the faces, for a mesh that brings none.
QVector<KxVec3> faceNormals(const KxMesh &mesh, const QVector<quint32> &indices)
{
    QVector<KxVec3> normals(mesh.positions.size(), KxVec3(0.0f, 0.0f, 0.0f));
    // Indices must already be checked against the vertex count, as upload() does; a trailing one
    // or two that make no full triangle are ignored.
    for (int i = 0; i + 2 < indices.size(); i += 3) {
        const KxVec3 &a = mesh.positions.at(int(indices.at(i)));
        const KxVec3 &b = mesh.positions.at(int(indices.at(i + 1)));
        const KxVec3 &c = mesh.positions.at(int(indices.at(i + 2)));
        // Left unnormalized on purpose of weighting: the cross product's length is twice the
        // triangle's area, so large faces pull a shared vertex's normal more than slivers do.
        const KxVec3 n = (b - a).cross(c - a);
        for (int k = 0; k < 3; ++k)
            normals[int(indices.at(i + k))] += n;
    }
    for (KxVec3 &n : normals) {
        // A zero sum comes from a vertex in no triangle, or from faces that cancel out; it gets a
        // fixed unit normal so that the shader has a direction to work with.
        if (n.normalize() == 0.0f)
            n = KxVec3(0.0f, 1.0f, 0.0f);
    }
    return normals;
}

// Mesa's CPU renderer shades vertices in batches of 341 triangles and, when
// a batch's indices span a short range, shades that range whole; GPUs keep
// a small cache of recent vertices. Both shade each vertex about once when
// triangles come in compact patches whose vertices are numbered together.
// Grows patches of whole batches over shared vertices and numbers vertices
// in first use; fills `order` (new number to old) and rewrites `indices`.
void clusterTriangles(int vertexCount, QVector<quint32> &indices, QVector<quint32> &order)
{
    const int BatchTriangles = 341;
    const int triangles = indices.size() / 3;
    // Triangles around each vertex.
    QVector<int> first(vertexCount + 1, 0);
    // Counts go one slot up so that the running sum turns them into start offsets. For triangles 0
    // 1 2 and 2 1 3 the counts 1 2 2 1 become first = 0 1 3 5 6, and around = 0, 0 1, 0 1, 1:
    // vertex v owns the entries from first[v] up to first[v + 1].
    for (quint32 v : qAsConst(indices))
        ++first[int(v) + 1];
    for (int v = 0; v < vertexCount; ++v)
        first[v + 1] += first[v];
    QVector<int> around(indices.size());
    // A second copy serves as the write position for each vertex, because first is still needed
    // unchanged as the table of range ends.
    QVector<int> fill = first;
    for (int i = 0; i < indices.size(); ++i)
        around[fill[int(indices.at(i))]++] = i / 3;

    // A triangle once queued is in the patch being grown: the queue never
    // holds more than a batch. Each vertex's list is scanned from where its
    // last scan stopped, so a vertex shared by thousands of triangles (a
    // fan) costs no more than their number.
    QVector<bool> placed(triangles, false);
    QVector<int> scan = first;
    QVector<int> sequence;
    sequence.reserve(triangles);
    QVector<int> queue;
    int seed = 0;
    while (sequence.size() < triangles) {
        // Cannot run past the end: each queue is emptied into sequence before this point, so a
        // sequence shorter than the triangle count means an unplaced triangle remains. seed never
        // moves back, which keeps the whole search linear.
        while (placed.at(seed))
            ++seed;
        queue.clear();
        queue.append(seed);
        placed[seed] = true;
        // Breadth-first growth: the queue lengthens while it is walked. Once it holds a full batch
        // no more neighbours join, but those already queued are still emitted. A connected piece
        // smaller than a batch just ends its patch early.
        for (int head = 0; head < queue.size(); ++head) {
            const int tri = queue.at(head);
            sequence.append(tri);
            for (int k = 0; k < 3 && queue.size() < BatchTriangles; ++k) {
                const int v = int(indices.at(tri * 3 + k));
                // A reference, so the advance is kept for later patches. Entries passed over were
                // already placed, and the loop stops before looking at an entry it has no room
                // for, so none is lost.
                int &a = scan[v];
                for (; a < first.at(v + 1) && queue.size() < BatchTriangles; ++a) {
                    const int next = around.at(a);
                    if (!placed.at(next)) {
                        placed[next] = true;
                        queue.append(next);
                    }
                }
            }
        }
    }

    // -1 marks a vertex not met yet; the wider signed type leaves room for it beside the index
    // values.
    QVector<qint64> renumbered(vertexCount, -1);
    order.clear();
    order.reserve(vertexCount);
    QVector<quint32> out;
    out.reserve(indices.size());
    for (int tri : qAsConst(sequence)) {
        for (int k = 0; k < 3; ++k) {
            const quint32 v = indices.at(tri * 3 + k);
            if (renumbered.at(int(v)) < 0) {
                renumbered[int(v)] = order.size();
                order.append(v);
            }
            out.append(quint32(renumbered.at(int(v))));
        }
    }
    // Vertices no triangle uses still go up, for the read-back.
    for (int v = 0; v < vertexCount; ++v) {
        // After this, order holds each vertex exactly once, so buffers filled through it have
        // vertexCount entries and captureDeformed() can fill every slot of its result.
        if (renumbered.at(v) < 0)
            order.append(quint32(v));
    }
    indices = out;
}

}

// A mesh as the GPU holds it. Positions and normals sit apart from the rest
// because morphs change them.
struct KxMeshRenderer::GpuMesh
{
    // What the upload was made from, to notice a mesh whose data changed.
    const void *positionData = nullptr;
    // These addresses are only compared with the mesh's current ones, not read through.
    const void *indexData = nullptr;
    const void *jointData = nullptr;
    int vertexCount = 0;
    int jointCount = 0;
    // Zero stands for a mesh without a base colour image.
    qint64 textureKey = 0;

    GLuint shape = 0;    // positions and normals, after morphs
    GLuint rest = 0;     // texture coordinates, joints, weights
    GLuint elements = 0;
    GLuint texture = 0;
    // Counted after triangles with bad indices are dropped, so it can be smaller than the mesh's
    // own list, even zero.
    int indexCount = 0;
    // Cleared at the start of draw() and set for each mesh met; what is still false at the end is
    // freed.
    bool seen = false;

    QVector<quint32> order;       // the mesh's vertex for each one held
    QVector<KxVec3> normals;      // before morphs
    QVector<float> appliedWeights; // the morph weights the shape holds
    // False after an upload, whose new shape buffer has storage but no contents; makes bindMesh()
    // fill it even if the morph weights are unchanged.
    bool shapeValid = false;
};

KxMeshRenderer::KxMeshRenderer() = default;

KxMeshRenderer::~KxMeshRenderer()
{
    // GPU objects go with their context; only the bookkeeping is left.
    qDeleteAll(m_meshes);
}

// On failure returns false and leaves the reason in m_error.
bool KxMeshRenderer::initialize()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context) {
        m_error = QStringLiteral("no current OpenGL context");
        return false;
    }
    // The version is a pair compared major first, so 2.1 is refused and 3.0 passes. OpenGL ES is
    // refused at any version because the shaders are written in desktop GLSL.
    if (context->isOpenGLES() || context->format().version() < qMakePair(3, 0)) {
        m_error = QStringLiteral("OpenGL %1.%2 is too old; 3.0 is needed")
                      .arg(context->format().majorVersion())
                      .arg(context->format().minorVersion());
        return false;
    }
    // The two programs differ only in that the capture one records worldPos, so a read-back runs
    // the same vertex code as the picture.
    auto build = [this](std::unique_ptr<QOpenGLShaderProgram> *program, bool capture) {
        *program = std::make_unique<QOpenGLShaderProgram>();
        QOpenGLShaderProgram *p = program->get();
        if (!p->addShaderFromSourceCode(QOpenGLShader::Vertex, VertexShader)
            || !p->addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentShader)) {
            m_error = p->log();
            return false;
        }
        // Attribute locations, like the recorded varyings below, take effect at link time and so
        // must be set before link().
        p->bindAttributeLocation("position", Position);
        p->bindAttributeLocation("normal", Normal);
        p->bindAttributeLocation("texCoord", TexCoord);
        p->bindAttributeLocation("joints", Joints);
        p->bindAttributeLocation("weights", Weights);
        if (capture) {
            const char *varyings[] = {"worldPos"};
            QOpenGLContext::currentContext()->extraFunctions()->glTransformFeedbackVaryings(
                p->programId(), 1, varyings, GL_INTERLEAVED_ATTRIBS);
        }
        if (!p->link()) {
            m_error = p->log();
            return false;
        }
        return true;
    };
    if (!build(&m_program, false) || !build(&m_capture, true))
        return false;

    QOpenGLFunctions *gl = context->functions();
    gl->glGenTextures(1, &m_skinTexture);
    gl->glBindTexture(GL_TEXTURE_2D, m_skinTexture);
    // The default minifying filter expects mipmaps, and a texture without them is incomplete and
    // does not give its texels. NEAREST makes the single level enough.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The shader multiplies the texture by baseColor, so one white texel lets an untextured mesh
    // show its plain colour without a second shader path.
    const quint32 white = 0xffffffffu;
    gl->glGenTextures(1, &m_whiteTexture);
    gl->glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Call it with the context current to free the GPU objects; without one only the bookkeeping goes.
// With both programs reset, draw() and captureDeformed() return at once until initialize() is run
// again.
void KxMeshRenderer::release()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    QOpenGLFunctions *gl = context ? context->functions() : nullptr;
    for (GpuMesh *gpu : qAsConst(m_meshes)) {
        if (gl) {
            GLuint buffers[] = {gpu->shape, gpu->rest, gpu->elements};
            gl->glDeleteBuffers(3, buffers);
            if (gpu->texture)
                gl->glDeleteTextures(1, &gpu->texture);
        }
        delete gpu;
    }
    m_meshes.clear();
    if (gl) {
        GLuint textures[] = {m_skinTexture, m_whiteTexture};
        gl->glDeleteTextures(2, textures);
    }
    m_skinTexture = m_whiteTexture = 0;
    m_program.reset();
    m_capture.reset();
}

// Builds the matrix from the camera's own functions, so meshes land on the same pixels that
// toScreen() gives. The result is column-major, ready for glUniformMatrix4fv without transposing.
void KxMeshRenderer::viewProjection(const KxViewportCamera &camera, const QSize &viewSize, float out[16])
{
    // The camera is affine: its columns come from the images of the axes.
    const KxVec3 o = camera.toCamera(KxVec3(0.0f, 0.0f, 0.0f));
    const KxVec3 axes[3] = {camera.toCamera(KxVec3(1.0f, 0.0f, 0.0f)) - o,
                            camera.toCamera(KxVec3(0.0f, 1.0f, 0.0f)) - o,
                            camera.toCamera(KxVec3(0.0f, 0.0f, 1.0f)) - o};
    // The pixel focal length, from where a point one metre ahead lands.
    const QPointF centre = camera.toScreen(KxVec3(0.0f, 0.0f, 1.0f), viewSize);
    // Screen y grows downwards, so the point one unit up has the smaller y and the sign is turned.
    // With the centre at y 300 and the point at y -100, focal is 400 pixels.
    const float focal = float(camera.toScreen(KxVec3(0.0f, 1.0f, 1.0f), viewSize).y() - centre.y()) * -1.0f;
    const float w = float(qMax(1, viewSize.width()));
    const float h = float(qMax(1, viewSize.height()));
    const float n = KxViewportCamera::nearPlane();
    const float f = FarPlane;
    // Clip rows for camera space (x right, y up, z depth ahead).
    const float sx = 2.0f * focal / w;
    // Scales pixels to the clip range of -1 to 1. With focal 400 and height 600 this is 1.333, so
    // a point 0.75 up at depth 1 reaches exactly 1, the top edge.
    const float sy = 2.0f * focal / h;
    // Chosen so that a * z + b divided by z is -1 at the near plane and 1 at the far one: at z = n
    // the sum is -n, at z = f it is f.
    const float a = (f + n) / (f - n);
    const float b = -2.0f * f * n / (f - n);
    float rows[4][4];
    // Each column is the camera-space image of one world axis, scaled per clip row. The last row
    // is the bare depth, which makes the GPU's divide by w the perspective divide.
    for (int c = 0; c < 3; ++c) {
        rows[0][c] = sx * axes[c].x();
        rows[1][c] = sy * axes[c].y();
        rows[2][c] = a * axes[c].z();
        rows[3][c] = axes[c].z();
    }
    rows[0][3] = sx * o.x();
    rows[1][3] = sy * o.y();
    rows[2][3] = a * o.z() + b;
    rows[3][3] = o.z();
    // Written column by column, so rows[0][3] lands in out[12]. Unlike the pose matrices, which
    // the shader reads by rows, this one reaches GLSL in its usual orientation and multiplies from
    // the left.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = rows[r][c];
}

// Returns the mesh's GPU copy, making or refilling it when the comparison below finds a
// difference. The map owns the result. Callers check KxMeshPicker::isDrawable() first, since the
// per-vertex lists are read here by index.
KxMeshRenderer::GpuMesh *KxMeshRenderer::upload(const KxMesh *mesh)
{
    GpuMesh *gpu = m_meshes.value(mesh);
    const int n = mesh->positions.size();
    const qint64 textureKey = mesh->baseColorTexture.isNull() ? 0 : mesh->baseColorTexture.cacheKey();
    // Compares addresses and counts, not contents, so an unchanged mesh costs no pass over its
    // vertices. The joint count matters because influences of joints beyond it are zeroed in the
    // buffer.
    if (gpu && gpu->positionData == mesh->positions.constData() && gpu->vertexCount == n
        && gpu->indexData == mesh->indices.constData() && gpu->jointData == mesh->jointIndices.constData()
        && gpu->jointCount == mesh->joints.size() && gpu->textureKey == textureKey)
        return gpu;

    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    if (!gpu) {
        gpu = new GpuMesh;
        m_meshes.insert(mesh, gpu);
        GLuint buffers[3];
        gl->glGenBuffers(3, buffers);
        gpu->shape = buffers[0];
        gpu->rest = buffers[1];
        gpu->elements = buffers[2];
    }
    gpu->positionData = mesh->positions.constData();
    gpu->indexData = mesh->indices.constData();
    gpu->jointData = mesh->jointIndices.constData();
    gpu->vertexCount = n;
    gpu->jointCount = mesh->joints.size();
    gpu->textureKey = textureKey;
    gpu->shapeValid = false;

    // Triangles that name a vertex the mesh lacks are left out rather than
    // read past the buffers.
    QVector<quint32> indices;
    indices.reserve(mesh->indices.size());
    for (int i = 0; i + 2 < mesh->indices.size(); i += 3) {
        const quint32 a = mesh->indices.at(i), b = mesh->indices.at(i + 1), c = mesh->indices.at(i + 2);
        if (a < quint32(n) && b < quint32(n) && c < quint32(n))
            indices << a << b << c;
    }
    gpu->indexCount = indices.size();
    // Must come before clusterTriangles(), which rewrites indices to the new numbering;
    // faceNormals() looks positions up by the mesh's own. The normals stay in mesh order, as the
    // morph offsets are.
    gpu->normals = mesh->normals.size() == n ? mesh->normals : faceNormals(*mesh, indices);
    clusterTriangles(n, indices, gpu->order);

    const bool skinned = mesh->isSkinned() && mesh->jointWeights.size() == n;
    const bool textured = mesh->texCoords.size() == n;
    // Ten floats a vertex: two texture coordinates, four joint numbers, four weights. Whatever the
    // mesh does not bring stays zero.
    QVector<float> rest(n * 10, 0.0f);
    for (int i = 0; i < n; ++i) {
        const int v = int(gpu->order.at(i));
        float *r = rest.data() + i * 10;
        if (textured) {
            r[0] = mesh->texCoords.at(v).x();
            r[1] = mesh->texCoords.at(v).y();
        }
        if (!skinned)
            continue;
        for (int j = 0; j < 4; ++j) {
            const quint16 joint = mesh->jointIndices.at(v)[j];
            // A joint the skin lacks has no say, as on the CPU.
            const bool known = joint < mesh->joints.size();
            // Joint 0 with weight 0 adds nothing to the blend, and keeps the shader's fetch inside
            // the skin texture.
            r[2 + j] = known ? float(joint) : 0.0f;
            r[6 + j] = known ? mesh->jointWeights.at(v)[j] : 0.0f;
        }
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, gpu->rest);
    gl->glBufferData(GL_ARRAY_BUFFER, rest.size() * GLsizeiptr(sizeof(float)), rest.constData(), GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ARRAY_BUFFER, gpu->shape);
    // Only reserves storage; bindMesh() writes the contents, because shapeValid is false now.
    gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * 6 * GLsizeiptr(sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->elements);
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * GLsizeiptr(sizeof(quint32)), indices.constData(),
                     GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    if (gpu->texture) {
        gl->glDeleteTextures(1, &gpu->texture);
        gpu->texture = 0;
    }
    if (textureKey) {
        // Row 0 of the image is v = 0, as glTF has it.
        const QImage image = mesh->baseColorTexture.convertToFormat(QImage::Format_RGBA8888);
        gl->glGenTextures(1, &gpu->texture);
        gl->glBindTexture(GL_TEXTURE_2D, gpu->texture);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        // Pixel store state belongs to the context and may have been changed elsewhere. Four fits
        // QImage, whose scan lines are aligned to 32 bits.
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image.constBits());
        // The mipmap filter set above needs the full chain of levels; with level 0 alone the
        // texture would be incomplete.
        gl->glGenerateMipmap(GL_TEXTURE_2D);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
    }
    return gpu;
}

// Expects program to be bound already, since uniforms go to the current program. Sets all that a
// draw call needs except the element buffer and the uniforms its callers own, and unbindMesh()
// must follow the draw.
void KxMeshRenderer::bindMesh(QOpenGLShaderProgram *program, GpuMesh *gpu, const KxMesh *mesh, KxNode *owner,
                              KxTime t)
{
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    const int n = gpu->vertexCount;

    // Morphs on the CPU, and only when their weights moved: a face's targets
    // touch few vertices, and most frames change none.
    const QVector<float> weights = mesh->morphWeights(t);
    if (!gpu->shapeValid || weights != gpu->appliedWeights) {
        // Starts from the unmorphed data each time, so offsets do not pile up: going from weight
        // 0.5 to 0.7 gives the base plus 0.7 of the offset, not 1.2.
        QVector<KxVec3> positions = mesh->positions;
        QVector<KxVec3> normals = gpu->normals;
        bool bentNormals = false;
        // A target without a weight, or a weight without a target, is ignored, and an offset list
        // of the wrong length is skipped below.
        for (int k = 0; k < mesh->morphTargets.size() && k < weights.size(); ++k) {
            const float w = weights.at(k);
            const KxMeshMorphTarget &target = mesh->morphTargets.at(k);
            if (w == 0.0f)
                continue;
            if (target.positionOffsets.size() == n) {
                for (int v = 0; v < n; ++v)
                    positions[v] += target.positionOffsets.at(v) * w;
            }
            if (target.normalOffsets.size() == n) {
                bentNormals = true;
                for (int v = 0; v < n; ++v)
                    normals[v] += target.normalOffsets.at(v) * w;
            }
        }
        if (bentNormals) {
            for (KxVec3 &normal : normals)
                normal.normalize();
        }
        QVector<float> shape(n * 6);
        for (int i = 0; i < n; ++i) {
            // Morphing was done in mesh order; here the vertices are put into the GPU's order,
            // position then normal, six floats each.
            const int v = int(gpu->order.at(i));
            std::memcpy(shape.data() + i * 6, positions.at(v).getValue(), 3 * sizeof(float));
            std::memcpy(shape.data() + i * 6 + 3, normals.at(v).getValue(), 3 * sizeof(float));
        }
        gl->glBindBuffer(GL_ARRAY_BUFFER, gpu->shape);
        gl->glBufferSubData(GL_ARRAY_BUFFER, 0, shape.size() * GLsizeiptr(sizeof(float)), shape.constData());
        gpu->appliedWeights = weights;
        gpu->shapeValid = true;
    }

    // The same test as in upload(): a mesh it treated as unskinned has zero weights in its buffer
    // and must take the rigid path, or all its points would collapse to the origin.
    const bool skinned = mesh->isSkinned() && mesh->jointWeights.size() == n;
    program->setUniformValue("skinned", skinned ? 1 : 0);
    gl->glActiveTexture(GL_TEXTURE1);
    // One skin texture serves all meshes and is refilled for each skinned one, so a mesh has to be
    // drawn before the next is bound.
    gl->glBindTexture(GL_TEXTURE_2D, m_skinTexture);
    if (skinned) {
        const QVector<KxMatrix4> skin = mesh->skinMatrices(t);
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Each matrix fills one texture row of four RGBA texels, so joint 5 is row 5 and its texel
        // 1 holds the matrix's second row.
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, skin.size(), 0, GL_RGBA, GL_FLOAT, skin.constData());
    } else {
        KxMatrix4 rigid;
        // An attach node takes precedence over the node that carries the object.
        if (KxNode *node = mesh->attachNode ? mesh->attachNode.data() : owner)
            rigid = node->getWorldTransform(t);
        // Passed without transposing, so GLSL's rigid[0] is the matrix's first row, the same
        // layout as the texels of a joint.
        gl->glUniformMatrix4fv(program->uniformLocation("rigid"), 1, GL_FALSE, rigid.value());
    }
    program->setUniformValue("skin", 1);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, gpu->texture ? gpu->texture : m_whiteTexture);
    program->setUniformValue("baseTexture", 0);
    const QColor base = mesh->baseColor;
    program->setUniformValue("baseColor", QVector4D(float(base.redF()), float(base.greenF()), float(base.blueF()), 1.0f));

    // An attribute pointer remembers the buffer bound when it is set, so shape must be bound for
    // these two arrays and rest for the three after them. That is also why the binding can be
    // dropped at the end.
    gl->glBindBuffer(GL_ARRAY_BUFFER, gpu->shape);
    program->enableAttributeArray(Position);
    program->enableAttributeArray(Normal);
    gl->glVertexAttribPointer(Position, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    gl->glVertexAttribPointer(Normal, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<const void *>(3 * sizeof(float)));
    gl->glBindBuffer(GL_ARRAY_BUFFER, gpu->rest);
    program->enableAttributeArray(TexCoord);
    program->enableAttributeArray(Joints);
    program->enableAttributeArray(Weights);
    // The stride is 40 bytes, with texture coordinates at byte 0, joints at 8 and weights at 24,
    // matching the layout written in upload().
    gl->glVertexAttribPointer(TexCoord, 2, GL_FLOAT, GL_FALSE, 10 * sizeof(float), nullptr);
    gl->glVertexAttribPointer(Joints, 4, GL_FLOAT, GL_FALSE, 10 * sizeof(float),
                              reinterpret_cast<const void *>(2 * sizeof(float)));
    gl->glVertexAttribPointer(Weights, 4, GL_FLOAT, GL_FALSE, 10 * sizeof(float),
                              reinterpret_cast<const void *>(6 * sizeof(float)));
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Also switches off array 0; the callers' SavedArrayZero restores its former state when they
// return.
void KxMeshRenderer::unbindMesh(QOpenGLShaderProgram *program)
{
    for (int a : Attributes)
        program->disableAttributeArray(a);
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    gl->glActiveTexture(GL_TEXTURE1);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}

// The camera works in viewSize, while framebufferSize sets the viewport in real pixels; the two
// can differ, as with 800 x 600 over 1600 x 1200 on a high-density display.
void KxMeshRenderer::draw(const KxViewportCamera &camera, const QSize &viewSize, const QSize &framebufferSize,
                          KxTime t, const KxNode *selection)
{
    if (!m_program)
        return;
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    // Lives until the function returns, so the restore comes after the last mesh.
    const SavedArrayZero saved(gl);
    for (GpuMesh *gpu : qAsConst(m_meshes))
        gpu->seen = false;

    float viewProj[16];
    viewProjection(camera, viewSize, viewProj);
    const KxVec3 eye = camera.eye();
    // The step from the view's centre to the middle of its top edge, both at depth 1, is the
    // camera's up direction in world space.
    const KxVec3 up = camera.unproject(QPointF(viewSize.width() * 0.5, 0.0), 1.0f, viewSize)
        - camera.unproject(QPointF(viewSize.width() * 0.5, viewSize.height() * 0.5), 1.0f, viewSize);
    KxVec3 lightUp = up;
    lightUp.normalize();

    gl->glViewport(0, 0, framebufferSize.width(), framebufferSize.height());
    gl->glEnable(GL_DEPTH_TEST);
    gl->glDepthFunc(GL_LESS);
    // glClear leaves the depth buffer alone while depth writes are masked, so the mask is opened
    // before the clear.
    gl->glDepthMask(GL_TRUE);
    gl->glClear(GL_DEPTH_BUFFER_BIT);
    gl->glDisable(GL_BLEND);
    // Both sides of a face are drawn; the fragment shader turns the normals of those seen from
    // behind.
    gl->glDisable(GL_CULL_FACE);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glDisable(GL_STENCIL_TEST);

    m_program->bind();
    gl->glUniformMatrix4fv(m_program->uniformLocation("viewProj"), 1, GL_FALSE, viewProj);
    m_program->setUniformValue("eye", QVector3D(eye.x(), eye.y(), eye.z()));
    m_program->setUniformValue("lightUp", QVector3D(lightUp.x(), lightUp.y(), lightUp.z()));

    const KxSkeleton *selectedFigure = selection ? selection->getSkeleton() : nullptr;
    const QList<KxNode *> nodes = kxScene->getNodes();
    for (KxNode *node : nodes) {
        KxObject *object = node ? node->getObject() : nullptr;
        // A hidden node's meshes are not marked as seen, so their buffers are freed below unless
        // another node shows them, and they are uploaded afresh when shown again.
        if (!object || node->isHidden())
            continue;
        for (int i = 0; i < object->getNumMeshes(); ++i) {
            const KxMesh *mesh = object->getMesh(i);
            if (!mesh || !KxMeshPicker::isDrawable(*mesh) || mesh->indices.isEmpty())
                continue;
            GpuMesh *gpu = upload(mesh);
            // Marked before the test for triangles, so a mesh with no usable ones keeps its entry
            // instead of being uploaded again each frame.
            gpu->seen = true;
            if (gpu->indexCount == 0)
                continue;
            // -1 tells the shader that no joint is selected. Should the selection occur twice in
            // the list, the last place counts.
            int selectedJoint = -1;
            for (int j = 0; selection && j < mesh->joints.size(); ++j) {
                if (mesh->joints.at(j) == selection)
                    selectedJoint = j;
            }
            // The whole-figure tint needs the skeleton node itself to be selected; selecting one
            // of its joints gives only the weighted highlight.
            const bool figureSelected = selectedFigure && selection == selectedFigure
                && node->getSkeleton() == selectedFigure;
            m_program->setUniformValue("selectedJoint", float(selectedJoint));
            m_program->setUniformValue("figureTint", figureSelected ? 0.22f : 0.0f);
            bindMesh(m_program.get(), gpu, mesh, node, t);
            gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->elements);
            gl->glDrawElements(GL_TRIANGLES, gpu->indexCount, GL_UNSIGNED_INT, nullptr);
            gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            unbindMesh(m_program.get());
        }
    }
    m_program->release();
    // What a QPainter draws next goes over the meshes, whatever depth test
    // or clip it uses.
    gl->glClear(GL_DEPTH_BUFFER_BIT);
    gl->glDisable(GL_DEPTH_TEST);

    // Meshes gone from the scene free their buffers; a mesh deleted and
    // another made at its address is caught by upload()'s comparison.
    for (auto it = m_meshes.begin(); it != m_meshes.end();) {
        GpuMesh *gpu = it.value();
        if (gpu->seen) {
            ++it;
            continue;
        }
        GLuint buffers[] = {gpu->shape, gpu->rest, gpu->elements};
        gl->glDeleteBuffers(3, buffers);
        if (gpu->texture)
            gl->glDeleteTextures(1, &gpu->texture);
        delete gpu;
        // erase() returns the following entry, which keeps the walk valid while removing.
        it = m_meshes.erase(it);
    }
}

// Gives the world-space position of each vertex in the mesh's own order, or an empty list when
// there is no capture program, the mesh is null or not drawable, or the buffer cannot be mapped. A
// mesh outside the scene keeps its GPU copy until the next draw().
QVector<KxVec3> KxMeshRenderer::captureDeformed(const KxMesh *mesh, KxNode *owner, KxTime t)
{
    QVector<KxVec3> out;
    if (!m_capture || !mesh || !KxMeshPicker::isDrawable(*mesh))
        return out;
    QOpenGLContext *context = QOpenGLContext::currentContext();
    QOpenGLFunctions *gl = context->functions();
    QOpenGLExtraFunctions *extra = context->extraFunctions();
    const SavedArrayZero saved(gl);
    GpuMesh *gpu = upload(mesh);
    const int n = gpu->vertexCount;

    GLuint feedback = 0;
    gl->glGenBuffers(1, &feedback);
    gl->glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, feedback);
    gl->glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(n) * 3 * GLsizeiptr(sizeof(float)), nullptr,
                     GL_STATIC_READ);

    m_capture->bind();
    // worldPos is recorded before viewProj is applied, so the matrix has no effect on the result.
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl->glUniformMatrix4fv(m_capture->uniformLocation("viewProj"), 1, GL_FALSE, identity);
    m_capture->setUniformValue("selectedJoint", -1.0f);
    bindMesh(m_capture.get(), gpu, mesh, owner, t);
    // Stops the pipeline after the vertex stage, so nothing is painted into the framebuffer.
    gl->glEnable(GL_RASTERIZER_DISCARD);
    extra->glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedback);
    // Points without an element buffer run each vertex once, in buffer order, including those no
    // triangle uses. The mode given here has to agree with the one in glDrawArrays.
    extra->glBeginTransformFeedback(GL_POINTS);
    gl->glDrawArrays(GL_POINTS, 0, n);
    extra->glEndTransformFeedback();
    gl->glDisable(GL_RASTERIZER_DISCARD);
    unbindMesh(m_capture.get());
    m_capture->release();

    out.resize(n);
    if (const void *data = extra->glMapBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0,
                                                   GLsizeiptr(n) * 3 * GLsizeiptr(sizeof(float)), GL_MAP_READ_BIT)) {
        const float *f = static_cast<const float *>(data);
        // Undoes the renumbering: with order 2 0 1, the first captured point belongs to the mesh's
        // vertex 2.
        for (int i = 0; i < n; ++i)
            out[int(gpu->order.at(i))] = KxVec3(f[i * 3], f[i * 3 + 1], f[i * 3 + 2]);
        extra->glUnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
    } else {
        // Empties the list so that a failed mapping is not mistaken for n real positions.
        out.clear();
    }
    extra->glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    gl->glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    gl->glDeleteBuffers(1, &feedback);
    return out;
}
