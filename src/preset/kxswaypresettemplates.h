#ifndef KXSWAYPRESETTEMPLATES_H
#define KXSWAYPRESETTEMPLATES_H

#include <QString>

// The three fixed texts of a preset script.
class KxSwayPresetTemplates
{
public:
    // Globals, the dialog and the driver; ends with the opening of the
    // layer-name array literal.
    static QString userInterface();
    // Closes that array, defines the driver's begin() and ends with the
    // statement that runs the preset.
    static QString driver();
    // The head of createLayers() up to the layer blocks.
    static QString createLayersHead();
};

#endif
