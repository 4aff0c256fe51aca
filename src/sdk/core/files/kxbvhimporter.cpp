/*
 * Turns a BVH motion file into a KxSkeleton with keyed bones. LineReader cuts the device into
 * lines, TokenStream cuts the hierarchy's lines into words, and Parser checks the file and stores
 * plain joints, channels and values. Only after parse() succeeds does KxBvhImporter::read() work
 * out the key spacing and let build() make bones and keys, with undo switched off. Words and
 * motion lines come from one shared LineReader, so no word may be left queued when reading passes
 * from the hierarchy to the frames. importFigure() wraps this for one file and adjusts the scene's
 * rate and ranges.
 */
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
#include <QSet>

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

// Line feeds are not listed because LineReader has already cut the text at them.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Ignores case, so "Hierarchy" and "HIERARCHY" are the same word to the parser.
bool keyword(const QByteArray &token, const char *word)
{
    return qstricmp(token.constData(), word) == 0;
}

// Parses a whole token as a finite number; a leading '+' is allowed.
bool parseNumber(const char *begin, const char *end, double *value)
{
    // std::from_chars takes no leading '+', so it is stepped over here. "+5" reads as 5, while
    // "+-5" keeps its '+' and is refused.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    const std::from_chars_result r = std::from_chars(begin, end, *value);
    // The whole token must be used up, which refuses "1.5x", and the result must be finite, since
    // from_chars accepts "inf" and "nan". *value may have been written even when this returns
    // false.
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

    // A line ends at LF, CR LF or a lone CR.
    bool next(const char **begin, const char **end)
    {
        // Each round either hands out a line already in the buffer or reads another chunk and
        // scans again. The pointers handed out lead into m_buffer and hold only until the next
        // call, which may move or refill it.
        while (true) {
            int stop = m_pos;
            const int size = m_buffer.size();
            const char *data = m_buffer.constData();
            while (stop < size && data[stop] != '\n' && data[stop] != '\r')
                ++stop;
            // LF ends a line at once. CR does so only when the byte after it is known, or when the
            // device has no more to give.
            if (stop < size && (data[stop] == '\n' || stop + 1 < size || m_atEnd)) {
                take(stop, begin, end);
                // Steps past the line end, two bytes for CR LF and one otherwise. With "ab\r\n" at
                // position 0, stop is 2 and the next line begins at 4. Counting the pair as one
                // end keeps line numbers right in messages.
                m_pos = stop + 1 + (data[stop] == '\r' && stop + 1 < size && data[stop + 1] == '\n');
                return true;
            }
            if (m_atEnd) {
                // A last line without a line end is still handed out, but a file that ends in a
                // line end yields no extra empty line.
                if (m_pos >= size)
                    return false;
                take(size, begin, end);
                m_pos = size;
                return true;
            }
            // A CR at the end of the buffer may be half of a CR LF.
            fill();
            if (!m_error.isEmpty())
                return false;
        }
    }

    int lineNumber() const { return m_line; }
    qint64 bytesRead() const { return m_read; }
    QString error() const { return m_error; }

private:
    void take(int stop, const char **begin, const char **end)
    {
        // Counted when a line is handed out, so lineNumber() names the line the caller holds,
        // starting at 1.
        ++m_line;
        *begin = m_buffer.constData() + m_pos;
        *end = m_buffer.constData() + stop;
    }

    void fill()
    {
        // Drops the bytes already handed out. fill() runs only when no finished line is left, so
        // what remains is the beginning of a single line, and the length check below measures just
        // that line.
        m_buffer.remove(0, m_pos);
        m_pos = 0;
        if (m_buffer.size() > kMaxLineLength) {
            // The line in question has not been handed out yet, hence the one added to the count.
            m_error = QStringLiteral("line %1 is too long").arg(m_line + 1);
            return;
        }
        const int had = m_buffer.size();
        m_buffer.resize(had + kReadChunk);
        const qint64 got = m_device->read(m_buffer.data() + had, kReadChunk);
        // Shrinks the buffer to what really arrived. After a failed read, got is negative and
        // counts as zero, so none of the bytes added by resize() are taken for text.
        m_buffer.resize(had + int(qMax<qint64>(got, 0)));
        m_read += qMax<qint64>(got, 0);
        if (got < 0)
            m_error = QStringLiteral("cannot be read: %1").arg(m_device->errorString());
        else if (got == 0)
            m_atEnd = true;
    }

    QIODevice *m_device;
    QByteArray m_buffer;
    int m_pos = 0;
    int m_line = 0;
    qint64 m_read = 0;
    bool m_atEnd = false;
    QString m_error;
};

struct Token
{
    // A copy of the bytes, so a token outlives the line buffer it was cut from.
    QByteArray text;
    int line = 0;
};

// The hierarchy as whitespace-separated words that remember their line.
class TokenStream
{
public:
    explicit TokenStream(LineReader *lines) : m_lines(lines) {}

