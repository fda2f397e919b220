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
                   libblas-dev liblapack-dev gfortran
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
	Rscript tools/run-r-tests.R

test: test-cpp test-sanitize test-r

demo: install-r
	Rscript inst/demo/franke.R

check: deps
	rm -rf tavik.Rcheck tavik_*.tar.gz
	R CMD build .
	_R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual tavik_*.tar.gz

bench: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)
	for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done

# Times the package and its peers (scipy, interp) side by side on the same data.
compare: install-r
	bench/compare/run.sh

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(RLIB) tavik.Rcheck tavik_*.tar.gz
