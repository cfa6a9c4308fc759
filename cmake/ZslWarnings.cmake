# The project's warning flags, in one place. zsl_use_warning_flags() puts them on every target
# of the calling folder and the folders below it, so the root CMakeLists.txt calls it once before
# adding any target and every target added anywhere later has them too. The SOAP layer's
# generated sources are compiled without warnings (Soap/CMakeLists.txt) and its generated headers
# are system headers: they are gSOAP's output, not ours to mend. No -Woverloaded-virtual (which
# clang's -Wall holds): every event-receiving proxy is a QThread and a generated server at once,
# each with a run() of its own, by design.
set(ZSL_WARNING_FLAGS
    -Wall
    -Wextra
    -Wnon-virtual-dtor
    $<$<CXX_COMPILER_ID:Clang>:-Wno-overloaded-virtual>)

option(ZSL_WERROR "Fail the build on any warning of the project's flags" ON)

function(zsl_use_warning_flags)
    add_compile_options(${ZSL_WARNING_FLAGS})
    if(ZSL_WERROR)
        add_compile_options(-Werror)
    endif()
endfunction()
