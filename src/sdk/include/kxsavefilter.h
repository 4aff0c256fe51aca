#ifndef KXSAVEFILTER_H
#define KXSAVEFILTER_H

#include "kxfileio.h"

#include <QList>

class KxOptionsFrame;

// A way of saving something to a file, offered under File > Save As by a
// KxSaveFilterAction. Every filter alive is registered by its class name.
class KXCORE_EXPORT KxSaveFilter : public KxFileIO
{
    Q_OBJECT
public:
    explicit KxSaveFilter(const QString &description = QString(), QObject *parent = nullptr);
    ~KxSaveFilter() override;

    // A new options frame owned by the caller, or null when there are none.
    virtual KxOptionsFrame *createOptionsFrame();
    // Called with the frame just created, before it is shown.
    virtual void initOptionsFrame(KxOptionsFrame *frame);
    // Empty when the save can go ahead, else the reason shown to the user.
    virtual QString checkBeforeSave();
    // Writes the file and returns a result code (Success, or a failure).
    // mode is getFileMode(); options is the applied frame (may be null).
    virtual int writePreset(const QString &fileName, int mode, KxOptionsFrame *options) = 0;
    // The file mode handed to writePreset (a KxScript::FileMode for filters
    // that write scripts); plain text by default.
    virtual int getFileMode() const;
    // The text shown for a failure code; filters may explain their own codes.
    virtual QString getResultText(int code) const;
    // File dialog filter, e.g. "Scripts (*.js)"; empty for any file.
    virtual QString getFileFilter() const;

    // The whole save without any dialog: the check (a refusal returns
    // Refused), a fresh options frame applied as it starts, the write in the
    // filter's file mode. Returns the result code; *message tells why
    // whenever it is not Success.
    int saveWithoutDialogs(const QString &fileName, QString *message);

    static QList<KxSaveFilter *> getFilters();
    static KxSaveFilter *findFilter(const QString &className);
    // A new filter of that class made by its registered class factory,
    // owned by the caller; null when no factory makes save filters of that
    // name. For saving where no window holds the filter (--no-gui).
    static KxSaveFilter *createFilter(const QString &className);
};

#endif