    // Words are queued a whole line at a time and a new line is read only when the queue is empty.
    // False means the end of the data or a read error; the reader's error() tells which.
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
        // Because readLine() queues complete lines, the words still wanted are already here and no
        // further line has to be read.
        std::vector<Token> rest;
        while (!m_queue.empty() && m_queue.front().line == line) {
            rest.push_back(m_queue.front());
            m_queue.pop_front();
        }
        return rest;
    }

    // Puts a word back in front, so the next call to next() returns it again with its old line
    // number.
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
        // "Hips{" gives the two words "Hips" and "{", and "}}" gives two closing braces.
        while (p != end) {
            while (p != end && isSpace(*p))
                ++p;
            const char *start = p;
            if (p != end && isBrace(*p))
                ++p;
            else
                while (p != end && !isSpace(*p) && !isBrace(*p))
                    ++p;
            // White space at the end of a line leaves start at the end too; without this test an
            // empty word would be queued.
            if (p != start)
                m_queue.push_back({QByteArray(start, int(p - start)), line});
        }
        return true;
    }

    LineReader *m_lines;
    std::deque<Token> m_queue;
};

// A ROOT or JOINT as the file describes it. Parser keeps these in file order, so a parent's index
// is lower than its children's, and build() relies on that.
struct Joint
{
    QString name;
    // Index into the parser's joint list, or -1 for a ROOT.
    int parent;
    int line;  // of its ROOT or JOINT
    KxVec3 offset;
    QVector<KxVec3> ends;
    KxRotationOrder order;
    // Stays false for a joint without CHANNELS, whose bone then keeps the rotation order it was
    // created with.
    bool hasChannels = false;
    bool hasPosition = false;
};

// One column of the motion lines. The columns follow the order in which the CHANNELS lists appear
// in the file, and joint says which bone a column drives.
struct Channel
{
    int joint;
    int axis;  // 0 = X, 1 = Y, 2 = Z
    bool position;
};

// A brace block that is open, or about to be opened by the next "{". The stack of these in
// readHierarchy() tells what an OFFSET, a CHANNELS or a "}" belongs to.
struct Block
{
    int joint;  // the joint, or the joint an End Site belongs to
    bool endSite;
    int line;   // of its ROOT, JOINT or End Site
    KxVec3 endOffset;
};

// Looks a word up in the list of six names, where the place gives the meaning. "Zrotation" is
// number 5, so the axis is 5 % 3 = 2 and position is false. The outputs are left alone when
// nothing matches.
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
    // Listed "ZXY" turns into "YXZ", with Y applied first. A file that lists only X is filled up
    // to "XZY" and gives "YZX". readChannels() refuses repeated channels, so each letter is
    // present exactly once when the text is turned into an order.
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

// Six significant digits are enough for messages; 0.0083333333 shows as 0.00833333.
QString numberText(double v)
{
    return QString::number(v, 'g', 6);
}

// Reads the file into plain data first; bones are built only from a file
// read in full, so a damaged or hostile one costs little before it is refused.
class Parser
{
public:
    Parser(QIODevice *device, double scale, bool motion, const KxBvhImporter::ProgressHandler &progress)
        : m_device(device), m_lines(device), m_tokens(&m_lines), m_scale(scale), m_readFrames(motion), m_progress(progress)
    {
    }

    // Meant to run once for each Parser, because the lists it fills are not emptied first. build()
    // may follow only if it returned true.
    bool parse();
    QString error() const { return m_error; }
    int frameCount() const { return m_frames; }
    double frameTime() const { return m_frameTime; }
    int channelCount() const { return int(m_channels.size()); }
    // frameCount() is the number the file states, while this is the number whose values were
    // stored, which is 0 if the frames were not read. The test for no channels avoids dividing by
    // zero.
    int framesRead() const { return m_channels.empty() ? m_frames : int(m_values.size() / m_channels.size()); }

    // Builds the bones into figure, keying frame i of the file at
    // round(i * keyStep) ticks, or, with resampleStep > 0, keying every
    // round(j * resampleStep) over the clip with values between the frames.
    void build(KxSkeleton *figure, double keyStep, double resampleStep) const;

private:
    // Keeps the first error and ignores later ones. If the reader itself failed, its message wins,
    // since a cut-off read would otherwise look like a fault in the text. The result is false so
    // that callers can return it directly.
    bool fail(int line, const QString &what)
    {
        if (m_error.isEmpty())
            m_error = !m_lines.error().isEmpty() ? m_lines.error() : QStringLiteral("line %1: %2").arg(line).arg(what);
        return false;
    }
    bool failAtEnd(const QString &what) { return fail(m_lines.lineNumber(), what); }

    bool readHierarchy(bool *hasMotion);
    bool readJointHeader(const Token &keywordToken, std::vector<Block> &stack, Block *pending);
    bool readOffset(const Token &at, KxVec3 *offset);
    bool readChannels(const Token &at, int joint);
    bool readMotion();
    bool nextNonBlankLine(const char **begin, const char **end);
    bool readFrame(int frame, const char *p, const char *end);
    void readNote(const char *p, const char *end);
    bool reportProgress();

