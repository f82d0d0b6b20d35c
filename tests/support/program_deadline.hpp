// How long a program test lets one run of a program go on before it ends it.
#pragma once

#include <string>

namespace growth::testing {

// A few times the program's usual time at the tests' grid, by the
// executable's name; 600 s for anything else.
int program_deadline_seconds(const std::string& executable);

}  // namespace growth::testing
