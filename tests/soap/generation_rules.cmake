# The generation step's table of rewrites against a generator whose output is not the one the
# table was written for: each case must fail the generation, naming what differs (the rule, the
# file, the release); the generator as it is must pass, every rule leaving its comment.
#
# Inputs: SOAPCPP2 (the real generator), SCRIPT (Soap/GenerateSoap.cmake), DESCRIPTION (the
# configured zsl_services.h), VERSION (the release the table is written for), WORK (a scratch
# folder).
cmake_minimum_required(VERSION 3.25)

# Runs the generation with a stand-in generator that reports `reported` as its release, runs the
# real one, then applies the sed expression `edit` to the output file `file` (if given).
function(generate case reported file edit out_rc out_text)
    set(dir ${WORK}/${case})
    file(REMOVE_RECURSE ${dir})
    file(MAKE_DIRECTORY ${dir}/out)
    file(COPY ${DESCRIPTION} DESTINATION ${dir}/out)
    set(edit_line "")
    if(file)
        set(edit_line "sed -i -e '${edit}' \"$gen/${file}\" || exit 1")
    endif()
    file(WRITE ${dir}/soapcpp2 "#!/bin/sh
if [ \"$1\" = -V ]; then echo ${reported}; exit 0; fi
gen=\"\"
prev=\"\"
for a in \"$@\"; do [ \"$prev\" = -d ] && gen=\"$a\"; prev=\"$a\"; done
\"${SOAPCPP2}\" \"$@\" || exit 1
${edit_line}
")
    file(CHMOD ${dir}/soapcpp2 PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOAPCPP2=${dir}/soapcpp2 -DGEN_DIR=${dir}/out
                            -DSOAPCPP2_VERSION=${VERSION} -P ${SCRIPT}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${out_rc} ${rc} PARENT_SCOPE)
    set(${out_text} "${output}" PARENT_SCOPE)
endfunction()

function(expect_failure case reported file edit expected)
    generate(${case} "${reported}" "${file}" "${edit}" rc text)
    string(REPLACE "\n" " " flat "${text}")
    string(REGEX REPLACE " +" " " flat "${flat}")
    if(rc EQUAL 0)
        message(SEND_ERROR "${case}: the generation passed")
    elseif(NOT flat MATCHES "${expected}")
        message(SEND_ERROR "${case}: the failure does not say '${expected}':\n${text}")
    else()
        message(STATUS "${case}: fails as it should")
    endif()
endfunction()

expect_failure(other-release 2.8.125 "" "" "release '2.8.125'.*written for soapcpp2 ${VERSION}")
expect_failure(fault-read-missing ${VERSION} soapZerloServiceLayerRoot1Proxy.cpp
    "0,/if (soap_recv_fault(soap, 1))/s//if (soap_recv_fault(soap, 2))/"
    "rule fault-status-by-code .*found 1 places in soapZerloServiceLayerRoot1Proxy, expected 2")
expect_failure(response-read-extra ${VERSION} soapModuleInterfaceSOAPBindingProxy.cpp
    "0,/^int ModuleInterfaceSOAPBindingProxy::recv_login/s//int unused(void) { return soap_get_omsimodule20__xResponse(soap, NULL, \"\", NULL); }\\n&/"
    "rule own-response-element .*found 17 places in soapModuleInterfaceSOAPBindingProxy, expected 16")
expect_failure(array-writer-missing ${VERSION} soapC.cpp
    "0,/soap_array_begin_out(soap, tag, id, t, NULL)/s//soap_array_begin_out(soap, tag, id, t, 0)/"
    "rule array-type .*found 8 places in soapC, expected 9")
expect_failure(array-reader-changed ${VERSION} soapC.cpp
    "s/soap_pop_block(soap, NULL);/soap_pop_block(soap, 0);/"
    "rule failed-item-keeps-its-slot .*found 0 places in soapC, expected 7")

generate(as-released ${VERSION} "" "" rc text)
if(NOT rc EQUAL 0)
    message(SEND_ERROR "as-released: the generation failed:\n${text}")
else()
    file(READ ${WORK}/as-released/out/soapC.cpp serializers)
    file(READ ${WORK}/as-released/out/soapZerloServiceLayerRoot1Proxy.cpp root_proxy)
    file(READ ${WORK}/as-released/out/soapZerloServiceLayerOmsiExEvents1Service.cpp events_server)
    foreach(pair "serializers;array-type" "serializers;failed-item-keeps-its-slot"
                 "serializers;failed-string-keeps-its-slot" "serializers;bad-count-leaves-array-empty"
                 "root_proxy;own-response-element" "root_proxy;fault-status-by-code" "root_proxy;context-setup"
                 "events_server;loopback-bind" "events_server;empty-body-fault" "events_server;context-setup")
        list(GET pair 0 text_name)
        list(GET pair 1 rule)
        if(NOT "${${text_name}}" MATCHES "/\\* zsl rule: ${rule} \\*/")
            message(SEND_ERROR "as-released: no comment of the rule ${rule} in the output")
        endif()
    endforeach()
    message(STATUS "as-released: passes, the rewritten places name their rules")
endif()