    QIODevice *m_device;
    LineReader m_lines;
    // Points at m_lines above, so a copied Parser would still take its words from the reader of
    // the one it was copied from.
    TokenStream m_tokens;
    double m_scale;
    bool m_readFrames;
    KxBvhImporter::ProgressHandler m_progress;
    int m_frames = 0;
    double m_frameTime = 0.0;
    QString m_error;
    std::vector<Joint> m_joints;
    std::vector<Channel> m_channels;
    // The value of channel c in frame f is at f * channels + c: with 6 channels, frame 2 and
    // channel 3 are at index 15. Rotations stay in the file's units.
    std::vector<float> m_values;  // frame by frame, lengths scaled
    QHash<QString, int> m_names;  // joint name -> its index
    QHash<QString, QString> m_realNames;  // written name -> the name it stands for
    QHash<QString, KxVec3> m_rests;       // written name -> rest place of a joint written at OFFSET 0
    int m_roots = 0;
    // Line and count of the latest CHANNELS, or 0 before the first. readHierarchy() uses them to
    // explain a channel name that turns up after the list has ended.
    int m_lastChannelsLine = 0;
    int m_lastChannelsCount = 0;
};

bool Parser::reportProgress()
{
    // A sequential device has no size to give, so the handler gets -1 as the total. The handler
    // stops the import by returning false, which then ends like an ordinary error.
    if (m_progress && !m_progress(m_lines.bytesRead(), m_device->isSequential() ? -1 : m_device->size()))
        return failAtEnd(QStringLiteral("the import was cancelled"));
    return true;
}

bool Parser::parse()
{
    bool hasMotion = false;
    // A file without MOTION succeeds here with no frames and a frame time of 0, which read() has
    // to allow for.
    return readHierarchy(&hasMotion) && (!hasMotion || readMotion());
}

// Walks the words with a stack of open blocks. A header fills pending and sets awaitingBrace, the
// "{" moves pending onto the stack, and "}" takes it off again. Success comes at MOTION, or at the
// end of the data with every block closed.
bool Parser::readHierarchy(bool *hasMotion)
{
    Token t;
    if (!m_tokens.next(&t))
        return failAtEnd(QStringLiteral("the file is empty"));
    if (!keyword(t.text, "HIERARCHY"))
        return fail(t.line, QStringLiteral("expected HIERARCHY, found \"%1\"").arg(QString::fromUtf8(t.text)));

    std::vector<Block> stack;
    Block pending{-1, false, 0, KxVec3()};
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
        // False outside every block and also inside an End Site, which may hold an OFFSET but no
        // CHANNELS, JOINT or further End Site.
        const bool inJoint = !stack.empty() && !stack.back().endSite;
        int axis;
        bool position;
        if (keyword(t.text, "ROOT") || keyword(t.text, "JOINT")) {
            if (!readJointHeader(t, stack, &pending))
                return false;
            awaitingBrace = true;
        } else if (keyword(t.text, "End")) {
            Token site;
            if (!m_tokens.next(&site) || !keyword(site.text, "Site"))
                return fail(t.line, QStringLiteral("\"End\" must be followed by \"Site\""));
            if (!inJoint)
                return fail(t.line, QStringLiteral("an End Site must be inside a joint"));
            // The count is exact at this point: an End Site is added when it closes, and a joint
            // can have just one open at a time.
            if (m_joints[size_t(stack.back().joint)].ends.size() >= KxBvhImporter::MaxJoints)
                return fail(t.line, QStringLiteral("more than %1 End Sites in one joint").arg(int(KxBvhImporter::MaxJoints)));
            // The End Site carries its joint's index, so the closing brace knows where to put the
            // end.
            pending = Block{stack.back().joint, true, t.line, KxVec3()};
            awaitingBrace = true;
        } else if (t.text == "{") {
            return fail(t.line, QStringLiteral("\"{\" opens no ROOT, JOINT or End Site"));
        } else if (t.text == "}") {
            if (stack.empty())
                return fail(t.line, QStringLiteral("\"}\" closes no block (unbalanced braces)"));
            // Copied before the pop, which destroys the entry on the stack.
            const Block done = stack.back();
            stack.pop_back();
            // Stored on closing, when an OFFSET has had its chance to be read. An End Site without
            // one gives an end at 0 0 0.
            if (done.endSite)
                m_joints[size_t(done.joint)].ends.append(done.endOffset);
        } else if (keyword(t.text, "OFFSET")) {
            if (stack.empty())
                return fail(t.line, QStringLiteral("OFFSET outside a joint"));
            KxVec3 offset;
            if (!readOffset(t, &offset))
                return false;
            if (stack.back().endSite)
                stack.back().endOffset = offset;
            else
                m_joints[size_t(stack.back().joint)].offset = offset;
        } else if (keyword(t.text, "CHANNELS")) {
            if (!inJoint)
                return fail(t.line, QStringLiteral("CHANNELS outside a joint"));
            if (!readChannels(t, stack.back().joint))
                return false;
        } else if (keyword(t.text, "MOTION")) {
            if (!stack.empty())
                return fail(t.line, QStringLiteral("MOTION inside the block opened at line %1 (unbalanced braces)")
                                        .arg(stack.back().line));
            // readMotion() takes lines directly from the LineReader and would never see words
            // still in the token queue, so MOTION has to stand last on its line.
            if (m_tokens.hasMoreOnLine(t.line))
                return fail(t.line, QStringLiteral("unexpected words after MOTION"));
            if (m_roots == 0)
                return fail(t.line, QStringLiteral("the hierarchy has no ROOT"));
            *hasMotion = true;
            return true;
        } else if (channelName(t.text, &axis, &position) && m_lastChannelsLine > 0) {
            // A channel name can only get here when the list before it has been used up. With
            // "CHANNELS 3" followed by six names, the fourth one arrives as a word of its own.
            return fail(t.line, QStringLiteral("the CHANNELS at line %1 lists more channels than its count %2")
                                    .arg(m_lastChannelsLine).arg(m_lastChannelsCount));
        } else {
            return fail(t.line, QStringLiteral("unexpected \"%1\"").arg(QString::fromUtf8(t.text)));
        }
    }
    // next() also returns false when reading fails. Without this test, a failure that falls
    // between two closed blocks would pass for a complete figure without motion. The empty text is
    // never shown, as fail() prefers the reader's message.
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

