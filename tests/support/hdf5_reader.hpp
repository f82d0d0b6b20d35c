// solution.h5 read back with the HDF5 C API, for the tests of the writer and
// of the programs' files.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace growth::testing {

// Reading back with the C API: a missing or mistyped object reads as empty, so
// that the comparison shows it.
class Hdf5Reader {
public:
    // A missing attribute is an expected answer: no error stack printed.
    explicit Hdf5Reader(const std::string& path)
        : quiet_(H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr)),
          file_(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT)) {}
    ~Hdf5Reader() {
        if (file_ >= 0) H5Fclose(file_);
    }
    // A copy would close the same file handle a second time.
    Hdf5Reader(const Hdf5Reader&) = delete;
    Hdf5Reader& operator=(const Hdf5Reader&) = delete;
    bool open() const { return file_ >= 0; }

    // The dataset's shape and its doubles in row-major order.
    std::pair<std::vector<hsize_t>, std::vector<double>> dataset(const std::string& name) const {
        // A 3 by 4 dataset gives the shape {3, 4} and 12 values, with element (i, j) at i * 4 + j.
        // A scalar one gives an empty shape and one value.
        const hid_t set = H5Dopen2(file_, name.c_str(), H5P_DEFAULT);
        if (set < 0) return {};
        const hid_t space = H5Dget_space(set);
        std::vector<hsize_t> dims(static_cast<std::size_t>(H5Sget_simple_extent_ndims(space)));
        H5Sget_simple_extent_dims(space, dims.data(), nullptr);
        std::vector<double> data(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)));
        const hid_t type = H5Dget_type(set);
        // The stored type is what is checked: H5Dread converts to double, so a dataset of 32-bit
        // floats would otherwise read back without complaint.
        const bool is_float64 = H5Tequal(type, H5T_IEEE_F64LE) > 0;
        H5Dread(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, data.data());
        // All handles are closed before the type decides the answer, so a mistyped dataset leaves
        // none open; an open one could keep the file itself open after H5Fclose.
        H5Tclose(type);
        H5Sclose(space);
        H5Dclose(set);
        if (!is_float64) return {};
        return {dims, data};
    }

    // Scalar or array attribute of `location` read as `memory_type`.
    template <typename T>
    static std::vector<T> attribute_of(hid_t location, const std::string& name, hid_t memory_type) {
        const hid_t attr = H5Aopen(location, name.c_str(), H5P_DEFAULT);
        if (attr < 0) return {};
        const hid_t space = H5Aget_space(attr);
        // A scalar attribute has one point and becomes a vector of one element; one with a null
        // dataspace has none and is not read. T must have the size and layout of `memory_type`,
        // because H5Aread fills the vector's storage by that type.
        std::vector<T> values(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)));
        if (!values.empty()) H5Aread(attr, memory_type, values.data());
        H5Sclose(space);
        H5Aclose(attr);
        return values;
    }
    template <typename T>
    std::vector<T> attribute(const std::string& name, hid_t memory_type) const {
        // Opening by name on the file handle finds the attributes of the root group.
        return attribute_of<T>(file_, name, memory_type);
    }
    std::vector<double> reals(const std::string& name) const { return attribute<double>(name, H5T_NATIVE_DOUBLE); }
    std::vector<std::int64_t> integers(const std::string& name) const {
        return attribute<std::int64_t>(name, H5T_NATIVE_INT64);
    }
    // h5py's bool: an enumeration of int8 FALSE = 0, TRUE = 1.
    std::vector<int> flags(const std::string& name) const {
        const hid_t attr = H5Aopen(file_, name.c_str(), H5P_DEFAULT);
        if (attr < 0) return {};
        const hid_t type = H5Aget_type(attr);
        std::vector<int> values;
        char label[8] = {};
        std::int8_t zero = 0, one = 1;
        // The labels are looked up by value: 0 must be FALSE and 1 TRUE, in an enumeration one
        // byte wide. Anything else, a plain integer for instance, gives the same empty result as a
        // missing attribute.
        const bool bool_enum = H5Tget_class(type) == H5T_ENUM && H5Tget_size(type) == 1 &&
                               H5Tenum_nameof(type, &zero, label, sizeof label) >= 0 && std::string(label) == "FALSE" &&
                               H5Tenum_nameof(type, &one, label, sizeof label) >= 0 && std::string(label) == "TRUE";
        if (bool_enum) {
            // The attribute's own type serves as memory type, so the bytes arrive unconverted and
            // are widened to int: TRUE, FALSE gives {1, 0}. The type must stay open until this
            // read is done.
            for (const std::int8_t v : attribute<std::int8_t>(name, type)) values.push_back(v);
        }
        H5Tclose(type);
        H5Aclose(attr);
        return values;
    }
    std::vector<std::string> strings(const std::string& name) const { return strings_of(file_, name); }
    // A string attribute of a dataset.
    std::string dataset_string(const std::string& dataset, const std::string& name) const {
        const hid_t set = H5Dopen2(file_, dataset.c_str(), H5P_DEFAULT);
        if (set < 0) return {};
        const std::vector<std::string> values = strings_of(set, name);
        H5Dclose(set);
        // Only a single string is handed back. A missing dataset, a missing attribute and an array
        // of several strings all give an empty string.
        return values.size() == 1 ? values[0] : std::string();
    }

    // Attributes of a dataset (the analyses' figures), read as those of the file are.
    std::vector<double> dataset_reals(const std::string& dataset, const std::string& name) const {
        return of_dataset(dataset, [&](hid_t set) { return attribute_of<double>(set, name, H5T_NATIVE_DOUBLE); });
    }
    std::vector<std::int64_t> dataset_integers(const std::string& dataset, const std::string& name) const {
        return of_dataset(dataset, [&](hid_t set) { return attribute_of<std::int64_t>(set, name, H5T_NATIVE_INT64); });
    }
    std::vector<std::string> dataset_strings(const std::string& dataset, const std::string& name) const {
        return of_dataset(dataset, [&](hid_t set) { return strings_of(set, name); });
    }

private:
    // Opens the dataset, lets `read` work on the handle and closes it again. The return type is
    // that of `read`, so a missing dataset gives an empty vector of the same element type; the
    // result must not refer to the handle, which is closed by then.
    template <typename Read>
    auto of_dataset(const std::string& dataset, Read read) const -> decltype(read(hid_t{})) {
        const hid_t set = H5Dopen2(file_, dataset.c_str(), H5P_DEFAULT);
        if (set < 0) return {};
        auto values = read(set);
        H5Dclose(set);
        return values;
    }

    static std::vector<std::string> strings_of(hid_t location, const std::string& name) {
        // The memory type is a UTF-8 string of variable length, for which the library allocates
        // each string and returns pointers.
        const hid_t string_type = H5Tcopy(H5T_C_S1);
        H5Tset_size(string_type, H5T_VARIABLE);
        H5Tset_cset(string_type, H5T_CSET_UTF8);
        std::vector<char*> raw = attribute_of<char*>(location, name, string_type);
        std::vector<std::string> values;
        for (char* s : raw) {
            // A null pointer becomes an empty string, so the other strings keep their positions.
            values.emplace_back(s != nullptr ? s : "");
            // The library allocated the string, so the library must free it, after the copy above.
            H5free_memory(s);
        }
        H5Tclose(string_type);
        return values;
    }

    // Declared before file_ and therefore initialised first: error printing is already off when
    // H5Fopen runs. It stays off for the default error stack after this object is gone.
    herr_t quiet_;
    hid_t file_;
};

}  // namespace growth::testing
