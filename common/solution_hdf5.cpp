#include "common/solution_hdf5.hpp"

#include <fcntl.h>
#include <hdf5.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>

#include "common/solution_check.hpp"
#include "common/text_sink.hpp"

namespace growth {

namespace {

// A failed HDF5 call: what was being done and the library's reason. Turned
// into an OutputError naming the file at the top.
struct Hdf5Failure {
    std::string reason;
};

// The library prints its error stack on standard error by default; a run
// reports one message of its own instead.
class QuietErrors {
public:
    QuietErrors() {
        H5Eget_auto2(H5E_DEFAULT, &function_, &data_);
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    }
    ~QuietErrors() { H5Eset_auto2(H5E_DEFAULT, function_, data_); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    H5E_auto2_t function_ = nullptr;
    void* data_ = nullptr;
};

struct StackReason {
    std::string system;  // the operating system's message, when an I/O call failed
    std::string top;     // the description of the API call that failed
};

herr_t read_frame(unsigned n, const H5E_error2_t* frame, void* client) {
    auto& reason = *static_cast<StackReason*>(client);
    const std::string desc = frame->desc != nullptr ? frame->desc : "";
    if (n == 0) reason.top = desc;
    // The file driver records errno's text as "error message = '...'".
    const std::string marker = "error message = '";
    const std::size_t at = desc.find(marker);
    if (reason.system.empty() && at != std::string::npos) {
        const std::size_t from = at + marker.size();
        reason.system = desc.substr(from, desc.find('\'', from) - from);
    }
    return 0;
}

// The most useful line of the error stack: the system's message where a read
// or write failed, otherwise what the API call itself reported.
std::string stack_reason() {
    StackReason reason;
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, read_frame, &reason);
    H5Eclear2(H5E_DEFAULT);
    if (!reason.system.empty()) return reason.system;
    return reason.top.empty() ? std::string("HDF5 error") : reason.top;
}

hid_t checked(hid_t id, const std::string& what) {
    if (id < 0) throw Hdf5Failure{stack_reason() + " (" + what + ")"};
    return id;
}

void checked_status(herr_t status, const std::string& what) {
    if (status < 0) throw Hdf5Failure{stack_reason() + " (" + what + ")"};
}

// An HDF5 identifier closed when it goes out of scope, so that every object is
// closed before the file is.
class Handle {
public:
    using Closer = herr_t (*)(hid_t);
    Handle(hid_t id, Closer close) : id_(id), close_(close) {}
    ~Handle() {
        if (id_ >= 0) close_(id_);
    }
    Handle(Handle&& other) noexcept : id_(std::exchange(other.id_, -1)), close_(other.close_) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&&) = delete;
    hid_t get() const { return id_; }
    // Closes now and reports a failure (the file's close writes its metadata).
    void close(const std::string& what) {
        const herr_t status = close_(id_);
        id_ = -1;
        checked_status(status, what);
    }

private:
    hid_t id_;
    Closer close_;
};

Handle simple_space(const std::vector<hsize_t>& dims) {
    if (dims.empty()) return {checked(H5Screate(H5S_SCALAR), "dataspace"), H5Sclose};
    return {checked(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr), "dataspace"), H5Sclose};
}

// Variable-length UTF-8 strings: h5py reads them as str, MATLAB and Julia as
// their own strings.
Handle string_type() {
    Handle type(checked(H5Tcopy(H5T_C_S1), "string type"), H5Tclose);
    checked_status(H5Tset_size(type.get(), H5T_VARIABLE), "string type");
    checked_status(H5Tset_cset(type.get(), H5T_CSET_UTF8), "string type");
    return type;
}

// HDF5 has no boolean type; this enumeration is the one h5py writes for bool
// and reads back as bool.
Handle bool_type() {
    Handle type(checked(H5Tenum_create(H5T_NATIVE_INT8), "bool type"), H5Tclose);
    const std::int8_t no = 0, yes = 1;
    checked_status(H5Tenum_insert(type.get(), "FALSE", &no), "bool type");
    checked_status(H5Tenum_insert(type.get(), "TRUE", &yes), "bool type");
    return type;
}