// Checks where the header stands, reads the name and adds the joint, all before its "{" is seen.
// The caller gets the block to push through pending. Several ROOTs are allowed, one after another.
bool Parser::readJointHeader(const Token &at, std::vector<Block> &stack, Block *pending)
{
    const bool root = keyword(at.text, "ROOT");
    if (root && !stack.empty())
        return fail(at.line, QStringLiteral("ROOT inside the block opened at line %1").arg(stack.back().line));
    if (!root && stack.empty())
        return fail(at.line, QStringLiteral("JOINT outside a ROOT"));
    if (!root && stack.back().endSite)
        return fail(at.line, QStringLiteral("JOINT inside an End Site"));
    if (m_joints.size() >= size_t(KxBvhImporter::MaxJoints))
        return fail(at.line, QStringLiteral("more than %1 joints; this is not a figure that can be posed")
                                 .arg(int(KxBvhImporter::MaxJoints)));

    // The name is the rest of the line, punctuation and spaces included; a
    // brace on the same line opens the block.
    std::vector<Token> words = m_tokens.restOfLine(at.line);
    // In "ROOT Hips {" the brace is taken off the name and given back to the stream, so that
    // readHierarchy() finds it where it expects it.
    if (!words.empty() && words.back().text == "{") {
        m_tokens.putBack(words.back());
        words.pop_back();
    }
    // Words are joined with one space, whatever stood between them, so tabs or runs of spaces in a
    // name become a single space.
    QByteArray joined;
    for (const Token &w : words)
        joined += (joined.isEmpty() ? "" : " ") + w.text;
    const QString name = QString::fromUtf8(joined);
    if (name.isEmpty())
        return fail(at.line, QStringLiteral("%1 without a name").arg(root ? QStringLiteral("ROOT") : QStringLiteral("JOINT")));
    // Names have to be unique because the notes after the frames refer to joints by their written
    // name alone.
    const auto seen = m_names.constFind(name);
    if (seen != m_names.constEnd())
        return fail(at.line, QStringLiteral("a second joint named \"%1\" (the first is at line %2)")
                                 .arg(name).arg(m_joints[size_t(*seen)].line));
    m_names.insert(name, int(m_joints.size()));

    Joint joint;
    joint.name = name;
    // The checks above make sure that the top of the stack is a joint here, not an End Site.
    joint.parent = root ? -1 : stack.back().joint;
    joint.line = at.line;
    m_joints.push_back(joint);
    if (root)
        ++m_roots;
    *pending = Block{int(m_joints.size()) - 1, false, at.line, KxVec3()};
    return true;
}

// Takes the next three words as lengths and scales them. They may be spread over several lines,
// since words are read without regard to line ends.
bool Parser::readOffset(const Token &at, KxVec3 *offset)
{
    for (int i = 0; i < 3; ++i) {
        Token n;
        if (!m_tokens.next(&n))
            return failAtEnd(QStringLiteral("the OFFSET of line %1 is cut short").arg(at.line));
        double v;
        // Tested again as a scaled float: 1e39 is a finite double but too large for a float, and
        // the infinity would end up in the bone's place.
        if (!parseNumber(n.text, &v) || !std::isfinite(float(v * m_scale)))
            return fail(n.line, QStringLiteral("\"%1\" is not a number").arg(QString::fromUtf8(n.text)));
        (*offset)[i] = float(v * m_scale);
    }
    return true;
}

// Adds the joint's channels to the columns and works out its rotation order. The reference to the
// joint stays valid because no joint is added meanwhile.
bool Parser::readChannels(const Token &at, int index)
{
    Joint &joint = m_joints[size_t(index)];
    if (joint.hasChannels)
        return fail(at.line, QStringLiteral("a second CHANNELS for joint \"%1\"").arg(joint.name));
    joint.hasChannels = true;
    Token n;
    double count = -1.0;
    // Read as a floating-point number and then required to be whole, so "3.0" is accepted but
    // "2.5" is not.
    if (!m_tokens.next(&n) || !parseNumber(n.text, &count) || count < 0 || count > 6 || count != std::floor(count))
        return fail(at.line, QStringLiteral("CHANNELS needs a count from 0 to 6"));
    m_lastChannelsLine = at.line;
    m_lastChannelsCount = int(count);

    QString rotations;
    // The first index is the position flag: row 0 for rotations, row 1 for positions.
    bool seen[2][3] = {{false, false, false}, {false, false, false}};
    for (int i = 0; i < int(count); ++i) {
        Token c;
        int axis;
        bool position;
        // When this fails, i is the number of channels found so far, which the message reports.
        if (!m_tokens.next(&c) || !channelName(c.text, &axis, &position))
            return fail(at.line, QStringLiteral("CHANNELS says %1 channels but lists %2")
                                     .arg(int(count)).arg(i));
        if (seen[position][axis])
            return fail(c.line, QStringLiteral("channel %1 is listed twice").arg(QString::fromUtf8(c.text)));
        seen[position][axis] = true;
        // Only rotations go into the order text; where the positions stand among them makes no
        // difference to it.
        if (!position)
            rotations += QChar(QLatin1Char("XYZ"[axis]));
        joint.hasPosition = joint.hasPosition || position;
        m_channels.push_back({index, axis, position});
    }
    joint.order = orderFromChannels(rotations);
    return true;
}

