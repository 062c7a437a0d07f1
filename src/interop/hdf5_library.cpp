// HDF5 is loaded when an export first calls it. Linked, the library and the network and
// encryption libraries it brings along would take half of the start-up time of every run
// of either program, most of which never write SNIRF or BIDS.
//
// The functions and type identifiers the exports use are defined here under their own
// names, so that the export code reads as plain HDF5; each forwards to the library loaded
// with dlopen. When the library cannot be loaded, every call fails as HDF5's calls fail,
// with a negative value, and the export reports it.
#include <dlfcn.h>
#include <hdf5.h>

#include <mutex>

#ifndef LUMETRA_HDF5_LIBRARY
#error "LUMETRA_HDF5_LIBRARY must name the HDF5 shared library to load"
#endif

// clang-format off
#define LUMETRA_HDF5_FUNCTIONS(X) \
  X(H5Dclose) X(H5Dcreate2) X(H5Dget_space) X(H5Dwrite) X(H5Eget_auto2) X(H5Eset_auto2) \
  X(H5Fclose) X(H5Fcreate) X(H5Gclose) X(H5Gcreate2) X(H5Lcreate_hard) X(H5Pclose) \
  X(H5Pcreate) X(H5Pset_file_locking) X(H5Pset_fill_time) X(H5Sclose) X(H5Screate) \
  X(H5Screate_simple) X(H5Sselect_hyperslab) X(H5Tclose) X(H5Tcopy) X(H5Tset_cset) \
  X(H5Tset_size) X(H5Tset_strpad) X(H5check_version) X(H5dont_atexit) X(H5open)
#define LUMETRA_HDF5_IDENTIFIERS(X) \
  X(H5P_CLS_DATASET_CREATE_ID_g) X(H5P_CLS_FILE_ACCESS_ID_g) X(H5T_C_S1_g) \
  X(H5T_IEEE_F64LE_g) X(H5T_NATIVE_DOUBLE_g) X(H5T_NATIVE_INT32_g) X(H5T_STD_I32LE_g)
// clang-format on

// The macros below declare and define by name: their arguments cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)

extern "C" {
#define LUMETRA_DEFINE_IDENTIFIER(name) hid_t name = H5I_INVALID_HID;
LUMETRA_HDF5_IDENTIFIERS(LUMETRA_DEFINE_IDENTIFIER)
#undef LUMETRA_DEFINE_IDENTIFIER
}

