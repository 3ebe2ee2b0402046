#pragma once
// Where the web-view runtime records its version (Windows registry).
namespace zelk {

// True when one of the runtime's three version values ("pv") is present, not empty and
// not "0.0.0.0"; the locations are read in order and the first that counts answers.
bool runtime_version_registered();

}  // namespace zelk
