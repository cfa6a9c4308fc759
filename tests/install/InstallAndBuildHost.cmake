# Run by CTest (see CMakeLists.txt): install, check the exports, build the host project, run it.
cmake_minimum_required(VERSION 3.25)

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

run("Installing the build" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component handler)

# Only what a host uses is exported; the handler's internals and the stand-ins linked into it are
# not.
file(GLOB library ${prefix}/lib*/libzslhandler.so)
if(NOT library)
    message(FATAL_ERROR "libzslhandler.so not installed under ${prefix}")
endif()
run("Reading the library's exports" nm -DC --defined-only ${library})
set(exports "${run_output}")
foreach(wanted "ZslHandler::requestInstance" "ZslHandler::getPhoneInfo" "ZslCallback::sendException"
        "OmsiService::getPhoneInfo" "OmsiService::staticMetaObject" "ZsuException::fullMessage"
        "DlCheckVersion::DlCheckVersion" "typeinfo for SoapCallException")
    string(FIND "${exports}" "${wanted}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the library does not export ${wanted}")
    endif()
endforeach()
foreach(hidden "RootService::" "DownloadService::" "OmsiProxy::" "OmsiExProxy::" "DownloadManagerProxy::"
        "SignalWaiter::" "AbstractEvents::" "AbstractService::" "RootProxy::" "PortManagerProxy::"
        "ActionIdHandler::" "LanguageService::" "ServiceLayerCredentials::" "DebugTraceScope::" "ZslPlatform::"
        "s_loggerPluginId" "s_callback")
    string(FIND "${exports}" "${hidden}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the library exports internal symbols (${hidden})")
    endif()
endforeach()

set(flags "")
if(HOST_FLAGS)
    set(flags "-DCMAKE_CXX_FLAGS=${HOST_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${HOST_FLAGS}")
endif()
run("Configuring the host project" ${CMAKE_COMMAND} -S ${HOST_SOURCE_DIR} -B ${WORK_DIR}/host -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_PREFIX_PATH=${prefix} ${flags})
run("Building the host project" ${CMAKE_COMMAND} --build ${WORK_DIR}/host)
run("Running the host program" ${WORK_DIR}/host/zsl_installed_host)
message(STATUS "${run_output}")
