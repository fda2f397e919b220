# Entry points of the project. Each target installs the Debian packages it
# needs when they are missing (tools/install-missing.sh: apt-get as root or
# through sudo), so that a fresh machine needs only `./run demo` or
# `./run test` (./run installs make itself, then runs the target).
#
#   make demo      fit and evaluate scattered samples of a smooth surface from R
#   make test      every test stage below, then one summary
#   make check     R CMD build and R CMD check --as-cran of the package
#   make bench     the C++ benchmarks
#   make compare   the package beside its peers (results in build-compare/)
#   make accuracy  held-out accuracy beside the peers on real data (build-compare/)
#   make fuzz      the libFuzzer harnesses, FUZZ_SECONDS each

SHELL := /bin/bash
JOBS ?= $(shell nproc)
RLIB := $(CURDIR)/.rlib
BUILD := $(CURDIR)/build
BUILD_SAN := $(CURDIR)/build-sanitize
BUILD_TSAN := $(CURDIR)/build-tsan
BUILD_FUZZ := $(CURDIR)/build-fuzz
BUILD_CHECK := $(CURDIR)/build-check
export R_LIBS_USER := $(RLIB)
INSTALL_MISSING := sh tools/install-missing.sh

# Debian packages, per job.
R_BUILD_PACKAGES := r-base-core g++ gfortran libblas-dev liblapack-dev
R_TEST_PACKAGES := $(R_BUILD_PACKAGES) r-base-dev r-cran-testthat r-cran-progressr r-cran-future \
                   r-cran-future.apply r-cran-future.batchtools r-cran-terra
CMAKE_PACKAGES := $(R_BUILD_PACKAGES) cmake g++ libgtest-dev libbenchmark-dev
FUZZ_PACKAGES := $(R_BUILD_PACKAGES) cmake clang libclang-rt-14-dev
COMPARE_PACKAGES := $(R_BUILD_PACKAGES) python3-numpy python3-scipy r-cran-fields r-cran-interp
TEST_PACKAGES := $(sort $(CMAKE_PACKAGES) $(R_TEST_PACKAGES))

# The packages per command beyond the demo's, as the README's table lists
# them (tools/check-readme-packages.sh compares the two).
packages:
	@echo "demo: $(R_BUILD_PACKAGES)"
	@echo "test: $(filter-out $(R_BUILD_PACKAGES),$(CMAKE_PACKAGES) $(R_TEST_PACKAGES))"
	@echo "bench: $(filter-out $(R_BUILD_PACKAGES),$(CMAKE_PACKAGES))"
	@echo "compare: $(filter-out $(R_BUILD_PACKAGES),$(COMPARE_PACKAGES))"
	@echo "fuzz: $(filter-out $(R_BUILD_PACKAGES),$(FUZZ_PACKAGES))"

# The stages of `make test`, each "make arguments|name in the summary". Every
# stage runs, whatever the others give; tools/test-summary.sh reads the counts
# from each stage's output (ctest's "N tests failed out of M", a line
# "N passed, N failed", R CMD check's results) into one closing summary.
# The R tests run once, against the package as R CMD check installed it.
TEST_STAGES := "test-cpp|C++ tests" \
               "test-sanitize|C++ tests, ASan/UBSan" \
               "test-fuzz-replay|fuzz replay, ASan/UBSan" \
               "test-tsan|concurrency tests, TSan" \
               "check CHECK_ARGS=--no-tests|R CMD check" \
               "test-r-checked|R tests"

# The targets run one after another; each runs its own work in parallel.
.NOTPARALLEL:
.PHONY: packages deps deps-r deps-r-test deps-cmake demo test test-cpp test-sanitize test-fuzz-replay \
        test-tsan test-r test-r-checked install-r check bench compare accuracy fuzz clean

# Everything `make test` needs.
deps:
	@$(INSTALL_MISSING) $(TEST_PACKAGES)
deps-r:
	@$(INSTALL_MISSING) $(R_BUILD_PACKAGES)
deps-r-test:
	@$(INSTALL_MISSING) $(R_TEST_PACKAGES)
deps-cmake:
	@$(INSTALL_MISSING) $(CMAKE_PACKAGES)

test: deps
	@MAKE="$(MAKE)" sh tools/run-tests.sh $(TEST_STAGES)

$(BUILD)/Makefile: CMakeLists.txt | deps-cmake
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(BUILD_SAN)/Makefile: CMakeLists.txt | deps-cmake
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=ON

$(BUILD_TSAN)/Makefile: CMakeLists.txt | deps-cmake
	cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_TSAN=ON

test-cpp: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The sanitizer build's C++ tests, and separately its replays of the saved
# fuzz inputs (the ctest tests fuzz_replay.<harness>).
SAN_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
test-sanitize: $(BUILD_SAN)/Makefile
	cmake --build $(BUILD_SAN) -j $(JOBS)
	$(SAN_ENV) ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS) -E '^fuzz_replay\.'

test-fuzz-replay: $(BUILD_SAN)/Makefile
	cmake --build $(BUILD_SAN) -j $(JOBS)
	$(SAN_ENV) ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS) -R '^fuzz_replay\.'