// Skips lines that are empty or hold only white space. On success *begin is still the start of the
// line, so leading spaces are left for the caller. False means the end or a read error.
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
    // Read as 64 bits and then limited, so a count too large for an int is refused instead of
    // being cut down to a wrong one.
    const qint64 frames = m.hasMatch() ? m.captured(1).toLongLong(&ok) : -1;
    if (!ok || frames < 0 || frames > std::numeric_limits<int>::max())
        return fail(m_lines.lineNumber(), QStringLiteral("expected \"Frames: <count>\""));
    // Remembered because lineNumber() moves on with each line, while later messages still have to
    // point at the Frames line.
    const int framesLineNumber = m_lines.lineNumber();

    if (!nextNonBlankLine(&begin, &end))
        return failAtEnd(QStringLiteral("the file ends before \"Frame Time\""));
    m = timeLine.match(QString::fromUtf8(begin, int(end - begin)));
    const QByteArray timeText = m.captured(1).toUtf8();
    if (!m.hasMatch() || !parseNumber(timeText, &m_frameTime) || m_frameTime <= 0.0)
        return fail(m_lines.lineNumber(), QStringLiteral("expected \"Frame Time: <seconds>\" with a positive number"));
    // Less than a tick a frame cannot be keyed; more than a minute is no
    // motion capture.
    if (m_frameTime < KxBvhImporter::MinFrameTime || m_frameTime > KxBvhImporter::MaxFrameTime)
        return fail(m_lines.lineNumber(), QStringLiteral("Frame Time %1 is outside %2 to %3 seconds")
                                              .arg(QString::fromUtf8(timeText), numberText(KxBvhImporter::MinFrameTime),
                                                   numberText(KxBvhImporter::MaxFrameTime)));
    // The last frame lies frames - 1 steps after the first. Its tick has to fit a KxTime, and the
    // product is formed as a double so that the test itself cannot overflow.
    if (frames > 1 && double(frames - 1) * m_frameTime * KxTicksPerSecond > double(std::numeric_limits<KxTime>::max()))
        return fail(framesLineNumber, QStringLiteral("%1 frames of %2 seconds run past the longest scene time")
                                          .arg(frames).arg(QString::fromUtf8(timeText)));
    m_frames = int(frames);
    // For a hierarchy alone, the frame count and rate are now known. The lines after them are
    // neither read nor checked, and m_values stays empty.
    if (!m_readFrames)
        return true;

    // No memory is set aside from the stated count. The values grow with the lines that really
    // arrive, so a short file with a huge count fails at its end without a large allocation.
    for (int i = 0; i < m_frames; ++i) {
        if (!nextNonBlankLine(&begin, &end))
            return failAtEnd(QStringLiteral("the file ends after %1 of %2 frames").arg(i).arg(m_frames));
        if (!readFrame(i, begin, end))
            return false;
        // True for frames 1023, 2047 and so on, so the handler is called once in 1024 frames.
        if ((i & 1023) == 1023 && !reportProgress())
            return false;
    }
    // Only comment lines may follow the frames.
    while (nextNonBlankLine(&begin, &end)) {
        // Needs no test for the end, since nextNonBlankLine() promises a character that is not
        // white space.
        while (isSpace(*begin))
            ++begin;
        if (*begin != '#')
            return fail(m_lines.lineNumber(), QStringLiteral("more motion lines than the %1 frames given at line %2")
                                                  .arg(m_frames).arg(framesLineNumber));
        readNote(begin + 1, end);
    }
    // The loop above also stops when reading fails, and that must not count as success.
    return m_lines.error().isEmpty() || failAtEnd(QString());
}

// A frame is exactly one line with one value for each channel. Too few or too many are refused,
// because one missing value would shift the columns of every later frame.
bool Parser::readFrame(int frame, const char *p, const char *end)
{
    const size_t count = m_channels.size();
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
        // Only positions are lengths and get the scale; angles are kept as written. A word that
        // does not parse becomes NAN, so the test below catches it together with values too large
        // for a float.
        const float value = parseNumber(start, p, &v) ? float(m_channels[c].position ? v * m_scale : v) : NAN;
        if (!std::isfinite(value))
            return fail(m_lines.lineNumber(), QStringLiteral("\"%1\" is not a number")
                                                  .arg(QString::fromUtf8(start, int(p - start))));
        m_values.push_back(value);
    }
    while (p != end && isSpace(*p))
        ++p;
    if (p != end)
        return fail(m_lines.lineNumber(), QStringLiteral("frame %1 has more than %2 values").arg(frame + 1).arg(count));
    return true;
}

