# gSOAP's runtime, as the target zsl_gsoap_runtime (an alias) that zslsoap links.
#
# Normally Debian's libgsoap++, as the product ships. With ZSL_GSOAP_SOURCE set (the folder that
# scripts/gsoap-source prints: Debian's source package of the installed version, configured) the
# runtime is compiled here instead, with the build's own flags, so that the sanitizers and the
# fuzzer see inside it. It is compiled as Debian compiles libgsoap++ (its config.h, LINUX,
# WITH_IPV6; stdsoap2.cpp and dom.cpp), and its stdsoap2.h must be the installed header, so that it
# is the same runtime with the same context layout as the one the plain build links.

set(ZSL_GSOAP_SOURCE "" CACHE PATH
    "Debian's gSOAP source package, configured (scripts/gsoap-source); empty: link Debian's libgsoap++")

pkg_check_modules(GSOAPPP REQUIRED IMPORTED_TARGET gsoap++)

if(NOT ZSL_GSOAP_SOURCE)
    add_library(zsl_gsoap_runtime ALIAS PkgConfig::GSOAPPP)
    return()
endif()

set(src ${ZSL_GSOAP_SOURCE}/gsoap)
foreach(file ${src}/stdsoap2.cpp ${src}/dom.cpp ${src}/stdsoap2.h ${ZSL_GSOAP_SOURCE}/config.h)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "ZSL_GSOAP_SOURCE=${ZSL_GSOAP_SOURCE}: ${file} is missing (run scripts/gsoap-source)")
    endif()
endforeach()

find_file(ZSL_INSTALLED_STDSOAP2_H stdsoap2.h PATHS ${GSOAPPP_INCLUDEDIR} ${GSOAPPP_INCLUDE_DIRS} NO_DEFAULT_PATH)
if(NOT ZSL_INSTALLED_STDSOAP2_H)
    message(FATAL_ERROR "the installed stdsoap2.h was not found under ${GSOAPPP_INCLUDEDIR}")
endif()
file(SHA256 ${src}/stdsoap2.h source_header)
file(SHA256 ${ZSL_INSTALLED_STDSOAP2_H} installed_header)
if(NOT source_header STREQUAL installed_header)
    message(FATAL_ERROR "${src}/stdsoap2.h is not the installed ${ZSL_INSTALLED_STDSOAP2_H}: "
                        "the source package is not the installed gSOAP ${GSOAPPP_VERSION}")
endif()
message(STATUS "gSOAP runtime: compiled from ${ZSL_GSOAP_SOURCE}")

add_library(zslgsoapruntime SHARED ${src}/stdsoap2.cpp ${src}/dom.cpp)
target_compile_definitions(zslgsoapruntime PRIVATE HAVE_CONFIG_H LINUX WITH_IPV6)
target_include_directories(zslgsoapruntime PRIVATE ${ZSL_GSOAP_SOURCE})
# What its users compile with: the installed header and the flags of Debian's pkg-config file.
target_include_directories(zslgsoapruntime SYSTEM INTERFACE ${GSOAPPP_INCLUDE_DIRS})
target_compile_options(zslgsoapruntime INTERFACE ${GSOAPPP_CFLAGS_OTHER})
# Not the project's code to warn about. Under UndefinedBehaviorSanitizer two checks are left out
# for it, each for a habit that gives the intended result:
# - it decodes "%xx" escapes in HTTP header values with a left shift that is negative for a
#   character below '0' (defined since C++20, and what the compilers do anyway; the byte it gives
#   for a malformed escape is as good as any);
# - its blank test on a character read from XML, "(c)+1 > 0 && (c) <= 32", meant to leave out the
#   end of input (-1), adds 1 to the largest int for a character it could not decode, which is
#   not blank either way.
target_compile_options(zslgsoapruntime PRIVATE -w)
if(ZSL_SANITIZE)
    target_compile_options(zslgsoapruntime PRIVATE -fno-sanitize=shift-base,signed-integer-overflow)
endif()
set_target_properties(zslgsoapruntime PROPERTIES AUTOMOC OFF CXX_VISIBILITY_PRESET default)
# The program-wide namespace table comes from the program, as with Debian's library.
add_library(zsl_gsoap_runtime ALIAS zslgsoapruntime)
