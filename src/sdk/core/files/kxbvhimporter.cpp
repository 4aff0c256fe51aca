#include "kxbvhimporter.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

namespace {

// Longer lines are taken for a damaged file rather than buffered whole.
const int kMaxLineLength = 64 * 1024 * 1024;
const int kReadChunk = 256 * 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool keyword(const QByteArray &token, const char *word)
{
    return qstricmp(token.constData(), word) == 0;
}

// Parses a whole token as a finite number; a leading '+' is allowed.
bool parseNumber(const char *begin, const char *end, double *value)
{
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    const std::from_chars_result r = std::from_chars(begin, end, *value);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(*value);
}

bool parseNumber(const QByteArray &token, double *value)
{
    return parseNumber(token.constData(), token.constData() + token.size(), value);
}

// Hands out the lines of a device one by one, without their line ends,
// reading it in chunks.
class LineReader
{
public:
    explicit LineReader(QIODevice *device) : m_device(device) {}

    bool next(const char **begin, const char **end)
    {
        while (true) {
            const int newline = m_buffer.indexOf('\n', m_pos);
            if (newline >= 0) {
                take(newline, begin, end);
                m_pos = newline + 1;
                return true;
            }
            if (m_atEnd) {
                if (m_pos >= m_buffer.size())
                    return false;
                take(m_buffer.size(), begin, end);
                m_pos = m_buffer.size();
                return true;
            }
            fill();
            if (!m_error.isEmpty())
                return false;
        }
    }

    int lineNumber() const { return m_line; }
    QString error() const { return m_error; }

private:
    void take(int stop, const char **begin, const char **end)
    {
        ++m_line;
        *begin = m_buffer.constData() + m_pos;
        *end = m_buffer.constData() + stop;
        if (*end > *begin && (*end)[-1] == '\r')
            --*end;
    }

    void fill()
    {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
        if (m_buffer.size() > kMaxLineLength) {
            m_error = QStringLiteral("line %1 is too long").arg(m_line + 1);
            return;
        }
        const int had = m_buffer.size();
        m_buffer.resize(had + kReadChunk);
        const qint64 got = m_device->read(m_buffer.data() + had, kReadChunk);
        m_buffer.resize(had + int(qMax<qint64>(got, 0)));
        if (got < 0)
            m_error = QStringLiteral("cannot be read: %1").arg(m_device->errorString());
        else if (got == 0)
            m_atEnd = true;
    }

    QIODevice *m_device;
    QByteArray m_buffer;
    int m_pos = 0;
    int m_line = 0;
    bool m_atEnd = false;
    QString m_error;
};

struct Token
{
    QByteArray text;
    int line = 0;
};

// The hierarchy as whitespace-separated words that remember their line.
class TokenStream
{
public:
    explicit TokenStream(LineReader *lines) : m_lines(lines) {}

    bool next(Token *token)
    {
        while (m_queue.empty()) {
            if (!readLine())
                return false;
        }
        *token = m_queue.front();
        m_queue.pop_front();
        return true;
    }

    // The words left on the line of the last token handed out.
    std::vector<Token> restOfLine(int line)
    {
        std::vector<Token> rest;
        while (!m_queue.empty() && m_queue.front().line == line) {
            rest.push_back(m_queue.front());
            m_queue.pop_front();
        }
        return rest;
    }

    void putBack(const Token &token) { m_queue.push_front(token); }
    bool hasMoreOnLine(int line) const { return !m_queue.empty() && m_queue.front().line == line; }
    int lineNumber() const { return m_lines->lineNumber(); }

private:
    bool readLine()
    {
        const char *p, *end;
        if (!m_lines->next(&p, &end))
            return false;
        const int line = m_lines->lineNumber();
        // A byte order mark may precede the first word.
        if (line == 1 && end - p >= 3 && QByteArray::fromRawData(p, 3) == "\xEF\xBB\xBF")
            p += 3;
        // Braces are words of their own even where nothing separates them.
        auto isBrace = [](char c) { return c == '{' || c == '}'; };
        while (p != end) {
            while (p != end && isSpace(*p))
                ++p;
            const char *start = p;
            if (p != end && isBrace(*p))
                ++p;
            else
                while (p != end && !isSpace(*p) && !isBrace(*p))
                    ++p;
            if (p != start)
                m_queue.push_back({QByteArray(start, int(p - start)), line});
        }
        return true;
    }