// "# sway name WRITTEN ORIGINAL" gives a joint's own name, percent-encoded,
// where BVH could not hold it; "# sway rest WRITTEN X Y Z" the rest place of
// a joint written at OFFSET 0 0 0. Other comments are skipped.
void Parser::readNote(const char *p, const char *end)
{
    // The names are percent-encoded and so hold no spaces, which makes it possible to split at
    // them. "sway name A_b A%20b" gives four words and, below, the entry "A_b" to "A b".
    const QList<QByteArray> words = QByteArray(p, int(end - p)).simplified().split(' ');
    if (words.size() < 3 || words[0] != "sway")
        return;
    // A name may hold a NUL: decode with the length.
    auto decode = [](const QByteArray &word) {
        const QByteArray bytes = QByteArray::fromPercentEncoding(word);
        return QString::fromUtf8(bytes.constData(), bytes.size());
    };
    const QString written = decode(words[2]);
    if (words[1] == "name" && words.size() == 4) {
        const QString name = decode(words[3]);
        if (!name.isEmpty())
            m_realNames.insert(written, name);
    } else if (words[1] == "rest" && words.size() == 6) {
        KxVec3 rest;
        for (int i = 0; i < 3; ++i) {
            double v;
            // One bad number drops the whole note without an error, and the joint then keeps its
            // OFFSET.
            if (!parseNumber(words[3 + i], &v) || !std::isfinite(float(v * m_scale)))
                return;
            rest[i] = float(v * m_scale);
        }
        // Scaled like the offsets: at a scale of 0.5, a rest of 0 90 0 is stored as 0 45 0. A
        // later note for the same joint replaces an earlier one.
        m_rests.insert(written, rest);
    }
}

// Makes one bone for each joint, then fills the controls channel by channel. It reads only what
// parse() stored, so the device is no longer needed.
void Parser::build(KxSkeleton *figure, double keyStep, double resampleStep) const
{
    // bones and rests have the same indexes as m_joints, so a channel finds its bone through its
    // joint number.
    std::vector<KxBone *> bones;
    std::vector<KxVec3> rests;
    bones.reserve(m_joints.size());
    // A name from a note is taken unless another joint already has it.
    QSet<QString> used;
    // The written names are all reserved before the first bone is made, so a name from a note
    // cannot take one that belongs to a joint further down. If two notes give the same name, the
    // earlier joint gets it and the other keeps its written one.
    for (const Joint &j : m_joints)
        used.insert(j.name);
    for (const Joint &j : m_joints) {
        QString name = j.name;
        const QString real = m_realNames.value(j.name);
        if (!real.isEmpty() && real != j.name && !used.contains(real)) {
            used.insert(real);
            name = real;
        }
        auto *bone = new KxBone(name);
        // The parent's bone exists already, since parents come before their children in m_joints.
        bone->setParentBone(j.parent >= 0 ? bones[size_t(j.parent)] : nullptr);
        KxVec3 rest = j.offset;
        // A note counts only for a joint that has position channels and an OFFSET of zero. In
        // other cases the OFFSET is the rest place.
        if (j.hasPosition && j.offset == KxVec3())
            rest = m_rests.value(j.name, rest);
        bone->setOrigin(rest);
        bone->setEnds(j.ends);
        if (j.hasChannels)
            bone->setRotationOrder(j.order);
        figure->addBone(bone);
        bones.push_back(bone);
        rests.push_back(rest);
    }

    const int frames = framesRead();
    const size_t count = m_channels.size();
    // Without values or channels the figure is complete here, with bones but no keys.
    if (frames == 0 || count == 0)
        return;
    for (size_t c = 0; c < count; ++c) {
        const Channel &ch = m_channels[c];
        KxBone *bone = bones[size_t(ch.joint)];
        KxFloatProperty *controls[3];
        if (ch.position) {
            controls[0] = bone->getXPosControl(), controls[1] = bone->getYPosControl(), controls[2] = bone->getZPosControl();
        } else {
            controls[0] = bone->getXRotControl(), controls[1] = bone->getYRotControl(), controls[2] = bone->getZRotControl();
        }
        KxFloatProperty *target = controls[ch.axis];
        // Position channels give the full place, while the bone's origin already holds the rest
        // place, so the key is the difference. A channel value of 95 with a rest of 90 becomes a
        // key of 5. Angles are taken over unchanged.
        const float offset = ch.position ? rests[size_t(ch.joint)][ch.axis] : 0.0f;
        auto value = [&](int frame) { return m_values[size_t(frame) * count + c] - offset; };
        if (resampleStep <= 0.0) {
            // Each time is rounded from the exact product, so errors do not add up. With a keyStep
            // of 33.3, frame 3 falls on tick 100; adding a rounded 33 three times would give 99.
            for (int i = 0; i < frames; ++i)
                target->setValue(value(i), KxTime(std::llround(double(i) * keyStep)));
            continue;
        }
        // Keys on the scene's frames over the clip's length, each between
        // the two file frames around it.
        const double fileStep = m_frameTime * KxTicksPerSecond;
        // A clip of n frames lasts n - 1 steps, from the first frame to the last.
        const double length = double(frames - 1) * fileStep;
        // The small allowance keeps the last key when rounding puts its time a hair past the end.
        // With 5 frames at 100 ticks the length is 400, and a resampleStep of 160 gives keys at 0,
        // 160 and 320.
        for (qint64 j = 0; double(j) * resampleStep <= length + 1e-9; ++j) {
            // The time counted in file frames: in that example, tick 160 is 1.6, so i0 is 1, i1 is
            // 2 and f is 0.6, and the key is 0.4 of frame 1 plus 0.6 of frame 2.
            const double at = double(j) * resampleStep / fileStep;
            // Both indexes stop at the last frame, where no following frame exists to blend with.
            const int i0 = qMin(frames - 1, int(std::floor(at)));
            const int i1 = qMin(frames - 1, i0 + 1);
            const double f = at - i0;
            target->setValue(float(double(value(i0)) * (1.0 - f) + double(value(i1)) * f),
                             KxTime(std::llround(double(j) * resampleStep)));
        }
    }
}

}

