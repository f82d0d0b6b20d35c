// How long a program test lets one run of a program go on before it ends it.
#pragma once

#include <string>

namespace growth::testing {

// A few times the program's usual time, by the executable's name (with or
// without a grid-size suffix such as _nk200); 600 s for anything else.
int program_deadline_seconds(const std::string& executable);

}  // namespace growth::testing
