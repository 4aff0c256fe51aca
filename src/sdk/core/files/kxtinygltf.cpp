// The glTF reader and writer's implementation, in one place. Images are
// decoded by Qt (see kxgltfimporter.cpp), so stb is not compiled in (kxcore
// defines TINYGLTF_NO_STB_IMAGE and TINYGLTF_NO_STB_IMAGE_WRITE for every
// file that includes tinygltf).
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