namespace {

struct Library {
#define LUMETRA_POINTER(name) decltype(&::name) name = nullptr;
  LUMETRA_HDF5_FUNCTIONS(LUMETRA_POINTER)
#undef LUMETRA_POINTER
  void* handle = nullptr;
  bool loaded = false;
};

template <typename F>
F Symbol(void* handle, const char* name) {
  return reinterpret_cast<F>(dlsym(handle, name));
}

const Library& Lib() {
  static Library lib;
  static std::once_flag once;
  std::call_once(once, [] {
    void* h = dlopen(LUMETRA_HDF5_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    bool all = true;
#define LUMETRA_RESOLVE(name)                     \
  lib.name = Symbol<decltype(&::name)>(h, #name); \
  all = all && lib.name != nullptr;
    LUMETRA_HDF5_FUNCTIONS(LUMETRA_RESOLVE)
#undef LUMETRA_RESOLVE
    if (!all) return;
    lib.handle = h;
    lib.loaded = true;
  });
  return lib;
}

// The identifiers exist once the library is initialised: copied from it then.
void CopyIdentifiers(void* handle) {
  static std::once_flag once;
  std::call_once(once, [handle] {
#define LUMETRA_COPY(name) \
  if (const auto* p = static_cast<const hid_t*>(dlsym(handle, #name))) name = *p;
    LUMETRA_HDF5_IDENTIFIERS(LUMETRA_COPY)
#undef LUMETRA_COPY
  });
}

}  // namespace

extern "C" {

herr_t H5open(void) {
  const Library& l = Lib();
  if (!l.loaded) return -1;
  const herr_t r = l.H5open();
  if (r >= 0) CopyIdentifiers(l.handle);
  return r;
}

// Every other function: the library's, or a failure when it is not there.
#define LUMETRA_FORWARD(name, result, params, args) \
  result name params {                              \
    const Library& l = Lib();                       \
    return l.loaded ? l.name args : result{-1};     \
  }

LUMETRA_FORWARD(H5Dclose, herr_t, (hid_t id), (id))
LUMETRA_FORWARD(H5Dcreate2, hid_t,
                (hid_t loc, const char* name, hid_t type, hid_t space, hid_t lcpl, hid_t dcpl,
                 hid_t dapl),
                (loc, name, type, space, lcpl, dcpl, dapl))
LUMETRA_FORWARD(H5Dget_space, hid_t, (hid_t id), (id))
LUMETRA_FORWARD(H5Dwrite, herr_t,
                (hid_t id, hid_t mem_type, hid_t mem_space, hid_t file_space, hid_t xfer,
                 const void* buf),
                (id, mem_type, mem_space, file_space, xfer, buf))
LUMETRA_FORWARD(H5Eget_auto2, herr_t, (hid_t stack, H5E_auto2_t* func, void** data),
                (stack, func, data))
LUMETRA_FORWARD(H5Eset_auto2, herr_t, (hid_t stack, H5E_auto2_t func, void* data),
                (stack, func, data))
LUMETRA_FORWARD(H5Fclose, herr_t, (hid_t id), (id))
LUMETRA_FORWARD(H5Fcreate, hid_t, (const char* name, unsigned flags, hid_t fcpl, hid_t fapl),
                (name, flags, fcpl, fapl))
LUMETRA_FORWARD(H5Gclose, herr_t, (hid_t id), (id))
LUMETRA_FORWARD(H5Gcreate2, hid_t,
                (hid_t loc, const char* name, hid_t lcpl, hid_t gcpl, hid_t gapl),
                (loc, name, lcpl, gcpl, gapl))
LUMETRA_FORWARD(H5Lcreate_hard, herr_t,
                (hid_t cur_loc, const char* cur_name, hid_t dst_loc, const char* dst_name,
                 hid_t lcpl, hid_t lapl),
                (cur_loc, cur_name, dst_loc, dst_name, lcpl, lapl))
LUMETRA_FORWARD(H5Pclose, herr_t, (hid_t id), (id))
LUMETRA_FORWARD(H5Pcreate, hid_t, (hid_t cls), (cls))
LUMETRA_FORWARD(H5Pset_file_locking, herr_t, (hid_t fapl, hbool_t use, hbool_t ignore),
                (fapl, use, ignore))
LUMETRA_FORWARD(H5Pset_fill_time, herr_t, (hid_t plist, H5D_fill_time_t when), (plist, when))
LUMETRA_FORWARD(H5Sclose, herr_t, (hid_t id), (id))
LUMETRA_FORWARD(H5Screate, hid_t, (H5S_class_t type), (type))
LUMETRA_FORWARD(H5Screate_simple, hid_t, (int rank, const hsize_t dims[], const hsize_t maxdims[]),
                (rank, dims, maxdims))
LUMETRA_FORWARD(H5Sselect_hyperslab, herr_t,
                (hid_t space, H5S_seloper_t op, const hsize_t start[], const hsize_t stride[],
                 const hsize_t count[], const hsize_t block[]),
                (space, op, start, stride, count, block))
LUMETRA_FORWARD(H5Tclose, herr_t, (hid_t id), (id))
LUMETRA_FORWARD(H5Tcopy, hid_t, (hid_t id), (id))
LUMETRA_FORWARD(H5Tset_cset, herr_t, (hid_t id, H5T_cset_t cset), (id, cset))
LUMETRA_FORWARD(H5Tset_size, herr_t, (hid_t id, size_t size), (id, size))
LUMETRA_FORWARD(H5Tset_strpad, herr_t, (hid_t id, H5T_str_t pad), (id, pad))
LUMETRA_FORWARD(H5check_version, herr_t, (unsigned major, unsigned minor, unsigned release),
                (major, minor, release))
LUMETRA_FORWARD(H5dont_atexit, herr_t, (void), ())

#undef LUMETRA_FORWARD
// NOLINTEND(bugprone-macro-parentheses)

}  // extern "C"
