# Entry points of the project. Each target installs the Debian packages it
# needs when they are missing (apt-get, as root), so a fresh machine needs
# nothing but `make demo` or `make test`.
#
#   make demo    fit and evaluate scattered samples of a smooth surface from R
#   make test    C++ tests (plain and under ASan/UBSan) and the R tests
#   make check   R CMD build and R CMD check of the package
#   make bench   the C++ benchmarks

SHELL := /bin/bash
JOBS ?= $(shell nproc)
RLIB := $(CURDIR)/.rlib
BUILD := $(CURDIR)/build
BUILD_SAN := $(CURDIR)/build-sanitize
DEBIAN_PACKAGES := r-base-dev r-cran-testthat cmake g++ make libgtest-dev libbenchmark-dev \
                   libblas-dev liblapack-dev gfortran clang
export R_LIBS_USER := $(RLIB)

.PHONY: deps demo test test-cpp test-sanitize test-r install-r check bench compare clean

deps:
	@missing=""; for p in $(DEBIAN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  export DEBIAN_FRONTEND=noninteractive; \
	  apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(BUILD)/Makefile: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(BUILD_SAN)/Makefile: CMakeLists.txt | deps
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE=ON

test-cpp: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: $(BUILD_SAN)/Makefile
	cmake --build $(BUILD_SAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS)

# R CMD INSTALL does not track header dependencies: start from clean objects.
install-r: deps
	mkdir -p $(RLIB)
	find src \( -name '*.o' -o -name '*.so' \) -delete
	R CMD INSTALL --no-multiarch -l $(RLIB) .

test-r: install-r
	TAVIK_CMAKE_LIBRARY=$(BUILD)/tavik.so Rscript tools/run-r-tests.R

test: test-cpp test-sanitize test-tsan check test-r

# libFuzzer harnesses of fuzz/, built with clang under ASan/UBSan, each run
# for FUZZ_SECONDS on its corpus (fuzz/corpus/<harness>, which grows) and its
# regression inputs (fuzz/regressions/<harness>). A finding stops the run and
# leaves its input in build-fuzz/artifacts/<harness>/.
.PHONY: fuzz
BUILD_FUZZ := $(CURDIR)/build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_HARNESSES ?= planar_grid planar_fit trivariate_grid trivariate_fit mdim_grid mdim_fit weights
fuzz: deps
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

# The concurrency tests under ThreadSanitizer, in their own build.
.PHONY: test-tsan
BUILD_TSAN := $(CURDIR)/build-tsan
$(BUILD_TSAN)/Makefile: CMakeLists.txt | deps
	cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_TSAN=ON
test-tsan: $(BUILD_TSAN)/Makefile
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(BUILD_TSAN) --output-on-failure -j $(JOBS)

demo: install-r
	Rscript inst/scripts/demo.R

# R CMD check --as-cran without the checks that need the network or a
# manual; any ERROR or WARNING fails.
check: deps
	sh tools/check-makevars.sh
	rm -rf tavik.Rcheck tavik_*.tar.gz
	R CMD build .
	_R_CHECK_CRAN_INCOMING_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false \
	  _R_CHECK_SYSTEM_CLOCK_=false _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false \
	  _R_CHECK_FORCE_SUGGESTS_=false R CMD check --as-cran --no-manual tavik_*.tar.gz
	@if grep -E '^Status: .*(ERROR|WARNING)' tavik.Rcheck/00check.log; then exit 1; fi

bench: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)
	for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done

# Times the package and its peers (scipy, interp) side by side on the same data.
compare: install-r
	bench/compare/run.sh

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(CURDIR)/build-tsan $(CURDIR)/build-fuzz $(RLIB) tavik.Rcheck tavik_*.tar.gz
