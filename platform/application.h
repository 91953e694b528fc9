#pragma once

// The application's title: the caption of the message boxes the importer shows.
namespace zv {

inline constexpr char kApplicationTitle[] = "Import z F++ CS";

}  // namespace zv
