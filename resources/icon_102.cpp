// Icon 102: the window class icon, a coarse-to-fine wireframe triangle on a sky-blue tile (the
// viewer's theme: one shape drawn at several levels of detail).
#include "resources/resource_types.h"

namespace {

constexpr const char* IconRows[] = {
    "bbbbbbbbbbbbbbbb",
    "baaaaaaaaaaaaaab",
    "baaaaaaacaaaaaab",
    "baaaaaacdcaaaaab",
    "baaaaaacdcaaaaab",
    "baaaaacdddcaaaab",
    "baaaaacdcdcaaaab",
    "baaaacddcddcaaab",
    "baaaacdcccdcaaab",
    "baaacddcdcddcaab",
    "baaacdcdddcdcaab",
    "baacddcdcdcddcab",
    "baaccccccccccccb",
    "baaaaaaaaaaaaaab",
    "baaaaaaaaaaaaaab",
    "bbbbbbbbbbbbbbbb",
};

constexpr std::uint32_t IconPalette[] = {
    0xFF79D3FFu,  // a: the clear colour
    0xFF1F4E79u,  // b: frame
    0xFFFFFFFFu,  // c: edges
    0xFF3A8F3Au,  // d: faces
};

}  // namespace

extern const IconResource MainIconResource = {102, 16, 16, IconRows, IconPalette,
                                              sizeof(IconPalette) / sizeof(IconPalette[0])};
