#pragma once
// Where an exported surface sits. Sculptures are made in room coordinates, where the model stands
// somewhere above and beside the origin; other tools expect a model at their origin.
#include <string>

struct ExportMesh;

enum class ExportOrigin {
  Base,    // the bounding box's bottom centre at the origin: x and z centred, the lowest y at 0
  Center,  // the bounding box's centre at the origin
  Room,    // room coordinates, as sculpted
};

// "base", "center" or "room"; false for anything else.
bool ExportOriginOf(const std::string& name, ExportOrigin& origin);
const char* ExportOriginNames();  // "base, center, room"

// Moves every position by one translation, worked out and added in double and rounded to float
// once, so the box comes out exact: base's lowest y is 0 and a centred axis's minimum is minus its
// maximum.
void PlaceExportMesh(ExportMesh& mesh, ExportOrigin origin);
