#ifndef KXSWAYPLUGIN_H
#define KXSWAYPLUGIN_H

class KxPlugin;

// The plug-in definition with every class factory, built while the library
// loads. Statically linked programs (tests) reach it here.
KxPlugin *kxSwayPluginDefinition();

#endif
