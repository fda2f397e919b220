// The dynamic symbol table of the built library is exactly the export
// table: the routines of the families, the BLAS/LAPACK routines and R's
// entry point: no name missing, no name added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs nm on the built shared library and compares the names it lists with the two hand-written
// lists here. The test first makes sure the listing itself succeeded, then looks for names outside
// the merged lists, then for listed names the library lacks. A routine added to or removed from
// the library's exports therefore needs the same change in one list and in the expected total.
const std::vector<std::string> family_routines = {
    "store2_", "getnp2_", "givens_", "rotate_", "setup2_", "qshep2_", "qs2val_", "qs2grd_",
    "shepq2_", "shepq2g_",
    "store3_", "getnp3_", "setup3_", "qshep3_", "qs3val_", "qs3grd_", "shepq3_", "shepq3g_",
    "storem_", "getnpm_", "givensm_", "rotatem_", "setupm_", "qshepm_", "qsmval_", "shepqm_",
    "alterp_", "splinterp_", "grid_int", "grid_int_CB"};

const std::vector<std::string> required_routines = {
    "daxpy_", "dcopy_", "ddot_", "dgemm_", "dgemv_", "dger_", "dnrm2_", "drot_", "dscal_",
    "dswap_", "dtrmm_", "dtrmv_", "dtrsm_", "idamax_",
    "dlamch_", "dlamc1_", "dlamc2_", "dlamc3_", "dlamc4_", "dlamc5_", "ilaenv_", "iparmq_",
    "ieeeck_", "lsame_", "xerbla_",
    "R_init_tavik"};

// Names of the defined dynamic symbols of the shared library at `path`.
std::set<std::string> defined_dynamic_symbols(const std::string& path, bool* ok) {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  *ok = pipe != nullptr;
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    // The name is the last field of an nm line, so "0000000000001120 T daxpy_" stores daxpy_
    // whatever stands before it.
    if (!words.empty()) names.insert(words.back());
  }
  *ok = pclose(pipe) == 0 && !names.empty();
  return names;
}

TEST(ExportTable, SharedLibraryExportsExactlyTheTable) {
  bool ok = false;
  const std::set<std::string> exported = defined_dynamic_symbols(TAVIK_SHARED_LIBRARY, &ok);
  // Stopping here keeps a failed or empty listing from showing up as 56 missing symbols.
  ASSERT_TRUE(ok) << "nm -D failed on " << TAVIK_SHARED_LIBRARY;

  std::set<std::string> expected(family_routines.begin(), family_routines.end());
  expected.insert(required_routines.begin(), required_routines.end());
  // 30 family names and 26 required ones; a name repeated within or across the lists would shrink
  // the set and fail here.
  EXPECT_EQ(expected.size(), 56u);
  for (const std::string& name : exported)
    EXPECT_TRUE(expected.count(name) == 1) << "unexpected exported symbol " << name;
  for (const std::string& name : required_routines)
    EXPECT_TRUE(exported.count(name) == 1) << "missing exported symbol " << name;

  for (const std::string& name : family_routines)
    EXPECT_TRUE(exported.count(name) == 1) << "missing exported symbol " << name;
}

}  // namespace
