// Access to the routines as the built shared library exports them: the
// library is opened with dlopen (in a process that has the system BLAS and
// LAPACK loaded as well) and each routine is looked up by its exported name,
// so that the tests exercise the real dynamic symbols and not the internal
// functions linked into the test program.
#ifndef TAVIK_TESTS_BOUNDARY_LIBRARY_HANDLE_H
#define TAVIK_TESTS_BOUNDARY_LIBRARY_HANDLE_H

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tavik_test {

class Library {
 public:
  explicit Library(const char* path, int flags = RTLD_NOW | RTLD_LOCAL)
      : handle_(dlopen(path, flags)) {}
  ~Library() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool is_open() const { return handle_ != nullptr; }

  // The routine `name` with the function type F, or nullptr.
  template <class F>
  F* get(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<F*>(dlsym(handle_, name));
  }

 private:
  void* handle_;
};

// Everything written to the process's standard output and error (at the
// file-descriptor level, so C and Fortran runtime output are caught too)
// between construction and text().
class OutputCapture {
 public:
  OutputCapture() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::snprintf(path_, sizeof path_, "/tmp/tavik-capture-XXXXXX");
    file_ = mkstemp(path_);
    saved_out_ = dup(1);
    saved_err_ = dup(2);
    dup2(file_, 1);
    dup2(file_, 2);
  }
  ~OutputCapture() {
    restore();
    close(file_);
    unlink(path_);
  }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  std::string text() {
    restore();
    std::string out;
    char buf[256];
    lseek(file_, 0, SEEK_SET);
    for (ssize_t got; (got = read(file_, buf, sizeof buf)) > 0;) out.append(buf, got);
    return out;
  }

 private:
  void restore() {
    if (saved_out_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out_, 1);
    dup2(saved_err_, 2);
    close(saved_out_);
    close(saved_err_);
    saved_out_ = saved_err_ = -1;
  }

  char path_[64];
  int file_ = -1;
  int saved_out_ = -1;
  int saved_err_ = -1;
};

}  // namespace tavik_test

#endif  // TAVIK_TESTS_BOUNDARY_LIBRARY_HANDLE_H