// One attribute of `location`: a scalar (dims empty) or a one-dimensional
// array. The file and memory types are the same.
void write_attribute(hid_t location, const std::string& name, hid_t type, const std::vector<hsize_t>& dims,
                     const void* data) {
    const std::string what = "attribute " + name;
    Handle space = simple_space(dims);
    Handle attribute(checked(H5Acreate2(location, name.c_str(), type, space.get(), H5P_DEFAULT, H5P_DEFAULT), what),
                     H5Aclose);
    // An empty array holds nothing to write (and its buffer may be null).
    if (!dims.empty() && dims[0] == 0) return;
    checked_status(H5Awrite(attribute.get(), type, data), what);
}

void write_real(hid_t location, const std::string& name, double x) {
    write_attribute(location, name, H5T_NATIVE_DOUBLE, {}, &x);
}

void write_integer(hid_t location, const std::string& name, std::int64_t n) {
    write_attribute(location, name, H5T_NATIVE_INT64, {}, &n);
}

void write_bool(hid_t location, const std::string& name, bool b) {
    const Handle type = bool_type();
    const std::int8_t value = b ? 1 : 0;
    write_attribute(location, name, type.get(), {}, &value);
}

void write_string(hid_t location, const std::string& name, const std::string& text) {
    const Handle type = string_type();
    const char* pointer = text.c_str();
    write_attribute(location, name, type.get(), {}, &pointer);
}

void write_strings(hid_t location, const std::string& name, const std::vector<std::string>& texts) {
    const Handle type = string_type();
    std::vector<const char*> pointers;
    for (const std::string& text : texts) pointers.push_back(text.c_str());
    write_attribute(location, name, type.get(), {texts.size()}, pointers.data());
}

void write_config(hid_t root, const ConfigEntries& config);

void write_labelled_dataset(hid_t file, const SolutionDataset& d) {
    const std::string what = "dataset " + d.name;
    std::vector<hsize_t> dims(d.dims.begin(), d.dims.end());
    Handle space = simple_space(dims);
    Handle dataset(
        checked(H5Dcreate2(file, d.name.c_str(), H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                what),
        H5Dclose);
    if (!d.values.empty())
        checked_status(H5Dwrite(dataset.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, d.values.data()),
                       what);
    write_string(dataset.get(), "dimensions", d.dimensions);
    write_config(dataset.get(), d.attributes);
    for (const auto& [name, texts] : d.labels) write_strings(dataset.get(), name, texts);
}

void write_config(hid_t root, const ConfigEntries& config) {
    for (const auto& entry : config) {
        // A plain name, not a structured binding: clang 14 (the ThreadSanitizer
        // build) does not let a lambda capture those.
        const auto& key = entry.first;
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::int64_t>)
                    write_integer(root, key, v);
                else if constexpr (std::is_same_v<V, double>)
                    write_real(root, key, v);
                else if constexpr (std::is_same_v<V, bool>)
                    write_bool(root, key, v);
                else if constexpr (std::is_same_v<V, std::monostate>)
                    return;
                else
                    write_string(root, key, v);
            },
            entry.second);
    }
}

// The loops as parallel arrays, one entry per loop: plain arrays read the same
// way in every language, where a compound type does not.
void write_loops(hid_t root, const std::vector<LoopFigures>& loops) {
    std::vector<std::string> names;
    std::vector<std::int64_t> iterations;
    std::vector<std::int8_t> converged;
    std::vector<double> distances, tolerances;
    for (const LoopFigures& loop : loops) {
        names.push_back(loop.loop);
        iterations.push_back(loop.iterations);
        converged.push_back(loop.converged ? 1 : 0);
        distances.push_back(loop.last_distance);
        tolerances.push_back(loop.tolerance);
    }
    const std::vector<hsize_t> dims{loops.size()};
    write_strings(root, "loops", names);
    write_attribute(root, "loop_iterations", H5T_NATIVE_INT64, dims, iterations.data());
    const Handle flag = bool_type();
    write_attribute(root, "loop_converged", flag.get(), dims, converged.data());
    write_attribute(root, "loop_last_distance", H5T_NATIVE_DOUBLE, dims, distances.data());
    write_attribute(root, "loop_tolerance", H5T_NATIVE_DOUBLE, dims, tolerances.data());
}

