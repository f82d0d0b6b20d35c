// The result files of a run are replaced together, at its end. While a run's
// set is open, a finished result file stays under its temporary name; the
// commit renames every one of them over its target in the order they were
// finished, and an interrupting signal that comes meanwhile waits for the last
// rename. A run that fails, stops without converging or is interrupted before
// its commit therefore leaves the whole earlier set as it was, never a mix of
// two runs' files.
#pragma once

#include <string>

namespace growth {

// From now on commit_result_file (text_sink.hpp) keeps finished files for the
// set. Files committed before stay as they are.
void open_result_set();

// Whether a set is open.
bool result_set_is_open();

// Called by commit_result_file: the finished temporary file `temp_name`, to be
// renamed over `name` by commit_result_set.
void keep_for_result_set(const std::string& temp_name, const std::string& name);

// Renames every kept file over its target and closes the set. Throws
// OutputError naming the first file that cannot be renamed (the kept files not
// yet renamed are removed).
void commit_result_set();

// Removes the kept temporary files and closes the set; the targets stay as
// they were.
void discard_result_set() noexcept;

}  // namespace growth