# The concurrency tests under ThreadSanitizer, in their own build.
test-tsan: $(BUILD_TSAN)/Makefile
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(BUILD_TSAN) --output-on-failure -j $(JOBS)

# R CMD INSTALL does not track header dependencies: start from clean objects.
# MAKEFLAGS compiles the package's files in parallel.
install-r: deps-r
	mkdir -p $(RLIB)
	find src \( -name '*.o' -o -name '*.so' \) -delete
	MAKEFLAGS=-j$(JOBS) R CMD INSTALL --no-multiarch -l $(RLIB) .

# The R tests in real R; one of them compares the package with the CMake
# build's library when there is one (make test-cpp builds it).
R_TESTS := TAVIK_CMAKE_LIBRARY=$(BUILD)/tavik.so Rscript tools/run-r-tests.R
test-r: install-r deps-r-test
	$(R_TESTS)

# The same tests against the package that R CMD check installed (make test).
test-r-checked: deps-r-test
	@test -f tavik.Rcheck/tavik/DESCRIPTION || \
	  { echo "no package installed by R CMD check in tavik.Rcheck/: run make check first"; exit 1; }
	R_LIBS_USER=$(CURDIR)/tavik.Rcheck $(R_TESTS)

demo: install-r
	Rscript inst/scripts/demo.R

# R CMD check --as-cran without the network or a manual; any ERROR or
# WARNING fails. The repository R sees is an empty local one, so that no
# check reaches out for package indexes. CHECK_ARGS adds options (make test
# passes --no-tests and runs the tests itself).
CHECK_ARGS ?=
check: deps-r-test
	sh tools/write-makevars.sh --check
	sh tools/check-rooms.sh
	sh tools/check-readme-packages.sh
	rm -rf tavik.Rcheck tavik_*.tar.gz
	mkdir -p $(BUILD_CHECK)/repository/src/contrib
	: > $(BUILD_CHECK)/repository/src/contrib/PACKAGES
	echo 'options(repos = c(CRAN = "file://$(BUILD_CHECK)/repository"))' > $(BUILD_CHECK)/Rprofile
	R CMD build .
	R_PROFILE_USER=$(BUILD_CHECK)/Rprofile MAKEFLAGS=-j$(JOBS) \
	  TAVIK_CMAKE_LIBRARY=$(BUILD)/tavik.so \
	  _R_CHECK_CRAN_INCOMING_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false \
	  _R_CHECK_SYSTEM_CLOCK_=false _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false \
	  _R_CHECK_FORCE_SUGGESTS_=false R CMD check --as-cran --no-manual $(CHECK_ARGS) tavik_*.tar.gz
	@if grep -E '^Status: .*(ERROR|WARNING)' tavik.Rcheck/00check.log; then exit 1; fi

bench: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)
	for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done

# Times the package and its peers (scipy, interp, fields) side by side on the
# same data; the results go to build-compare/results.tsv and results.md.
compare: install-r
	@$(INSTALL_MISSING) $(COMPARE_PACKAGES)
	bench/compare/run.sh $(CURDIR)/build-compare

# Held-out accuracy beside fields::Tps, mgcv::gam and gstat kriging on real
# data sets, and the time automatic counts take (results in build-compare/).
ACCURACY_PACKAGES := $(R_BUILD_PACKAGES) r-cran-fields r-cran-mgcv r-cran-gstat r-cran-sp
accuracy: install-r
	@$(INSTALL_MISSING) $(ACCURACY_PACKAGES)
	Rscript bench/compare/accuracy.R $(CURDIR)/build-compare

# libFuzzer harnesses of fuzz/, built with clang under ASan/UBSan, each run
# for FUZZ_SECONDS on its corpus (fuzz/corpus/<harness>, which grows) and its
# regression inputs (fuzz/regressions/<harness>). A finding stops the run and
# leaves its input in build-fuzz/artifacts/<harness>/.
FUZZ_SECONDS ?= 30
# Every fuzz/<harness>.cpp but the replay driver, as CMakeLists.txt finds them.
FUZZ_HARNESSES ?= $(basename $(notdir $(filter-out fuzz/replay_main.cpp,$(wildcard fuzz/*.cpp))))
fuzz:
	@$(INSTALL_MISSING) $(FUZZ_PACKAGES)
	cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	for h in $(FUZZ_HARNESSES); do \
	  mkdir -p fuzz/corpus/$$h fuzz/regressions/$$h $(BUILD_FUZZ)/artifacts/$$h; \
	  ASAN_OPTIONS=allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    $(BUILD_FUZZ)/fuzz_$$h -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -max_len=4096 -print_final_stats=1 -artifact_prefix=$(BUILD_FUZZ)/artifacts/$$h/ \
	    fuzz/corpus/$$h fuzz/regressions/$$h || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_TSAN) $(BUILD_FUZZ) $(BUILD_CHECK) $(CURDIR)/build-compare \
	  $(CURDIR)/build-logs $(RLIB) tavik.Rcheck tavik_*.tar.gz