// Attribute names the run figures take; a configuration key of the same name
// would make one of them unreadable.
const std::set<std::string>& figure_names() {
    static const std::set<std::string> names{"program",
                                             "with_labor",
                                             "y_ss",
                                             "k_ss",
                                             "l_ss",
                                             "converged",
                                             "elapsed_seconds",
                                             "cpu_seconds",
                                             "mean_euler_error",
                                             "max_euler_error",
                                             "files",
                                             "exit_status",
                                             "message",
                                             "loops",
                                             "loop_iterations",
                                             "loop_converged",
                                             "loop_last_distance",
                                             "loop_tolerance"};
    return names;
}

void write_figures(hid_t root, const RunFigures& figures) {
    write_string(root, "program", figures.program);
    write_bool(root, "with_labor", figures.with_labor);
    write_real(root, "y_ss", figures.y_ss);
    write_real(root, "k_ss", figures.k_ss);
    if (figures.with_labor) write_real(root, "l_ss", figures.l_ss);
    write_loops(root, figures.loops);
    write_bool(root, "converged", figures.converged);
    write_real(root, "elapsed_seconds", figures.elapsed_seconds);
    write_real(root, "cpu_seconds", figures.cpu_seconds);
    write_real(root, "mean_euler_error", figures.mean_euler_error);
    write_real(root, "max_euler_error", figures.max_euler_error);
    write_strings(root, "files", figures.files);
    write_integer(root, "exit_status", figures.exit_status);
    write_string(root, "message", figures.message);
}

