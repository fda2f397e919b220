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
#   make fuzz-seeds  adds the inputs fuzz found that reach new code to the seeds

SHELL := /bin/bash
JOBS ?= $(shell nproc)
RLIB := $(CURDIR)/.rlib
BUILD := $(CURDIR)/build
BUILD_SAN := $(CURDIR)/build-sanitize
BUILD_TSAN := $(CURDIR)/build-tsan
BUILD_FUZZ := $(CURDIR)/build-fuzz
BUILD_CHECK := $(CURDIR)/build-check
export R_LIBS_USER := $(RLIB)
# R CMD check wants a UTF-8 session charset, and a bare machine sets no
# locale at all: without a UTF-8 one, run everything in C.UTF-8, which every
# Debian has.
ifeq ($(findstring UTF-8,$(shell locale charmap 2>/dev/null)),)
export LC_ALL := C.UTF-8
endif
INSTALL_MISSING := sh tools/install-missing.sh

# Debian packages, per job. R CMD check --as-cran wants qpdf for any package
# with vignettes, even one without PDFs, and every package of Suggests (a
# missing one makes it look the package up in the empty repository, and fail).
R_BUILD_PACKAGES := r-base-core g++ gfortran libblas-dev liblapack-dev
R_TEST_PACKAGES := $(R_BUILD_PACKAGES) r-base-dev r-cran-testthat r-cran-progressr r-cran-future \
                   r-cran-future.apply r-cran-future.batchtools r-cran-terra r-cran-knitr \
                   r-cran-markdown qpdf r-cran-sf
CMAKE_PACKAGES := $(R_BUILD_PACKAGES) cmake g++ libgtest-dev libbenchmark-dev
FUZZ_PACKAGES := $(R_BUILD_PACKAGES) cmake clang libclang-rt-14-dev llvm-14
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
	@echo "accuracy: $(filter-out $(R_BUILD_PACKAGES),$(ACCURACY_PACKAGES))"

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
        test-tsan test-r test-r-checked install-r check bench compare accuracy fuzz-build fuzz \
        fuzz-seeds clean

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
test-sanitize test-fuzz-replay: export ASAN_OPTIONS := detect_leaks=1:abort_on_error=1
test-sanitize test-fuzz-replay: export UBSAN_OPTIONS := print_stacktrace=1
test-sanitize: $(BUILD_SAN)/Makefile
	cmake --build $(BUILD_SAN) -j $(JOBS)
	ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS) -E '^fuzz_replay\.'

test-fuzz-replay: $(BUILD_SAN)/Makefile
	cmake --build $(BUILD_SAN) -j $(JOBS)
	ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS) -R '^fuzz_replay\.'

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
	find src \( -name '*.o' -o -name '*.so' \) -delete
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

# Debian builds libbenchmark itself without NDEBUG, so every program warns
# "Library was built as DEBUG"; that concerns the benchmark library, not the
# code measured (RelWithDebInfo, -O2), and is left out. Google Benchmark
# counts the machine's CPUs, not those the run may use: its "Run on (N X"
# line says both.
bench: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)
	@set -o pipefail; for b in $(BUILD)/bench_*; do \
	  [ -x "$$b" ] || continue; \
	  echo "==> $$(basename $$b)"; \
	  "$$b" 2>&1 | sed -e '/Library was built as DEBUG/d' \
	    -e 's/^Run on (\([0-9]*\) X \([0-9.]*\) MHz CPU s\{0,1\})$$/Run on $(JOBS) of the machine'"'"'s \1 CPUs (\2 MHz)/' \
	  || exit 1; \
	done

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
# for FUZZ_SECONDS from the tracked seeds (fuzz/corpus/<harness>) and
# regression inputs (fuzz/regressions/<harness>). The inputs it finds go to
# build-fuzz/corpus/<harness>, outside the tracked tree; a finding stops the
# run and leaves its input in build-fuzz/artifacts/<harness>/. llvm-14's
# llvm-symbolizer names the functions of a finding's stack.
# `make fuzz-seeds` adds to the tracked seeds those found inputs that reach
# code the seeds do not (libFuzzer's merge on edge coverage).
FUZZ_SECONDS ?= 30
# Every fuzz/<harness>.cpp but the replay driver, as CMakeLists.txt finds them.
FUZZ_HARNESSES ?= $(basename $(notdir $(filter-out fuzz/replay_main.cpp,$(wildcard fuzz/*.cpp))))
FUZZ_ENV := ASAN_OPTIONS=allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
            ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
FUZZ_FLAGS := -timeout=10 -rss_limit_mb=2048 -max_len=4096
fuzz-build:
	@$(INSTALL_MISSING) $(FUZZ_PACKAGES)
	cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(BUILD_FUZZ) -j $(JOBS)

# libFuzzer's closing "Recommended dictionary" is left out of the output.
fuzz: fuzz-build
	@set -o pipefail; for h in $(FUZZ_HARNESSES); do \
	  echo "==> fuzz_$$h for $(FUZZ_SECONDS) s; new inputs in $(BUILD_FUZZ)/corpus/$$h"; \
	  mkdir -p fuzz/corpus/$$h fuzz/regressions/$$h $(BUILD_FUZZ)/corpus/$$h $(BUILD_FUZZ)/artifacts/$$h; \
	  $(FUZZ_ENV) $(BUILD_FUZZ)/fuzz_$$h -max_total_time=$(FUZZ_SECONDS) $(FUZZ_FLAGS) \
	    -print_final_stats=1 -artifact_prefix=$(BUILD_FUZZ)/artifacts/$$h/ \
	    $(BUILD_FUZZ)/corpus/$$h fuzz/corpus/$$h fuzz/regressions/$$h 2>&1 | \
	    sed '/^###### Recommended dictionary/,/^###### End of recommended dictionary/d' || exit 1; \
	done

fuzz-seeds: fuzz-build
	@for h in $(FUZZ_HARNESSES); do \
	  echo "==> fuzz_$$h: seeds from $(BUILD_FUZZ)/corpus/$$h"; \
	  mkdir -p fuzz/corpus/$$h $(BUILD_FUZZ)/corpus/$$h; \
	  $(FUZZ_ENV) $(BUILD_FUZZ)/fuzz_$$h -merge=1 -use_counters=0 $(FUZZ_FLAGS) \
	    fuzz/corpus/$$h $(BUILD_FUZZ)/corpus/$$h || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_TSAN) $(BUILD_FUZZ) $(BUILD_CHECK) $(CURDIR)/build-compare \
	  $(CURDIR)/build-logs $(RLIB) tavik.Rcheck tavik_*.tar.gz