KxBvhImporter::KxBvhImporter() = default;
KxBvhImporter::~KxBvhImporter() = default;

void KxBvhImporter::setTimeStep(KxTime step)
{
    // Zero or a negative step clears the setting, and read() then keys at the file's own rate.
    m_keyFrameTime = step > 0 ? double(step) / KxTicksPerSecond : 0.0;
}

KxTime KxBvhImporter::getTimeStep() const
{
    // The resampling rate goes before the key rate, as it does in read(). The result is at least
    // one tick, even when neither is set.
    const double seconds = m_resampleFrameTime > 0.0 ? m_resampleFrameTime : m_keyFrameTime;
    return KxTime(qMax<qint64>(1, std::llround(seconds * KxTicksPerSecond)));
}

bool KxBvhImporter::load(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: cannot be read: %2").arg(fileName, file.errorString());
        return false;
    }
    // The name goes along for the messages and because the figure is named after it.
    return read(&file, fileName);
}

// Checks the settings, parses, chooses the key spacing and builds the figure. Each failure returns
// before m_figure is set, so takeFigure() has nothing to give after one.
bool KxBvhImporter::read(QIODevice *device, const QString &fileName)
{
    // Clears what an earlier read left behind, so a failure cannot be mistaken for the old result.
    m_figure.reset();
    m_error.clear();
    m_note.clear();
    m_frameCount = 0;
    m_frameTime = 0.0;
    if (!std::isfinite(m_scale) || m_scale <= 0.0) {
        m_error = QStringLiteral("%1: the length scale must be a positive number").arg(fileName);
        return false;
    }
    for (double seconds : {m_keyFrameTime, m_resampleFrameTime}) {
        // Zero stands for "not set" and passes. Written as a negated range test, the condition
        // also refuses NaN, for which both comparisons are false.
        if (seconds != 0.0 && !(seconds >= MinFrameTime && seconds <= MaxFrameTime)) {
            m_error = QStringLiteral("%1: a frame time must be from %2 to %3 seconds")
                          .arg(fileName, numberText(MinFrameTime), numberText(MaxFrameTime));
            return false;
        }
    }
    Parser parser(device, m_scale, !m_hierarchyOnly, m_progress);
    if (!parser.parse()) {
        m_error = QStringLiteral("%1: %2").arg(fileName, parser.error());
        return false;
    }
    m_frameCount = parser.frameCount();
    m_frameTime = parser.frameTime();
    const double fileTicks = m_frameTime * KxTicksPerSecond;
    // Without a chosen rate, the keys keep the exact, unrounded spacing of the file.
    double keyStep = fileTicks;
    double resampleStep = 0.0;
    if (m_resampleFrameTime > 0.0 && m_frameTime > 0.0) {
        resampleStep = m_resampleFrameTime * KxTicksPerSecond;
        // A short clip at a long Frame Time must not turn into more keys
        // than memory holds.
        const double keys = (double(qMax(0, parser.framesRead() - 1)) * fileTicks / resampleStep + 1.0) * parser.channelCount();
        // For 101 frames at 30 fps resampled to 60 fps, each channel gets 100 * 2 + 1 = 201 keys,
        // and 60 channels make 12060. The limit is tested before a bone or key exists.
        if (keys > MaxResampledKeys) {
            m_error = QStringLiteral("%1: resampling to %2 fps would make %3 keys, more than %4")
                          .arg(fileName, numberText(1.0 / m_resampleFrameTime), numberText(keys),
                               numberText(MaxResampledKeys));
            return false;
        }
        // Rates that agree to one part in 1e9 count as equal. resampleStep then goes back to 0, so
        // build() keys the file's own frames instead of blending, and no note is made.
        if (std::abs(resampleStep - fileTicks) > 1e-9 * fileTicks)
            m_note = QStringLiteral("%1: resampled from %2 fps to %3 fps")
                         .arg(QFileInfo(fileName).fileName(), numberText(1.0 / m_frameTime),
                              numberText(1.0 / m_resampleFrameTime));
        else
            resampleStep = 0.0;
    } else if (m_keyFrameTime > 0.0) {
        // The frames are kept and only their spacing changes, so the speed changes too: 1200
        // frames recorded at 120 fps last 10 seconds, but about 40 when keyed at 30 fps.
        keyStep = m_keyFrameTime * KxTicksPerSecond;
        // The note is left out for a single frame, which looks the same at each rate.
        if (m_frameTime > 0.0 && m_frameCount > 1 && std::abs(keyStep - fileTicks) > 1e-9 * fileTicks)
            m_note = QStringLiteral("%1: its %2 fps play at %3 fps")
                         .arg(QFileInfo(fileName).fileName(), numberText(1.0 / m_frameTime),
                              numberText(1.0 / m_keyFrameTime));
    }
    // Remembers the file's rate when none was chosen, so that getTimeStep() can report it
    // afterwards.
    if (m_keyFrameTime <= 0.0 && m_resampleFrameTime <= 0.0)
        m_keyFrameTime = m_frameTime > 0.0 ? m_frameTime : 0.0;

    // Loading is not an edit: the keys make no undo steps.
    const bool undoWasEnabled = kxUndoStack->isEnabled();
    kxUndoStack->setEnabled(false);
    // Restores the earlier state on leaving the function, even by an exception, rather than simply
    // switching undo on.
    const auto restoreUndo = qScopeGuard([undoWasEnabled] { kxUndoStack->setEnabled(undoWasEnabled); });
    // Cuts only the last suffix, so "walk.take1.bvh" gives "walk.take1". A file called just ".bvh"
    // leaves nothing and gets the name below.
    QString name = QFileInfo(fileName).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("Figure");
    auto figure = std::make_unique<KxSkeleton>(name);
    parser.build(figure.get(), keyStep, resampleStep);
    // The rate of the file stays with the figure even if its keys were spaced otherwise;
    // KxBvhExporter can use it in place of a rounded step.
    if (m_frameTime > 0.0)
        figure->setSourceFrameTime(m_frameTime);
    // The figure's name must not hide one of its bones.
    if (figure->findBone(name))
        figure->setObjectName(name + QStringLiteral(" figure"));
    m_figure = std::move(figure);
    return true;
}