    LineReader *m_lines;
    std::deque<Token> m_queue;
};

struct Channel
{
    KxBone *bone;
    int axis;       // 0 = X, 1 = Y, 2 = Z
    bool position;
};

struct Block
{
    KxBone *bone;      // the joint, or the joint an End Site belongs to
    bool endSite;
    int line;          // of its ROOT, JOINT or End Site
    KxVec3 endOffset;
    bool hasChannels = false;
};

bool channelName(const QByteArray &token, int *axis, bool *position)
{
    static const char *const names[6] = {"Xposition", "Yposition", "Zposition", "Xrotation", "Yrotation", "Zrotation"};
    for (int i = 0; i < 6; ++i) {
        if (keyword(token, names[i])) {
            *axis = i % 3;
            *position = i < 3;
            return true;
        }
    }
    return false;
}

// The channels name the rotations outermost first; the host's order names
// the axis applied first. Axes the file leaves out come in the usual
// Z, X, Y places.
KxRotationOrder orderFromChannels(const QString &listed)
{
    QString axes = listed;
    for (const QChar c : QStringLiteral("ZXY")) {
        if (!axes.contains(c))
            axes += c;
    }
    std::reverse(axes.begin(), axes.end());
    KxRotationOrder order;
    KxRotationOrder::fromString(axes, &order);
    return order;
}

class Parser
{
public:
    Parser(QIODevice *device, double scale, KxTime step) : m_lines(device), m_tokens(&m_lines), m_scale(scale), m_step(step) {}

    bool parse(KxSkeleton *figure);
    QString error() const { return m_error; }
    KxTime step() const { return m_step; }
    int frameCount() const { return m_frames; }
    double frameTime() const { return m_frameTime; }

private:
    bool fail(int line, const QString &what)
    {
        if (m_error.isEmpty())
            m_error = !m_lines.error().isEmpty() ? m_lines.error() : QStringLiteral("line %1: %2").arg(line).arg(what);
        return false;
    }
    bool failAtEnd(const QString &what) { return fail(m_lines.lineNumber(), what); }

    bool readHierarchy(KxSkeleton *figure);
    bool readJointHeader(const Token &keywordToken, KxSkeleton *figure, std::vector<Block> &stack, Block *pending);
    bool readOffset(const Token &at, KxVec3 *offset);
    bool readChannels(const Token &at, Block &block);
    bool readMotion();
    bool nextNonBlankLine(const char **begin, const char **end);
    bool readFrame(int frame, const char *p, const char *end);

