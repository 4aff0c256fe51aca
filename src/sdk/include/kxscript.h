#ifndef KXSCRIPT_H
#define KXSCRIPT_H

#include "kxglobal.h"

#include <QString>

// Script text being built, for the interface state script and for presets.
// Lines are indented with one tab per level and end with a line feed.
class KXCORE_EXPORT KxScript
{
public:
    enum FileMode {
        TextFile = 0,        // UTF-8 text
        CompressedFile = 1,  // zlib-compressed UTF-8 behind a marker line
    };
    enum Result {
        Saved = 0,
        OpenFailed = 1,
        WriteFailed = 2,
        BadMode = 3,
        TooLarge = 4,        // the text outgrew maxScriptBytes()
    };
    // The most a script may hold, as UTF-8, whether written or read (also
    // after a compressed file is inflated).
    enum : qint64 { MaxScriptBytes = qint64(256) << 20 };
    // The limit in force: MaxScriptBytes unless lowered (tests lower it).
    static qint64 maxScriptBytes();
    static void setMaxScriptBytes(qint64 bytes);

    explicit KxScript(const QString &name = QString());

    QString getName() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    void addLine(const QString &text, int level = 0);
    // Appends the text as it is.
    void addCode(const QString &text);
    // The content of a double-quoted script string literal that reads back
    // as the text: backslash and double quote get a backslash; line feed,
    // carriage return and tab become \n, \r, \t; every other control
    // character, the line and paragraph separators U+2028/U+2029, format
    // characters (U+FEFF, U+200B...) and unpaired surrogates become \uXXXX, so nothing in the text can end the
    // literal or the line it stands on.
    static QString escapeString(const QString &text);
    QString getText() const { return m_text; }
    void clear()
    {
        m_text.clear();
        m_tooLarge = false;
    }
    // Whether text was dropped because the script outgrew maxScriptBytes().
    bool isTooLarge() const { return m_tooLarge; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // Writes a header naming the description, then the text. The file is
    // replaced only when everything was written. Returns a Result;
    // TooLarge writes nothing.
    int saveToFile(const QString &fileName, int mode, const QString &description) const;
    // Reads a file written by saveToFile() (either mode) or plain script
    // text, whole (a NUL included). Returns false with a message when it
    // cannot be read or holds more than maxScriptBytes().
    static bool readFile(const QString &fileName, QString *text, QString *error);

private:
    bool fits(int more);

    QString m_name;
    QString m_text;
    bool m_tooLarge = false;
};

#endif
