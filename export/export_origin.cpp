#include "export/export_origin.h"

#include <algorithm>

#include "export/export_mesh.h"

bool ExportOriginOf(const std::string& name, ExportOrigin& origin) {
  if (name == "base") return origin = ExportOrigin::Base, true;
  if (name == "center") return origin = ExportOrigin::Center, true;
  if (name == "room") return origin = ExportOrigin::Room, true;
  return false;
}

const char* ExportOriginNames() { return "base, center, room"; }

void PlaceExportMesh(ExportMesh& mesh, ExportOrigin origin) {
  if (origin == ExportOrigin::Room || mesh.positions.empty()) return;
  double lo[3], hi[3];
  for (int a = 0; a < 3; ++a) lo[a] = hi[a] = mesh.positions[size_t(a)];
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    lo[i % 3] = std::min(lo[i % 3], double(mesh.positions[i]));
    hi[i % 3] = std::max(hi[i % 3], double(mesh.positions[i]));
  }
  // Sums and halves of floats are exact in double, so the box moves exactly where it should
  // before the one rounding to float.
  double shift[3];
  for (int a = 0; a < 3; ++a) shift[a] = -(lo[a] + hi[a]) / 2.0;
  if (origin == ExportOrigin::Base) shift[1] = -lo[1];
  for (size_t i = 0; i < mesh.positions.size(); ++i)
    mesh.positions[i] = float(double(mesh.positions[i]) + shift[i % 3]);
}