// A float64 dataset with a "dimensions" attribute naming its axes in h5py's
// order (MATLAB and Julia, which reverse the axes, see the transpose).
void write_dataset(hid_t file, const std::string& name, const std::vector<hsize_t>& dims, const double* data,
                   const std::string& dimensions) {
    const std::string what = "dataset " + name;
    Handle space = simple_space(dims);
    Handle dataset(
        checked(H5Dcreate2(file, name.c_str(), H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                what),
        H5Dclose);
    checked_status(H5Dwrite(dataset.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, data), what);
    write_string(dataset.get(), "dimensions", dimensions);
}

// Row-major (i, j) order of a table stored by columns.
std::vector<double> by_rows(const Table& table) {
    std::vector<double> rows;
    rows.reserve(table.data.size());
    for (std::int32_t i = 1; i <= table.nk; ++i)
        for (std::int32_t j = 1; j <= table.nz; ++j) rows.push_back(table(i, j));
    return rows;
}

void write_table(hid_t file, const std::string& name, const Table& table, const std::string& dimensions) {
    const std::vector<hsize_t> dims{static_cast<hsize_t>(table.nk), static_cast<hsize_t>(table.nz)};
    write_dataset(file, name, dims, by_rows(table).data(), dimensions);
}

void write_contents(hid_t file, const SolutionContents& contents, const std::vector<SolutionDataset>& datasets) {
    for (const auto& [name, table] : contents.tables) write_table(file, name, *table, "capital point, shock state");
    if (contents.grid != nullptr)
        write_dataset(file, "grid", {contents.grid->size()}, contents.grid->data(), "capital point");
    if (contents.z != nullptr) write_dataset(file, "z", {contents.z->size()}, contents.z->data(), "shock state");
    if (contents.transition != nullptr)
        write_table(file, "transition", *contents.transition, "shock state, next shock state");
    for (const SolutionDataset& d : datasets) write_labelled_dataset(file, d);
    Handle root(checked(H5Gopen2(file, "/", H5P_DEFAULT), "root group"), H5Gclose);
    if (contents.config != nullptr) write_config(root.get(), *contents.config);
    if (contents.figures != nullptr) write_figures(root.get(), *contents.figures);
}

void check_table(const std::string& name, const Table& table, const SolutionContents& contents) {
    const bool whole = table.nk > 0 && table.nz > 0 &&
                       table.data.size() == static_cast<std::size_t>(table.nk) * static_cast<std::size_t>(table.nz);
    const bool fits_grid = contents.grid == nullptr || contents.grid->size() == static_cast<std::size_t>(table.nk);
    const bool fits_z = contents.z == nullptr || contents.z->size() == static_cast<std::size_t>(table.nz);
    if (!whole || !fits_grid || !fits_z) throw std::invalid_argument("solution table " + name + " is not nk x nz");
}

// Inconsistent contents are a fault of the caller, found before any file is
// touched.
void check_contents(const SolutionContents& contents, const std::vector<SolutionDataset>& datasets) {
    std::set<std::string> names{"grid", "z", "transition"};
    for (const auto& [name, table] : contents.tables) {
        if (table == nullptr || !names.insert(name).second)
            throw std::invalid_argument("solution table " + name + " is missing or named twice");
        check_table(name, *table, contents);
    }
    for (const SolutionDataset& d : datasets) {
        std::size_t size = d.dims.empty() ? 0 : 1;
        for (const std::size_t n : d.dims) size *= n;
        if (!names.insert(d.name).second || size != d.values.size())
            throw std::invalid_argument("dataset " + d.name + " is named twice or its values do not fill its shape");
    }
    const Matrix* p = contents.transition;
    if (p != nullptr && (p->nk != p->nz || p->data.size() != static_cast<std::size_t>(p->nk) * p->nz ||
                         (contents.z != nullptr && contents.z->size() != static_cast<std::size_t>(p->nz))))
        throw std::invalid_argument("transition matrix is not nz x nz");
    if (contents.config != nullptr && contents.figures != nullptr)
        for (const auto& entry : *contents.config)
            if (figure_names().count(entry.first) != 0)
                throw std::invalid_argument("configuration key " + entry.first + " is also a run figure");
}

Handle file_access() {
    Handle fapl(checked(H5Pcreate(H5P_FILE_ACCESS), "file access"), H5Pclose);
    // Closing the file fails while an object is still open, rather than
    // leaving it open with its data unwritten.
    checked_status(H5Pset_fclose_degree(fapl.get(), H5F_CLOSE_SEMI), "file access");
#if H5_VERSION_GE(1, 10, 7)
    // Nobody else opens the temporary file; locks only fail on file systems
    // that have none.
    checked_status(H5Pset_file_locking(fapl.get(), false, true), "file access");
#endif
    return fapl;
}

// The root group keeps its attributes in the order written, so that readers
// that list them (h5py, h5dump) show the configuration in the order
// --print-config does, rather than sorted by name.
Handle file_creation() {
    Handle fcpl(checked(H5Pcreate(H5P_FILE_CREATE), "file creation"), H5Pclose);
    checked_status(H5Pset_attr_creation_order(fcpl.get(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED),
                   "file creation");
    return fcpl;
}

void write_file(const std::string& path, const SolutionContents& contents,
                const std::vector<SolutionDataset>& datasets) {
    // A file whose close failed (a full disk) stays open inside the library,
    // and the library's own shutdown at exit would try to close it again and
    // crash; the run closes what it opened, and the process's end frees the rest.
    // (Refused, harmlessly, once the library is in use.)
    H5dont_atexit();
    const QuietErrors quiet;
    const Handle fcpl = file_creation();
    const Handle fapl = file_access();
    Handle file(checked(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, fcpl.get(), fapl.get()), "create"), H5Fclose);
    write_contents(file.get(), contents, datasets);
    file.close("close");
}

// Some file systems report a full disk only when the data reach it.
void sync_to_disk(const std::string& path, const std::string& name) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw OutputError(name + ": " + std::strerror(errno));
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0 && error != EINVAL && error != EROFS) throw OutputError(name + ": " + std::strerror(error));
}

}  // namespace

void write_solution_hdf5(const std::filesystem::path& file, const SolutionContents& contents) {
    write_solution_hdf5(file, contents, {});
}

void write_solution_hdf5(const std::filesystem::path& file, const SolutionContents& contents,
                         const std::vector<SolutionDataset>& datasets) {
    check_contents(contents, datasets);
    for (const auto& [table_name, table] : contents.tables) require_finite_table(table_name, *table);
    const std::string name = file.string();
    // The result-file machinery makes the temporary file beside the target
    // (with an ordinary file's permissions), removes it on any failure and
    // renames it over the target at the end; HDF5 writes into it by name.
    TextSink sink = open_result_file(name);
    finish_result_file(sink);
    try {
        write_file(sink.temp_name, contents, datasets);
    } catch (const Hdf5Failure& failure) {
        throw OutputError(name + ": " + failure.reason);
    }
    sync_to_disk(sink.temp_name, name);
    commit_result_file(sink);
}

}  // namespace growth