KxSkeleton *KxBvhImporter::takeFigure()
{
    // The caller owns the figure from here on, and a second call returns null. A figure that is
    // not taken is deleted with the importer.
    return m_figure.release();
}

bool KxBvhImporter::isBvhFile(const QString &fileName)
{
    // Goes by the suffix alone, in upper or lower case; the file is not opened.
    return QFileInfo(fileName).suffix().compare(QLatin1String("bvh"), Qt::CaseInsensitive) == 0;
}

bool KxBvhImporter::sceneHasFigure()
{
    for (KxNode *node : kxScene->getNodes()) {
        if (qobject_cast<KxSkeleton *>(node))
            return true;
    }
    return false;
}

KxSkeleton *KxBvhImporter::importFigure(const QString &fileName, double scale, QString *error)
{
    // The first figure brings its own rate to the scene. Later ones are keyed on the scene's
    // frames, so the rate of what is already there is not changed.
    return importFigure(fileName, scale, sceneHasFigure() ? SceneFrames : FileRate, error);
}

KxSkeleton *KxBvhImporter::importFigure(const QString &fileName, double scale, RateChoice choice, QString *error,
                                        QString *note, const ProgressHandler &progress)
{
    // Asked before load() makes another KxSkeleton, so the answer is about the figures that were
    // there beforehand.
    const bool firstFigure = !sceneHasFigure();
    KxBvhImporter importer;
    importer.setScale(scale);
    importer.setProgressHandler(progress);
    // FileRate sets neither rate, which makes read() use the spacing found in the file.
    if (choice == SceneFrames)
        importer.setKeyFrameTime(kxScene->getFrameTime());
    else if (choice == Resample)
        importer.setResampleFrameTime(kxScene->getFrameTime());
    // The scene's rate and ranges are changed only further down, so a file that fails to load
    // leaves them as they were.
    if (!importer.load(fileName)) {
        if (error)
            *error = importer.errorString();
        return nullptr;
    }
    // A file without motion has a frame time of 0 and must not set the scene's rate.
    if (choice == FileRate && importer.getFrameTime() > 0.0) {
        kxScene->setFrameTime(importer.getFrameTime());
        if (firstFigure && importer.getFrameCount() > 0) {
            // Frames count from 0, so a clip of 120 ends at frame 119. The new rate is set before
            // this because the time of a frame is asked of the scene.
            const KxTimeRange range(0, kxScene->timeOfFrame(importer.getFrameCount() - 1));
            kxScene->setPlayRange(range);
            kxScene->setAnimRange(range);
        }
    }
    // Taken out of the local importer, which would otherwise delete the figure on return.
    KxSkeleton *figure = importer.takeFigure();
    // Two figures from one file need names a script can tell apart.
    const QString base = figure->getName();
    // Numbers are put after the first name, giving "walk", "walk 2", "walk 3" rather than "walk 2
    // 3".
    for (int n = 2; kxScene->findNode(figure->getName()); ++n)
        figure->setObjectName(QStringLiteral("%1 %2").arg(base).arg(n));
    if (error)
        error->clear();
    if (note)
        *note = importer.getTimingNote();
    return figure;
}