    LineReader m_lines;
    TokenStream m_tokens;
    double m_scale;
    KxTime m_step;
    int m_frames = 0;
    double m_frameTime = 0.0;
    QString m_error;
    std::vector<Channel> m_channels;
    std::vector<KxFloatProperty *> m_targets;
    std::vector<float> m_offsets;
    std::vector<float> m_factors;
    QHash<QString, int> m_names;  // joint name -> its line
    int m_roots = 0;
    int m_lastChannelsLine = 0;
    int m_lastChannelsCount = 0;
};

bool Parser::parse(KxSkeleton *figure)
{
    if (!readHierarchy(figure))
        return false;
    // The targets and offsets are known only now: an OFFSET may follow its
    // CHANNELS.
    for (const Channel &c : m_channels) {
        if (c.position) {
            KxFloatProperty *controls[3] = {c.bone->getXPosControl(), c.bone->getYPosControl(), c.bone->getZPosControl()};
            m_targets.push_back(controls[c.axis]);
            m_offsets.push_back(c.bone->getOrigin()[c.axis]);
            m_factors.push_back(float(m_scale));
        } else {
            KxFloatProperty *controls[3] = {c.bone->getXRotControl(), c.bone->getYRotControl(), c.bone->getZRotControl()};
            m_targets.push_back(controls[c.axis]);
            m_offsets.push_back(0.0f);
            m_factors.push_back(1.0f);
        }
    }
    return readMotion();
}

bool Parser::readHierarchy(KxSkeleton *figure)
{
    Token t;
    if (!m_tokens.next(&t))
        return failAtEnd(QStringLiteral("the file is empty"));
    if (!keyword(t.text, "HIERARCHY"))
        return fail(t.line, QStringLiteral("expected HIERARCHY, found \"%1\"").arg(QString::fromUtf8(t.text)));

    std::vector<Block> stack;
    Block pending{nullptr, false, 0, KxVec3()};
    bool awaitingBrace = false;
    while (m_tokens.next(&t)) {
        if (awaitingBrace) {
            if (t.text != "{")
                return fail(t.line, QStringLiteral("expected \"{\" after line %1, found \"%2\"")
                                        .arg(pending.line).arg(QString::fromUtf8(t.text)));
            stack.push_back(pending);
            awaitingBrace = false;
            continue;
        }
        const bool inJoint = !stack.empty() && !stack.back().endSite;
        int axis;
        bool position;
        if (keyword(t.text, "ROOT") || keyword(t.text, "JOINT")) {
            if (!readJointHeader(t, figure, stack, &pending))
                return false;
            awaitingBrace = true;
        } else if (keyword(t.text, "End")) {
            Token site;
            if (!m_tokens.next(&site) || !keyword(site.text, "Site"))
                return fail(t.line, QStringLiteral("\"End\" must be followed by \"Site\""));
            if (!inJoint)
                return fail(t.line, QStringLiteral("an End Site must be inside a joint"));
            pending = Block{stack.back().bone, true, t.line, KxVec3()};
            awaitingBrace = true;
        } else if (t.text == "{") {
            return fail(t.line, QStringLiteral("\"{\" opens no ROOT, JOINT or End Site"));
        } else if (t.text == "}") {
            if (stack.empty())
                return fail(t.line, QStringLiteral("\"}\" closes no block (unbalanced braces)"));
            const Block done = stack.back();
            stack.pop_back();
            if (done.endSite) {
                QVector<KxVec3> ends = done.bone->getEnds();
                ends.append(done.endOffset);
                done.bone->setEnds(ends);
            }
        } else if (keyword(t.text, "OFFSET")) {
            if (stack.empty())
                return fail(t.line, QStringLiteral("OFFSET outside a joint"));
            KxVec3 offset;
            if (!readOffset(t, &offset))
                return false;
            if (stack.back().endSite)
                stack.back().endOffset = offset;
            else
                stack.back().bone->setOrigin(offset);
        } else if (keyword(t.text, "CHANNELS")) {
            if (!inJoint)
                return fail(t.line, QStringLiteral("CHANNELS outside a joint"));
            if (!readChannels(t, stack.back()))
                return false;
        } else if (keyword(t.text, "MOTION")) {
            if (!stack.empty())
                return fail(t.line, QStringLiteral("MOTION inside the block opened at line %1 (unbalanced braces)")
                                        .arg(stack.back().line));
            if (m_tokens.hasMoreOnLine(t.line))
                return fail(t.line, QStringLiteral("unexpected words after MOTION"));
            if (m_roots == 0)
                return fail(t.line, QStringLiteral("the hierarchy has no ROOT"));
            return true;
        } else if (channelName(t.text, &axis, &position) && m_lastChannelsLine > 0) {
            return fail(t.line, QStringLiteral("the CHANNELS at line %1 lists more channels than its count %2")
                                    .arg(m_lastChannelsLine).arg(m_lastChannelsCount));
        } else {
            return fail(t.line, QStringLiteral("unexpected \"%1\"").arg(QString::fromUtf8(t.text)));
        }
    }
    if (!m_lines.error().isEmpty())
        return failAtEnd(QString());
    if (awaitingBrace)
        return failAtEnd(QStringLiteral("the file ends before the \"{\" of line %1").arg(pending.line));
    if (!stack.empty())
        return failAtEnd(QStringLiteral("the file ends inside the block opened at line %1 (unbalanced braces)")
                             .arg(stack.back().line));
    if (m_roots == 0)
        return failAtEnd(QStringLiteral("the hierarchy has no ROOT"));
    // A hierarchy without MOTION is a figure without animation.
    return true;
}

bool Parser::readJointHeader(const Token &at, KxSkeleton *figure, std::vector<Block> &stack, Block *pending)
{
    const bool root = keyword(at.text, "ROOT");
    if (root && !stack.empty())
        return fail(at.line, QStringLiteral("ROOT inside the block opened at line %1").arg(stack.back().line));
    if (!root && stack.empty())
        return fail(at.line, QStringLiteral("JOINT outside a ROOT"));
    if (!root && stack.back().endSite)
        return fail(at.line, QStringLiteral("JOINT inside an End Site"));

    // The name is the rest of the line, punctuation and spaces included; a
    // brace on the same line opens the block.
    std::vector<Token> words = m_tokens.restOfLine(at.line);
    if (!words.empty() && words.back().text == "{") {
        m_tokens.putBack(words.back());
        words.pop_back();
    }
    QByteArray joined;
    for (const Token &w : words)
        joined += (joined.isEmpty() ? "" : " ") + w.text;
    const QString name = QString::fromUtf8(joined);
    if (name.isEmpty())
        return fail(at.line, QStringLiteral("%1 without a name").arg(root ? QStringLiteral("ROOT") : QStringLiteral("JOINT")));
    if (m_names.contains(name))
        return fail(at.line, QStringLiteral("a second joint named \"%1\" (the first is at line %2)")
                                 .arg(name).arg(m_names.value(name)));
    m_names.insert(name, at.line);

    auto *bone = new KxBone(name);
    bone->setParentBone(root ? nullptr : stack.back().bone);
    figure->addBone(bone);
    if (root)
        ++m_roots;
    *pending = Block{bone, false, at.line, KxVec3()};
    return true;
}

bool Parser::readOffset(const Token &at, KxVec3 *offset)
{
    for (int i = 0; i < 3; ++i) {
        Token n;
        if (!m_tokens.next(&n))
            return failAtEnd(QStringLiteral("the OFFSET of line %1 is cut short").arg(at.line));
        double v;
        if (!parseNumber(n.text, &v) || !std::isfinite(float(v * m_scale)))
            return fail(n.line, QStringLiteral("\"%1\" is not a number").arg(QString::fromUtf8(n.text)));
        (*offset)[i] = float(v * m_scale);
    }
    return true;
}

bool Parser::readChannels(const Token &at, Block &block)
{
    if (block.hasChannels)
        return fail(at.line, QStringLiteral("a second CHANNELS for joint \"%1\"").arg(block.bone->getName()));
    block.hasChannels = true;
    Token n;
    double count = -1.0;
    if (!m_tokens.next(&n) || !parseNumber(n.text, &count) || count < 0 || count > 6 || count != std::floor(count))
        return fail(at.line, QStringLiteral("CHANNELS needs a count from 0 to 6"));
    m_lastChannelsLine = at.line;
    m_lastChannelsCount = int(count);

    QString rotations;
    bool seen[2][3] = {{false, false, false}, {false, false, false}};
    for (int i = 0; i < int(count); ++i) {
        Token c;
        int axis;
        bool position;
        if (!m_tokens.next(&c) || !channelName(c.text, &axis, &position))
            return fail(at.line, QStringLiteral("CHANNELS says %1 channels but lists %2")
                                     .arg(int(count)).arg(i));
        if (seen[position][axis])
            return fail(c.line, QStringLiteral("channel %1 is listed twice").arg(QString::fromUtf8(c.text)));
        seen[position][axis] = true;
        if (!position)
            rotations += QChar(QLatin1Char("XYZ"[axis]));
        m_channels.push_back({block.bone, axis, position});
    }
    block.bone->setRotationOrder(orderFromChannels(rotations));
    return true;
}

bool Parser::nextNonBlankLine(const char **begin, const char **end)
{
    while (m_lines.next(begin, end)) {
        const char *p = *begin;
        while (p != *end && isSpace(*p))
            ++p;
        if (p != *end)
            return true;
    }
    return false;
}

bool Parser::readMotion()
{
    const char *begin, *end;
    if (!nextNonBlankLine(&begin, &end)) {
        if (!m_lines.error().isEmpty())
            return failAtEnd(QString());
        // MOTION and nothing after it: no frames.
        return true;
    }
    static const QRegularExpression framesLine(QStringLiteral("^\\s*Frames\\s*:\\s*(\\S+)\\s*$"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression timeLine(QStringLiteral("^\\s*Frame\\s*Time\\s*:\\s*(\\S+)\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = framesLine.match(QString::fromUtf8(begin, int(end - begin)));
    bool ok = false;
    const qint64 frames = m.hasMatch() ? m.captured(1).toLongLong(&ok) : -1;
    if (!ok || frames < 0 || frames > std::numeric_limits<int>::max())
        return fail(m_lines.lineNumber(), QStringLiteral("expected \"Frames: <count>\""));
    const int framesLineNumber = m_lines.lineNumber();

    if (!nextNonBlankLine(&begin, &end))
        return failAtEnd(QStringLiteral("the file ends before \"Frame Time\""));
    m = timeLine.match(QString::fromUtf8(begin, int(end - begin)));
    const QByteArray timeText = m.captured(1).toUtf8();
    if (!m.hasMatch() || !parseNumber(timeText, &m_frameTime) || m_frameTime <= 0.0)
        return fail(m_lines.lineNumber(), QStringLiteral("expected \"Frame Time: <seconds>\" with a positive number"));

    if (m_step <= 0)
        m_step = KxTime(qBound<qint64>(1, qRound64(m_frameTime * KxTicksPerSecond), std::numeric_limits<KxTime>::max()));
    if (frames > 0 && (frames - 1) > qint64(std::numeric_limits<KxTime>::max()) / m_step)
        return fail(framesLineNumber, QStringLiteral("%1 frames of %2 ticks run past the longest scene time")
                                          .arg(frames).arg(m_step));
    m_frames = int(frames);

    for (int i = 0; i < m_frames; ++i) {
        if (!nextNonBlankLine(&begin, &end))
            return failAtEnd(QStringLiteral("the file ends after %1 of %2 frames").arg(i).arg(m_frames));
        if (!readFrame(i, begin, end))
            return false;
    }
    if (nextNonBlankLine(&begin, &end))
        return fail(m_lines.lineNumber(), QStringLiteral("more motion lines than the %1 frames given at line %2")
                                              .arg(m_frames).arg(framesLineNumber));
    return m_lines.error().isEmpty() || failAtEnd(QString());
}

bool Parser::readFrame(int frame, const char *p, const char *end)
{
    const KxTime t = KxTime(qint64(frame) * m_step);
    const size_t count = m_targets.size();
    for (size_t c = 0; c < count; ++c) {
        while (p != end && isSpace(*p))
            ++p;
        if (p == end)
            return fail(m_lines.lineNumber(), QStringLiteral("frame %1 has %2 values, not %3")
                                                  .arg(frame + 1).arg(c).arg(count));
        const char *start = p;
        while (p != end && !isSpace(*p))
            ++p;
        double v;
        const float value = parseNumber(start, p, &v) ? float(v * m_factors[c]) - m_offsets[c] : NAN;
        if (!std::isfinite(value))
            return fail(m_lines.lineNumber(), QStringLiteral("\"%1\" is not a number")
                                                  .arg(QString::fromUtf8(start, int(p - start))));
        m_targets[c]->setValue(value, t);
    }
    while (p != end && isSpace(*p))
        ++p;
    if (p != end)
        return fail(m_lines.lineNumber(), QStringLiteral("frame %1 has more than %2 values").arg(frame + 1).arg(count));
    return true;
}

}

KxBvhImporter::KxBvhImporter() = default;
KxBvhImporter::~KxBvhImporter() = default;

bool KxBvhImporter::load(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: cannot be read: %2").arg(fileName, file.errorString());
        return false;
    }
    return read(&file, fileName);
}

bool KxBvhImporter::read(QIODevice *device, const QString &fileName)
{
    m_figure.reset();
    m_error.clear();
    m_frameCount = 0;
    m_frameTime = 0.0;
    if (!std::isfinite(m_scale) || m_scale <= 0.0) {
        m_error = QStringLiteral("%1: the length scale must be a positive number").arg(fileName);
        return false;
    }
    // Loading is not an edit: the keys make no undo steps.
    const bool undoWasEnabled = kxUndoStack->isEnabled();
    kxUndoStack->setEnabled(false);
    const auto restoreUndo = qScopeGuard([undoWasEnabled] { kxUndoStack->setEnabled(undoWasEnabled); });
    QString name = QFileInfo(fileName).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("Figure");
    auto figure = std::make_unique<KxSkeleton>(name);
    Parser parser(device, m_scale, m_timeStep);
    if (!parser.parse(figure.get())) {
        m_error = QStringLiteral("%1: %2").arg(fileName, parser.error());
        return false;
    }
    // The figure's name must not hide one of its bones.
    if (figure->findBone(name))
        figure->setObjectName(name + QStringLiteral(" figure"));
    m_timeStep = parser.step();
    m_frameCount = parser.frameCount();
    m_frameTime = parser.frameTime();
    m_figure = std::move(figure);
    return true;
}

KxSkeleton *KxBvhImporter::takeFigure()
{
    return m_figure.release();
}

bool KxBvhImporter::isBvhFile(const QString &fileName)
{
    return QFileInfo(fileName).suffix().compare(QLatin1String("bvh"), Qt::CaseInsensitive) == 0;
}

KxSkeleton *KxBvhImporter::importFigure(const QString &fileName, double scale, QString *error)
{
    bool sceneHasFigure = false;
    for (KxNode *node : kxScene->getNodes())
        sceneHasFigure = sceneHasFigure || qobject_cast<KxSkeleton *>(node);

    KxBvhImporter importer;
    importer.setScale(scale);
    if (sceneHasFigure)
        importer.setTimeStep(kxScene->getTimeStep());
    if (!importer.load(fileName)) {
        if (error)
            *error = importer.errorString();
        return nullptr;
    }
    if (!sceneHasFigure) {
        kxScene->setTimeStep(importer.getTimeStep());
        if (importer.getFrameCount() > 0) {
            const KxTimeRange range(0, KxTime((importer.getFrameCount() - 1) * qint64(importer.getTimeStep())));
            kxScene->setPlayRange(range);
            kxScene->setAnimRange(range);
        }
    }
    if (error)
        error->clear();
    return importer.takeFigure();
}
